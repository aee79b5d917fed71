#include "dbginterface/LibraryEntry.h"

#include <cstddef>
#include <cstdint>

#include "dbginterface/CommandGuard.h"
#include "dbginterface/ToolInterface.h"
#include "dbginterface/ToolSelection.h"
#include "hexoutput/HexFormatProvider.h"
#include "idefiles/DeviceDatabase.h"
#include "support/DebugLog.h"
#include "support/IdeDirectories.h"
#include "tooldriver/DebugDevice.h"

namespace library_entry {

namespace {

// Hex output looks parts up in the IDE's device database.
void StartHexOutput() {
  SetDefaultDeviceLookup(&device_database::FindDevice);
  InitializeHexFormatProvider();
}

// The tool interface makes the deliverable's device on first use.
void StartToolInterface() { tool_interface::InitializeToolInterface(SelectedTool.DeviceClass); }
// When the process ends, the tool's session is not ended: its vendor DLL is detached already.
void StopToolInterface() {
  if (ProcessIsTerminating()) {
    tool_interface::AbandonToolInterface();
  } else {
    tool_interface::FinalizeToolInterface();
  }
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
    {"DeviceDatabase", nullptr, device_database::FinalizeDeviceDatabase},
    {"IdeDirectories", ide_dirs::InitializeIdeDirectories, ide_dirs::FinalizeIdeDirectories},
    // The log is none until first use; it is not freed and not written here.
    {"DebugLog", InitializeDebugLog, nullptr},
    {"HexFormatProvider", StartHexOutput, FinalizeHexFormatProvider},
    // The device list: none until the first device; freed after the tool interface has
    // released its device.
    {"DebugDevice", TgenericMpDevice::InitDeviceList, TgenericMpDevice::FreeDeviceList},
    // Nothing is made at start-up; shut-down frees the tool interface, which releases its
    // device while the device list still exists.
    {"ToolInterface", StartToolInterface, StopToolInterface},
    {"CommandGuard", command_guard::InitializeCommandGuard, command_guard::FinalizeCommandGuard},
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
