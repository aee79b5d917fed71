// The IDE directory lookup under wine: real folders, real "directories.ini"
// files and the environment set per test.
#include <string>
#include <vector>

#include "LogDirsFixture.h"
#include "platform/Files.h"
#include "support/IdeDirectories.h"

namespace logdirs {
namespace {

using ide_dirs::GetAppDataDir;
using ide_dirs::GetAppDataMirrorDir;
using ide_dirs::GetBaseDir;
using ide_dirs::GetDllDir;
using ide_dirs::GetErrorTxtPath;
using ide_dirs::GetUtilDir;

using DirsTest = LogDirsTest;

// ---- base directory -------------------------------------------------------

TEST_F(DirsTest, HostBesideADllFolderIsTheBase) {
  const std::string base = InstallIde();
  LoadFor(base + "ide.exe");
  EXPECT_EQ(GetBaseDir(), base);
  EXPECT_EQ(GetDllDir(), base + "dll\\");
  EXPECT_EQ(GetUtilDir(), base);
}

TEST_F(DirsTest, HostWithoutDllFolderGivesItsParent) {
  const std::string bin = root_ + "Tools\\IDE\\bin\\";
  ASSERT_TRUE(platform::ForceDirectories(bin));
  LoadFor(bin + "ide.exe");
  EXPECT_EQ(GetBaseDir(), root_ + "Tools\\IDE\\");
  EXPECT_EQ(GetDllDir(), root_ + "Tools\\IDE\\dll\\");
  // A "dll" folder in the parent does not matter: only the host's own folder is looked at.
  ASSERT_TRUE(platform::ForceDirectories(root_ + "Tools\\IDE\\dll"));
  LoadFor(bin + "ide.exe");
  EXPECT_EQ(GetBaseDir(), root_ + "Tools\\IDE\\");
}

TEST_F(DirsTest, LongFormOnlyWhenTheDllFolderExists) {
  // Written in another letter case than on disk: the long form takes the
  // names as the file system reports them; the parent rule keeps the text.
  const std::string base = InstallIde("MyIde");
  const std::string lower = root_ + "program files\\myide\\";
  LoadFor(lower + "ide.exe");
  EXPECT_EQ(GetBaseDir(), base);

  ASSERT_TRUE(platform::ForceDirectories(programFiles_ + "\\MyIde\\Bin"));
  LoadFor(lower + "bin\\ide.exe");
  EXPECT_EQ(GetBaseDir(), lower);
}

TEST_F(DirsTest, ShortFormHostPath) {
  const std::string base = InstallIde();  // <root>\Program Files\IDE\ with dll
  const std::string shortPf = ShortPath(programFiles_);
  ASSERT_FALSE(shortPf.empty());
  ASSERT_NE(shortPf, programFiles_) << "no short names on this drive";
  // C:\PROGRA~1\IDE\ide.exe with its "dll" folder: the long form.
  LoadFor(shortPf + "\\IDE\\ide.exe");
  EXPECT_EQ(GetBaseDir(), base);
  // Without it: the parent, still in short form.
  RemoveDirectoryA((base + "dll").c_str());
  LoadFor(shortPf + "\\IDE\\ide.exe");
  EXPECT_EQ(GetBaseDir(), shortPf + "\\");
}

TEST_F(DirsTest, HostInADriveRootWithoutDllFolder) {
  // No parent to step up to: the root itself is the base directory.
  ASSERT_FALSE(platform::DirectoryExists("C:\\dll"));
  EXPECT_EQ(ide_dirs::testing::BaseDirForHost("C:\\ide.exe"), "C:\\");
  LoadFor("C:\\ide.exe");
  EXPECT_EQ(GetBaseDir(), "C:\\");
  EXPECT_EQ(GetDllDir(), "C:\\dll\\");
  EXPECT_EQ(GetUtilDir(), "C:\\");
  // The paths built on it stay sound: with only the drive dropped, the
  // mirror (and so the log's folder) is the application-data folder itself.
  EXPECT_EQ(GetAppDataMirrorDir(), appData_ + "\\");
  EXPECT_EQ(GetErrorTxtPath(), appData_ + "\\error.txt");
  // A host one level below a root steps up to the root.
  EXPECT_EQ(ide_dirs::testing::BaseDirForHost("C:\\IDE\\ide.exe"), "C:\\");
}

TEST_F(DirsTest, BaseDirIsFixedAtLoad) {
  const std::string bin = root_ + "Tools\\IDE\\bin\\";
  ASSERT_TRUE(platform::ForceDirectories(bin));
  LoadFor(bin + "ide.exe");
  const std::string first = GetBaseDir();
  ASSERT_TRUE(platform::ForceDirectories(bin + "dll"));  // would now make bin\ the base
  EXPECT_EQ(GetBaseDir(), first);
  EXPECT_EQ(GetDllDir(), first + "dll\\");
}

// ---- application-data mirror ----------------------------------------------

TEST_F(DirsTest, MirrorTable) {
  EnvScope pf("PROGRAMFILES", "C:\\Program Files");
  ASSERT_TRUE(platform::DirectoryExists("C:\\Program Files"));
  const std::string ad = appData_;
  struct Row {
    const char* base;
    std::string mirror;
  };
  const Row rows[] = {
      {"C:\\Program Files\\IDE\\", ad + "\\IDE\\"},
      {"c:\\program files\\IDE\\", ad + "\\IDE\\"},
      {"C:\\Program Files\\", ad + "\\"},
      {"D:\\Tools\\IDE\\", ad + "\\Tools\\IDE\\"},
      {"\\\\server\\share\\IDE\\", ad + "\\server\\share\\IDE\\"},
      {"C:\\Program Files (x86)\\IDE\\", ad + "\\Program Files (x86)\\IDE\\"},
      // Only the first doubled backslash is collapsed.
      {"D:\\Tools\\\\IDE\\", ad + "\\Tools\\\\IDE\\"},
  };
  for (const Row& r : rows) {
    // A host in a "bin" folder without "dll" gives exactly the written parent.
    LoadFor(std::string(r.base) + "bin\\ide.exe");
    ASSERT_EQ(GetBaseDir(), r.base);
    EXPECT_EQ(GetAppDataMirrorDir(), r.mirror) << r.base;
    EXPECT_EQ(GetErrorTxtPath(), r.mirror + "error.txt") << r.base;
  }
}

TEST_F(DirsTest, MirrorUnderANetworkAppData) {
  // A doubled backslash at the very start is the network path's own: it is
  // left, and no later pair is collapsed.
  EnvScope pf("PROGRAMFILES", "C:\\Program Files");
  adEnv_.Set("\\\\srv\\ad");
  LoadFor("C:\\Program Files\\IDE\\bin\\ide.exe");
  EXPECT_EQ(GetAppDataMirrorDir(), "\\\\srv\\ad\\IDE\\");
  LoadFor("D:\\Tools\\IDE\\bin\\ide.exe");
  EXPECT_EQ(GetAppDataMirrorDir(), "\\\\srv\\ad\\\\Tools\\IDE\\");
}

TEST_F(DirsTest, MirrorWhenAnExpansionFails) {
  const std::string base = InstallIde();
  LoadFor(base + "ide.exe");
  const std::string tooLong(300, 'x');  // does not fit the 255-character result
  // %PROGRAMFILES% fails: no prefix to take off, only the drive goes.
  pfEnv_.Set(tooLong);
  EXPECT_EQ(GetAppDataMirrorDir(), appData_ + base.substr(2));
  // %APPDATA% fails: the mirror is the base directory itself.
  pfEnv_.Set(programFiles_);
  adEnv_.Set(tooLong);
  EXPECT_EQ(GetAppDataMirrorDir(), base);
  EXPECT_EQ(GetErrorTxtPath(), base + "error.txt");
}

TEST_F(DirsTest, ProgramFilesCompareFoldsAsciiOnly) {
  // "\xC4" and "\xE4" are the upper and lower a-umlaut of the ANSI code page:
  // not folded, so the prefix does not match and only the drive is dropped.
  EnvScope pf("PROGRAMFILES", "C:\\Progr\xC4m");
  LoadFor("C:\\PROGR\xC4M\\IDE\\bin\\ide.exe");
  EXPECT_EQ(GetAppDataMirrorDir(), appData_ + "\\IDE\\");
  LoadFor("C:\\progr\xE4m\\IDE\\bin\\ide.exe");
  EXPECT_EQ(GetAppDataMirrorDir(), appData_ + "\\progr\xE4m\\IDE\\");
}

TEST_F(DirsTest, MirrorTakesTheLongFormOfTheEnvironment) {
  const std::string base = InstallIde();
  pfEnv_.Set(ShortPath(programFiles_));
  adEnv_.Set(ShortPath(root_ + "Users") + "\\u\\AppData\\Roaming");
  LoadFor(base + "ide.exe");
  EXPECT_EQ(GetAppDataMirrorDir(), appData_ + "\\IDE\\");
}

TEST_F(DirsTest, UndefinedVariablesCountAsFailedExpansions) {
  const std::string base = InstallIde();
  LoadFor(base + "ide.exe");
  // No %PROGRAMFILES%: no prefix to remove, only the drive goes.
  pfEnv_.Set(nullptr);
  EXPECT_EQ(GetAppDataMirrorDir(), appData_ + base.substr(2));
  // No %APPDATA%: the mirror is the base directory, never a folder named
  // after the unexpanded variable.
  pfEnv_.Set(programFiles_);
  adEnv_.Set(nullptr);
  EXPECT_EQ(GetAppDataMirrorDir(), base);
  EXPECT_EQ(GetErrorTxtPath(), base + "error.txt");
}

TEST_F(DirsTest, MirrorIsWorkedOutAtEveryCall) {
  const std::string base = InstallIde();
  LoadFor(base + "ide.exe");
  EXPECT_EQ(GetAppDataMirrorDir(), appData_ + "\\IDE\\");
  EXPECT_EQ(GetAppDataDir(), appData_ + "\\IDE\\");
  const std::string other = root_ + "Other";
  adEnv_.Set(other);
  EXPECT_EQ(GetAppDataMirrorDir(), other + "\\IDE\\");
  EXPECT_EQ(GetErrorTxtPath(), other + "\\IDE\\error.txt");
  EXPECT_EQ(GetAppDataDir(), appData_ + "\\IDE\\");  // cached
}

// ---- application-data directory -------------------------------------------

TEST_F(DirsTest, AppDataDirCreatesTheMirrorOnce) {
  const std::string base = InstallIde();
  LoadFor(base + "ide.exe");
  const std::string mirror = appData_ + "\\IDE\\";
  ASSERT_FALSE(platform::DirectoryExists(mirror));
  EXPECT_EQ(GetAppDataDir(), mirror);
  EXPECT_TRUE(platform::DirectoryExists(mirror));
  // Cached: removed afterwards, it is neither made again nor replaced.
  ASSERT_TRUE(RemoveDirectoryA(mirror.c_str()));
  EXPECT_EQ(GetAppDataDir(), mirror);
  EXPECT_FALSE(platform::DirectoryExists(mirror));
}

TEST_F(DirsTest, AppDataDirFallsBackToTheBaseWhenTheMirrorCannotBeMade) {
  const std::string base = InstallIde();
  WriteText(root_ + "afile", "x");
  adEnv_.Set(root_ + "afile\\sub");  // below a file: cannot be created
  LoadFor(base + "ide.exe");
  EXPECT_EQ(GetAppDataDir(), base);
  adEnv_.Set(appData_);
  EXPECT_EQ(GetAppDataDir(), base);  // the fallback is kept
}

// ---- directories.ini --------------------------------------------------------

TEST_F(DirsTest, OverridesAreUsedAsWritten) {
  const std::string base = InstallIde();
  struct Row {
    std::vector<std::string> lines;
    std::string dll, util, appData;
  };
  const std::string mirror = appData_ + "\\IDE\\";
  const Row rows[] = {
      {{"dll=D:\\Devs\\"}, "D:\\Devs\\", base, mirror},
      {{"dll=D:\\Devs"}, "D:\\Devs", base, mirror},
      {{"util=E:\\u"}, base + "dll\\", "E:\\u", mirror},
      {{"appdata=Q:\\nowhere"}, base + "dll\\", base, "Q:\\nowhere"},
      {{"DLL=D:\\Upper\\", "Util=U:\\"}, "D:\\Upper\\", "U:\\", mirror},  // key names ignore case
      {{"dll=", "util=", "appdata="}, base + "dll\\", base, mirror},      // empty = absent
      {{"other=X:\\"}, base + "dll\\", base, mirror},
  };
  for (const Row& r : rows) {
    WriteDirectoriesIni(base, r.lines);
    LoadFor(base + "ide.exe");
    EXPECT_EQ(GetDllDir(), r.dll) << r.lines[0];
    EXPECT_EQ(GetUtilDir(), r.util) << r.lines[0];
    EXPECT_EQ(GetAppDataDir(), r.appData) << r.lines[0];
    EXPECT_EQ(GetBaseDir(), base);
  }
  // Only section "dir" counts.
  WriteText(base + "directories.ini", "[other]\r\ndll=D:\\Devs\\\r\n");
  LoadFor(base + "ide.exe");
  EXPECT_EQ(GetDllDir(), base + "dll\\");
}

TEST_F(DirsTest, EmptyAppDataKeyCreatesTheMirror) {
  const std::string base = InstallIde();
  WriteDirectoriesIni(base, {"appdata="});
  LoadFor(base + "ide.exe");
  const std::string mirror = appData_ + "\\IDE\\";
  EXPECT_EQ(GetAppDataDir(), mirror);
  EXPECT_TRUE(platform::DirectoryExists(mirror));
}

TEST_F(DirsTest, AppDataOverrideCreatesNoMirror) {
  const std::string base = InstallIde();
  const std::string override = root_ + "Shared\\";
  WriteDirectoriesIni(base, {"appdata=" + override});
  LoadFor(base + "ide.exe");
  EXPECT_EQ(GetAppDataDir(), override);
  EXPECT_FALSE(platform::DirectoryExists(override));  // not tested, not made
  EXPECT_FALSE(platform::DirectoryExists(appData_ + "\\IDE\\"));
  EXPECT_EQ(GetErrorTxtPath(), appData_ + "\\IDE\\error.txt");  // the log's place is still the mirror
}

TEST_F(DirsTest, IniIsReadOnlyAtLoad) {
  const std::string base = InstallIde();
  WriteDirectoriesIni(base, {"dll=D:\\First\\", "util=U:\\First\\"});
  LoadFor(base + "ide.exe");
  EXPECT_EQ(GetDllDir(), "D:\\First\\");
  WriteDirectoriesIni(base, {"dll=D:\\Second\\", "util=U:\\Second\\", "appdata=A:\\Second\\"});
  EXPECT_EQ(GetDllDir(), "D:\\First\\");
  EXPECT_EQ(GetUtilDir(), "U:\\First\\");
  EXPECT_EQ(GetAppDataDir(), appData_ + "\\IDE\\");

  // A file that appears after load is not seen either.
  const std::string other = InstallIde("Other");
  LoadFor(other + "ide.exe");
  EXPECT_EQ(GetDllDir(), other + "dll\\");
  WriteDirectoriesIni(other, {"dll=D:\\Late\\"});
  EXPECT_EQ(GetDllDir(), other + "dll\\");
}

TEST_F(DirsTest, IniIsFoundInTheBaseNotBesideTheHost) {
  const std::string bin = root_ + "Tools\\IDE\\bin\\";
  ASSERT_TRUE(platform::ForceDirectories(bin));
  WriteDirectoriesIni(bin, {"dll=D:\\Wrong\\"});
  WriteDirectoriesIni(root_ + "Tools\\IDE\\", {"dll=D:\\Right\\"});
  LoadFor(bin + "ide.exe");
  EXPECT_EQ(GetDllDir(), "D:\\Right\\");
}

TEST_F(DirsTest, InitializeAndFinalize) {
  // The unit start-up works the base out from the real host: this test program.
  ide_dirs::InitializeIdeDirectories();
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  EXPECT_EQ(GetBaseDir(), ide_dirs::testing::BaseDirForHost(exe));
  const std::string base = InstallIde();
  LoadFor(base + "ide.exe");
  ASSERT_EQ(GetBaseDir(), base);
  ide_dirs::FinalizeIdeDirectories();
  EXPECT_EQ(GetBaseDir(), ide_dirs::testing::BaseDirForHost(exe));
}

}  // namespace
}  // namespace logdirs
