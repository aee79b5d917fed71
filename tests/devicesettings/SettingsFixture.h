// Shared fixture of the tool settings file and device option tests: the
// user's application-data folder of the test's own wine prefix with or without
// its "microchip" folder, HKEY_LOCAL_MACHINE's "CommonDir" set or cleared, and
// a work folder on drive C: that is also the current folder, so a path rooted
// at the current drive lands inside the prefix.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/Files.h"
#include "platform/Profile.h"
#include "support/AppDataFolder.h"
#include "tests/log_dirs/LogDirsFixture.h"
#include "tooldriver/DeviceSettings.h"

namespace devsettings {

// One tool's names: the tool name, its section, its own file in the
// application-data form and its file below "CommonDir" in the registry form.
struct ToolNames {
  const char* tool;
  const char* section;
  const char* ownFile;
  const char* registryFile;
};
inline const ToolNames kTools[] = {
    {"ICD2", "MPLAB-ICD2", "ICD2.ini", "ICD2\\ICD2.ini"},
    {"ICD3", "MPLAB-ICD3", "ICD3.ini", "ICD3\\ICD3.ini"},
    {"Real-Ice", "MPLAB-Real-Ice", "RealIce.ini", "Real-Ice\\Real-Ice.ini"},
};
inline std::string ToolParamName(const ::testing::TestParamInfo<ToolNames>& info) {
  std::string name = info.param.tool;
  std::string out;
  for (char c : name)
    if (c != '-') out += c;
  return out;
}

inline const char kIdeKey[] = "SOFTWARE\\Microchip\\MPLAB IDE";
inline const char kMissing[] = "<missing>";

using logdirs::RemoveTree;
using logdirs::WriteText;

// The file's bytes, or kMissing.
inline std::string FileText(const std::string& path) { return platform::ReadWholeFile(path).value_or(kMissing); }

// A key's value through the profile functions, or kMissing.
inline std::string IniValue(const std::string& path, const std::string& section, const std::string& key) {
  return platform::ReadProfileString(path, section, key, kMissing);
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    appData_ = GetAppDataFolder();
    ASSERT_FALSE(appData_.empty());
    ASSERT_TRUE(platform::DirectoryExists(appData_)) << appData_;
    microchip_ = appData_ + "\\microchip\\";
    char cwd[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryA(sizeof cwd, cwd), 0u);
    oldCwd_ = cwd;
    Clean();
    ASSERT_TRUE(platform::ForceDirectories(work_));
    ASSERT_TRUE(SetCurrentDirectoryA(work_.c_str()));
  }

  void TearDown() override {
    SetCurrentDirectoryA(oldCwd_.c_str());
    Clean();
  }

  void MakeMicrochipFolder() { ASSERT_TRUE(platform::ForceDirectories(microchip_)); }
  std::string OwnFile(const ToolNames& t) const { return microchip_ + t.ownFile; }
  std::string WorkingCopy() const { return microchip_ + "zylSettings.ini"; }

  // "CommonDir" as a value of the given type.
  static void SetCommonDirRaw(DWORD type, const void* data, DWORD size) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kIdeKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, "CommonDir", 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static void SetCommonDir(const std::string& dir, DWORD type = REG_SZ) {
    SetCommonDirRaw(type, dir.c_str(), static_cast<DWORD>(dir.size() + 1));
  }
  // The key without any value.
  static void MakeEmptyIdeKey() {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kIdeKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static void RemoveIdeKey() {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kIdeKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microchip");
  }

  std::string appData_, microchip_;
  const std::string work_ = "C:\\tbds_work\\";

 private:
  void Clean() {
    RemoveIdeKey();
    RemoveTree(microchip_);
    RemoveTree(work_);
    // Where the registry form puts the files when "CommonDir" is empty: the
    // root of the current drive, C: here.
    for (const ToolNames& t : kTools) RemoveTree(std::string("C:\\") + t.tool + "\\");
  }

  std::string oldCwd_;
};

}  // namespace devsettings
