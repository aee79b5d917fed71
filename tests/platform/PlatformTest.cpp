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

// Copying contents takes no marks along, and a marked target is emptied
// all the same; the marks are read back, so the checks hold with any rights.
TEST(Files, ContentsCopyLeavesAnOrdinaryFileAndOrdinaryClearsTheMarks) {
  const std::string dir = TempFolder("contents");
  constexpr DWORD kMarks = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  auto marks = [](const std::string& path) { return GetFileAttributesA(path.c_str()) & kMarks; };
  const std::string from = dir + "from.ini", to = dir + "to.ini";
  const std::string text = "[s]\r\nk=1\r\n", old = "old, longer text";
  ASSERT_EQ(platform::WriteWholeFile(from, text.data(), text.size()), platform::WriteResult::Ok);
  ASSERT_EQ(platform::WriteWholeFile(to, old.data(), old.size()), platform::WriteResult::Ok);
  ASSERT_TRUE(SetFileAttributesA(from.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  ASSERT_EQ(marks(from), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));

  EXPECT_TRUE(platform::CopyFileContents(from, to));
  EXPECT_EQ(platform::ReadWholeFile(to).value_or("<none>"), text);
  EXPECT_EQ(marks(to), 0u);
  EXPECT_EQ(marks(from), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)) << "source changed";
  // A new target, too, is an ordinary file.
  EXPECT_TRUE(platform::CopyFileContents(from, dir + "new.ini"));
  EXPECT_EQ(marks(dir + "new.ini"), 0u);
  // Nothing to read: false, and the target is untouched.
  EXPECT_FALSE(platform::CopyFileContents(dir + "missing.ini", to));
  EXPECT_EQ(platform::ReadWholeFile(to).value_or("<none>"), text);

  EXPECT_TRUE(platform::MakeFileOrdinary(from));
  EXPECT_EQ(marks(from), 0u);
  EXPECT_TRUE(platform::MakeFileOrdinary(from)) << "an ordinary file stays one";
  EXPECT_FALSE(platform::MakeFileOrdinary(dir + "missing.ini"));
  EXPECT_FALSE(platform::MakeFileOrdinary(dir)) << "a folder is no file";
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
