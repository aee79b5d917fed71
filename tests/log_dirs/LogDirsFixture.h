// Shared fixture of the directory lookup and debug log tests: a fresh folder
// tree per test, %PROGRAMFILES% and %APPDATA% pointed into it, and the
// process-wide units reset before and after every test so that no state
// passes from one test to the next.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "support/DebugLog.h"
#include "support/IdeDirectories.h"

namespace logdirs {

// Sets an environment variable for the scope and puts the old value back.
class EnvScope {
 public:
  EnvScope(std::string name, const char* value) : name_(std::move(name)) {
    char buf[32768];
    DWORD n = GetEnvironmentVariableA(name_.c_str(), buf, sizeof buf);
    if (n > 0 && n < sizeof buf) old_ = std::string(buf, n);
    Set(value);
  }
  ~EnvScope() { SetEnvironmentVariableA(name_.c_str(), old_ ? old_->c_str() : nullptr); }
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;
  void Set(const char* value) { SetEnvironmentVariableA(name_.c_str(), value); }
  void Set(const std::string& value) { Set(value.c_str()); }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

inline void RemoveTree(const std::string& dir) {
  for (const platform::DirEntry& e : platform::ListDirectory(dir + "*.*")) {
    if (e.name == "." || e.name == "..") continue;
    const std::string path = dir + e.name;
    if (e.isDirectory) {
      RemoveTree(path + "\\");
    } else {
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(path.c_str());
    }
  }
  RemoveDirectoryA(dir.c_str());
}

inline void WriteText(const std::string& path, const std::string& text) {
  ASSERT_EQ(platform::WriteWholeFile(path, text.data(), text.size()), platform::WriteResult::Ok) << path;
}

inline std::optional<std::string> ReadText(const std::string& path) { return platform::ReadWholeFile(path); }

// A "directories.ini" with the given lines under [dir].
inline void WriteDirectoriesIni(const std::string& dir, const std::vector<std::string>& lines) {
  std::string text = "[dir]\r\n";
  for (const std::string& l : lines) text += l + "\r\n";
  WriteText(dir + "directories.ini", text);
}

// The last-write time of a file, as UTC seconds from a fixed base.
inline void SetWriteTime(const std::string& path, uint64_t secondsFromBase, uint32_t extraMs = 0) {
  // 2020-06-15 12:00:00 UTC, an even second: DOS times count 2-second steps.
  SYSTEMTIME st{};
  st.wYear = 2020;
  st.wMonth = 6;
  st.wDay = 15;
  st.wHour = 12;
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  ULARGE_INTEGER t;
  t.LowPart = ft.dwLowDateTime;
  t.HighPart = ft.dwHighDateTime;
  t.QuadPart += secondsFromBase * 10000000ull + extraMs * 10000ull;
  ft.dwLowDateTime = t.LowPart;
  ft.dwHighDateTime = t.HighPart;
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
  CloseHandle(h);
}

inline std::string ShortPath(const std::string& path) {
  char buf[MAX_PATH * 4];
  DWORD n = GetShortPathNameA(path.c_str(), buf, sizeof buf);
  return (n > 0 && n < sizeof buf) ? std::string(buf, n) : std::string();
}

// Every test gets its own tree <temp>\tbld_<pid>_<n>\ with
//   Program Files\          (%PROGRAMFILES%)
//   Users\u\AppData\Roaming\ (%APPDATA%)
// and starts with empty caches and no log.
class LogDirsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    char buf[MAX_PATH];
    GetTempPathA(sizeof buf, buf);
    root_ = platform::LongPathName(buf) + "\\tbld_" + std::to_string(GetCurrentProcessId()) + "_" +
            std::to_string(++counter) + "\\";
    RemoveTree(root_);
    ASSERT_TRUE(platform::ForceDirectories(root_));
    programFiles_ = root_ + "Program Files";
    appData_ = root_ + "Users\\u\\AppData\\Roaming";
    ASSERT_TRUE(platform::ForceDirectories(programFiles_));
    ASSERT_TRUE(platform::ForceDirectories(appData_));
    pfEnv_.Set(programFiles_);
    adEnv_.Set(appData_);
    ide_dirs::FinalizeIdeDirectories();
    InitializeDebugLog();
  }

  void TearDown() override {
    ide_dirs::FinalizeIdeDirectories();
    InitializeDebugLog();
    RemoveTree(root_);
  }

  // An IDE installed at <Program Files>\<name>\ with a "dll" folder, the
  // lookup reset as if that IDE's ide.exe had loaded the library.
  std::string InstallIde(const std::string& name = "IDE") {
    const std::string base = programFiles_ + "\\" + name + "\\";
    EXPECT_TRUE(platform::ForceDirectories(base + "dll"));
    return base;
  }
  void LoadFor(const std::string& exePath) { ide_dirs::testing::ResetForHost(exePath); }

  std::string root_, programFiles_, appData_;
  EnvScope pfEnv_{"PROGRAMFILES", nullptr};
  EnvScope adEnv_{"APPDATA", nullptr};
};

}  // namespace logdirs
