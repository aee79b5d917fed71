#include "dbginterface/LibraryEntry.h"

#include <cstddef>
#include <cstdint>

#include "dbginterface/zylicdimp.h"
#include "hexoutput/HexFormatProvider.h"
#include "idefiles/qx_chipr.h"
#include "support/DebugLogU.h"
#include "support/qx_dirs.h"

namespace library_entry {

namespace {

// Hex output looks parts up in the IDE's device database.
void StartHexOutput() {
  SetDefaultDeviceLookup(&qx_chipr::FindDevice);
  InitializeHexFormatProvider();
}

struct UnitLifecycle {
  const char* unit;
  void (*startUp)();   // nullptr: nothing at start-up
  void (*shutDown)();  // nullptr: nothing at shut-down
};

// The units with start-up or shut-down work, in link (start-up) order.
// This is the one place where a unit joins the library's life cycle.
const UnitLifecycle kUnits[] = {
    // The device database reader only releases its cached path and key.
    {"qx_chipr", nullptr, qx_chipr::FinalizeQxChipr},
    {"qx_dirs", qx_dirs::InitializeQxDirs, qx_dirs::FinalizeQxDirs},
    // The log is none until first use; it is not freed and not written here.
    {"DebugLogU", InitializeDebugLog, nullptr},
    {"HexFormatProvider", StartHexOutput, FinalizeHexFormatProvider},
    // MpDeviceU (device list) and ICDinterfaceU (device class; frees the tool
    // interface) follow here.
    {"zylicdimp", zylicdimp::InitializeZylicdimp, zylicdimp::FinalizeZylicdimp},
};
constexpr std::size_t kUnitCount = sizeof kUnits / sizeof kUnits[0];

std::size_t g_started = 0;  // units whose start-up has run
bool g_terminating = false;

}  // namespace

bool StartUnits() noexcept {
  while (g_started < kUnitCount) {
    try {
      if (kUnits[g_started].startUp) kUnits[g_started].startUp();
    } catch (...) {
      StopUnits();
      return false;
    }
    ++g_started;
  }
  return true;
}

void StopUnits() noexcept {
  while (g_started > 0) {
    --g_started;
    try {
      if (kUnits[g_started].shutDown) kUnits[g_started].shutDown();
    } catch (...) {
      // A failing shut-down must not keep the others from running.
    }
  }
}

bool ProcessIsTerminating() noexcept { return g_terminating; }

}  // namespace library_entry

// The DLL's entry point, called by the loader (through the C runtime's own
// entry, which has run the static constructors before). Plain types instead
// of the Windows headers: the signature is BOOL WINAPI (HINSTANCE, DWORD, LPVOID).
extern "C" int __stdcall DllMain(void* /*instance*/, unsigned long reason, void* reserved) {
  constexpr unsigned long kProcessDetach = 0;
  constexpr unsigned long kProcessAttach = 1;
  switch (reason) {
    case kProcessAttach:
      return library_entry::StartUnits() ? 1 : 0;
    case kProcessDetach:
      // A non-null reserved pointer means the process is ending.
      library_entry::g_terminating = reserved != nullptr;
      library_entry::StopUnits();
      return 1;
    default:
      return 1;
  }
}
