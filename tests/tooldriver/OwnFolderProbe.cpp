// A small DLL that carries the tool-API binding the way a deliverable does:
// linked in statically, so that "the folder of this library's own file" is
// this DLL's folder and not the test program's. The test copies it, with a
// vendor DLL or without, into a folder of its own and drives it through these
// C exports; nothing here lets an exception out.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/Modules.h"
#include "support/DebugLog.h"
#include "tooldriver/ToolApiClasses.h"

namespace {

std::unique_ptr<TMpLabToolApi> gApi;

void CopyOut(const std::string& text, char* buffer, uint32_t capacity) {
  if (!buffer || capacity == 0) return;
  size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

extern "C" {

// Makes the tool's object (1 ICD 2, 2 ICD 3, 3 REAL ICE) and loads through
// its Load. Answers 1 loaded, 0 not loaded, -1 on an exception.
__attribute__((dllexport)) int32_t __cdecl ProbeLoad(int32_t tool) {
  try {
    switch (tool) {
      case 1: gApi = TICD2Api::Create(); break;
      case 2: gApi = TICD3Api::Create(); break;
      case 3: gApi = TRealIceApi::Create(); break;
      default: return -1;
    }
    return gApi->Load() ? 1 : 0;
  } catch (...) {
    return -1;
  }
}

// The full path of the module that the last load holds (empty when none).
__attribute__((dllexport)) void __cdecl ProbeLoadedPath(char* buffer, uint32_t capacity) {
  try {
    std::string path;
    if (gApi && gApi->DllHandle()) path = platform::ModulePathOf(gApi->DllHandle());
    CopyOut(path, buffer, capacity);
  } catch (...) {
    CopyOut("", buffer, capacity);
  }
}

// Everything this DLL's debug log holds.
__attribute__((dllexport)) void __cdecl ProbeLog(char* buffer, uint32_t capacity) {
  try {
    CopyOut(TDebugLog::Instance().Buffered(), buffer, capacity);
  } catch (...) {
    CopyOut("", buffer, capacity);
  }
}

// Frees the object, which releases the vendor DLL.
__attribute__((dllexport)) void __cdecl ProbeFree() {
  try {
    gApi.reset();
  } catch (...) {
  }
}

}  // extern "C"
