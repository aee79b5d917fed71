// GoogleTest glue for the test host: a host whose convention checks fail the
// running test, the folder of the test program, a fresh folder per test and
// the IDE's directories pointed into it.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/Files.h"

#include "tests/host/Host.h"

namespace tbhost {

// Every call that breaks the convention fails the running test.
inline Host::ViolationHandler FailTest() {
  return [](const std::string& what) { ADD_FAILURE() << what; };
}

// The folder of the running test program, with its trailing backslash.
inline std::string ProgramDir() {
  char buf[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  std::string path(buf, n);
  return path.substr(0, path.find_last_of('\\') + 1);
}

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

// Deletes the folder with everything in it.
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

// A fresh, empty folder for the running test: <program folder><area>\<suite>_<test>\.
inline std::string FreshTestFolder(const std::string& area) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::string folder = ProgramDir() + area + "\\" + name + "\\";
  RemoveTree(folder);
  EXPECT_TRUE(platform::ForceDirectories(folder)) << folder;
  return folder;
}

// %APPDATA% := the folder (ending in a backslash), and %PROGRAMFILES% := this
// program's base directory, so that the application-data mirror of the IDE's
// directory, where the library writes its log, is %APPDATA% itself.
inline void UseAppDataMirror(const std::string& folder) {
  SetEnvironmentVariableA("PROGRAMFILES", WithoutTrailingBackslash(BaseDirOfThisProgram()).c_str());
  SetEnvironmentVariableA("APPDATA", WithoutTrailingBackslash(folder).c_str());
}

}  // namespace tbhost
