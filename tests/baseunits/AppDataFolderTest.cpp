// The application-data folder under wine, through SHFolder.dll loaded at call time.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "platform/Files.h"
#include "platform/ShellFolders.h"
#include "support/AppDataFolder.h"

namespace {

TEST(AppDataFolder, IsTheRoamingFolderWithoutTrailingBackslash) {
  // The same folder through the shell's own entry point, for comparison.
  char expected[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, expected), S_OK);

  std::string folder = GetAppDataFolder();
  EXPECT_EQ(folder, expected);
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '\\');
  EXPECT_TRUE(platform::DirectoryExists(folder));
}

TEST(AppDataFolder, LoadsSHFolderOnlyForTheCall) {
  ASSERT_EQ(GetModuleHandleA("SHFolder.dll"), nullptr) << "loaded before any call";
  EXPECT_FALSE(GetAppDataFolder().empty());
  EXPECT_EQ(GetModuleHandleA("SHFolder.dll"), nullptr) << "still loaded after the call";
}

TEST(AppDataFolder, FailedShellCallGivesNothing) {
  EXPECT_FALSE(platform::ShellFolderPath(0x7F).has_value());  // no such folder
  EXPECT_TRUE(platform::ShellFolderPath(platform::kCsidlAppData).has_value());
}

}  // namespace
