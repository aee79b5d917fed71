#include "platform/ShellFolders.h"

#include <windows.h>

namespace platform {

namespace {
using SHGetFolderPathAFn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);

// Frees the library on every way out.
struct Library {
  HMODULE h;
  explicit Library(const char* name) : h(LoadLibraryA(name)) {}
  ~Library() {
    if (h) FreeLibrary(h);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};
}  // namespace

std::optional<std::string> ShellFolderPath(int csidl) {
  Library shfolder("SHFolder.dll");
  if (!shfolder.h) return std::nullopt;
  auto fn = reinterpret_cast<SHGetFolderPathAFn>(
      reinterpret_cast<void*>(GetProcAddress(shfolder.h, "SHGetFolderPathA")));
  if (!fn) return std::nullopt;
  char buf[MAX_PATH + 1] = {};  // the call writes at most MAX_PATH (260) characters
  if (FAILED(fn(nullptr, csidl, nullptr, 0, buf))) return std::nullopt;
  buf[MAX_PATH] = '\0';
  return std::string(buf);
}

}  // namespace platform
