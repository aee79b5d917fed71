#include "platform/Modules.h"

#include <windows.h>

namespace platform {

namespace {
std::string ModuleFileName(HMODULE module) {
  char buf[MAX_PATH * 4];
  DWORD n = GetModuleFileNameA(module, buf, sizeof buf);
  if (n == 0 || n >= sizeof buf) return std::string();
  return std::string(buf, n);
}
}  // namespace

std::string HostExecutablePath() { return ModuleFileName(nullptr); }

std::string ModulePathOf(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCSTR>(address), &module))
    return std::string();
  return ModuleFileName(module);
}

ModuleHandle LoadLibraryNamed(const std::string& nameOrPath) { return LoadLibraryA(nameOrPath.c_str()); }

ModuleHandle LoadLibraryAltered(const std::string& path) {
  return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void* GetProcAddressOf(ModuleHandle module, const std::string& name) {
  if (!module) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name.c_str()));
}

bool FreeLibraryHandle(ModuleHandle module) { return module && FreeLibrary(static_cast<HMODULE>(module)); }

ModuleHandle LoadedModuleNamed(const std::string& name) { return GetModuleHandleA(name.c_str()); }

}  // namespace platform
