// Folders of the tests that load a deliverable through the test host: the
// IDE's base directory the DLL works out for the test program, a test's own
// application-data folder, which the DLL then takes as the mirror of the
// IDE's directory (where "mplabTools.log" is written), and the folder of the
// vendor tool's settings files in the wine prefix's profile.
#pragma once
#include <windows.h>

#include <string>

#include "platform/Files.h"
#include "platform/ShellFolders.h"
#include "tests/host/HostTestSupport.h"

namespace tbhost {

inline std::string WithoutTrailingBackslash(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// The IDE's base directory for this program: its folder when that holds a
// "dll" folder, else the parent folder.
inline std::string BaseDirOfThisProgram() {
  const std::string dir = ProgramDir();
  if (platform::DirectoryExists(dir + "dll")) return dir;
  const std::string trimmed = WithoutTrailingBackslash(dir);
  return trimmed.substr(0, trimmed.find_last_of('\\') + 1);
}

// Deletes the folder (ending with a backslash) with everything in it.
inline void RemoveTree(const std::string& dir) {
  for (const auto& e : platform::ListDirectory(dir + "*.*")) {
    if (e.name == "." || e.name == "..") continue;
    if (e.isDirectory)
      RemoveTree(dir + e.name + "\\");
    else
      platform::DeleteFileAt(dir + e.name);
  }
  RemoveDirectoryA(WithoutTrailingBackslash(dir).c_str());
}

// %PROGRAMFILES% := the base directory, so that the mirror is %APPDATA%
// itself; %APPDATA% := appData (ending with a backslash). Takes effect for a
// DLL loaded afterwards.
inline void UseAppDataAsMirror(const std::string& appData) {
  SetEnvironmentVariableA("PROGRAMFILES", WithoutTrailingBackslash(BaseDirOfThisProgram()).c_str());
  SetEnvironmentVariableA("APPDATA", WithoutTrailingBackslash(appData).c_str());
}

// The folder of the vendor tool's settings files: the user's application-data
// folder of the prefix (not %APPDATA%) + "microchip". Where it exists, the
// tool settings stay in it; where it does not, they go to a folder at the
// root of the current drive. A test program that makes it wants a wine
// prefix of its own (tb_own_wine_prefix), so no other test sees its files.
inline std::string ToolSettingsFolder() {
  return WithoutTrailingBackslash(platform::ShellFolderPath(platform::kCsidlAppData).value_or("")) + "\\microchip\\";
}

}  // namespace tbhost
