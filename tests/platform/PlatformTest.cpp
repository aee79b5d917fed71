// The platform boundary under wine: real files, folders and ini files.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/PathText.h"
#include "platform/Profile.h"
#include "platform/TextCompare.h"

namespace {

std::string TempFolder(const char* name) {
  char buf[MAX_PATH];
  GetTempPathA(sizeof buf, buf);
  std::string dir = std::string(buf) + "tbplat_" + std::to_string(GetCurrentProcessId()) + "_" + name + "\\";
  EXPECT_TRUE(platform::ForceDirectories(dir));
  return dir;
}

TEST(Files, FoldersFilesAndListing) {
  std::string dir = TempFolder("files");
  EXPECT_TRUE(platform::ForceDirectories(dir + "a\\b\\c"));
  EXPECT_TRUE(platform::DirectoryExists(dir + "a\\b\\c"));
  EXPECT_FALSE(platform::FileExists(dir + "a"));
  const char text[] = "hello\r\n";
  EXPECT_EQ(platform::WriteWholeFile(dir + "a\\f.txt", text, 7), platform::WriteResult::Ok);
  EXPECT_TRUE(platform::FileExists(dir + "a\\f.txt"));
  EXPECT_EQ(platform::ReadWholeFile(dir + "a\\f.txt").value(), "hello\r\n");
  EXPECT_TRUE(platform::FileAge(dir + "a\\f.txt").has_value());
  EXPECT_FALSE(platform::FileAge(dir + "a\\missing.txt").has_value());
  EXPECT_EQ(platform::WriteWholeFile(dir + "nofolder\\f.txt", text, 7), platform::WriteResult::CannotCreate);
  bool sawFolder = false, sawFile = false;
  for (const auto& e : platform::ListDirectory(dir + "a\\*.*")) {
    if (e.name == "b") sawFolder = e.isDirectory;
    if (e.name == "f.txt") sawFile = !e.isDirectory;
  }
  EXPECT_TRUE(sawFolder);
  EXPECT_TRUE(sawFile);
  EXPECT_TRUE(platform::CopyFileOver(dir + "a\\f.txt", dir + "g.txt"));
  EXPECT_TRUE(platform::DeleteFileAt(dir + "g.txt"));
  EXPECT_FALSE(platform::FileExists(dir + "g.txt"));
}

TEST(Files, LongPathName) {
  std::string dir = TempFolder("long");
  ASSERT_TRUE(platform::ForceDirectories(dir + "Long Folder Name"));
  char shortBuf[MAX_PATH];
  DWORD n = GetShortPathNameA((dir + "Long Folder Name").c_str(), shortBuf, sizeof shortBuf);
  ASSERT_GT(n, 0u);
  std::string longForm = platform::LongPathName(shortBuf);
  EXPECT_EQ(longForm.substr(longForm.size() - 16), "Long Folder Name");
  EXPECT_EQ(platform::LongPathName("C:\\"), "C:\\");
  // A missing component is left as written, and no trailing backslash remains.
  std::string missing = platform::LongPathName(dir + "Long Folder Name\\NoSuch\\");
  EXPECT_EQ(missing.substr(missing.size() - 23), "Long Folder Name\\NoSuch");
}

TEST(Profile, ReadsWritesAndListsSections) {
  std::string file = TempFolder("ini") + "t.ini";
  ASSERT_TRUE(platform::WriteProfileValue(file, "Sec", "Key", "value 1"));
  ASSERT_TRUE(platform::WriteProfileValue(file, "Sec", "Other", ""));
  EXPECT_EQ(platform::ReadProfileString(file, "sec", "KEY", "d"), "value 1");
  EXPECT_EQ(platform::ReadProfileString(file, "Sec", "Missing", "d"), "d");
  EXPECT_TRUE(platform::ProfileKeyExists(file, "SEC", "other"));
  EXPECT_FALSE(platform::ProfileKeyExists(file, "Sec", "Missing"));
  EXPECT_EQ(platform::ReadProfileKeys(file, "SEC"), (std::vector<std::string>{"Key", "Other"}));
  EXPECT_TRUE(platform::ReadProfileKeys(file, "No Such Section").empty());
}

TEST(Environment, ExpandsAndTextCompares) {
  SetEnvironmentVariableA("TB_TEST_VAR", "abc");
  EXPECT_EQ(platform::ExpandEnvironment("x%TB_TEST_VAR%y").value(), "xabcy");
  EXPECT_EQ(platform::ExpandEnvironment("%TB_NOT_DEFINED_VAR%").value(), "%TB_NOT_DEFINED_VAR%");
  EXPECT_TRUE(platform::SameTextIgnoreCase("Port Type", "port type"));
  EXPECT_FALSE(platform::SameTextIgnoreCase("Port", "Ports"));
  EXPECT_EQ(platform::IncludeTrailingBackslash("C:\\a"), "C:\\a\\");
  EXPECT_EQ(platform::ExtractFilePath("C:\\a\\b.txt"), "C:\\a\\");
}

}  // namespace
