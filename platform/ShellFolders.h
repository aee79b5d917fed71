// The shell's special folders, behind the platform boundary.
#pragma once
#include <optional>
#include <string>

namespace platform {

// CSIDL_APPDATA: the user's roaming application-data folder.
constexpr int kCsidlAppData = 0x1A;

// SHGetFolderPathA of "SHFolder.dll" for the current path of a special folder
// (no owner window, no user token, flags 0). The DLL is loaded for this call
// only and freed again. Empty when the DLL, its entry point or the call fails.
std::optional<std::string> ShellFolderPath(int csidl);

}  // namespace platform
