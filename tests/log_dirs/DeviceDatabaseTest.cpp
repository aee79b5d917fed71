// The choice of the device database file among its places and generations.
#include <string>
#include <vector>

#include "LogDirsFixture.h"
#include "platform/Files.h"
#include "support/IdeDirectories.h"

namespace logdirs {
namespace {

// Lays out candidate files and folders on disk and checks which path FindDeviceDatabase returns. A
// file in a version folder below the DLL directory goes before the fixed names in the utility
// directory. The winner of these two then meets devices5.dat from the application-data directory,
// which is chosen only if its write time is later or if it stands alone. The directories come from
// the loaded host, so SetUp loads one first, and a test that writes directories.ini must load it
// again.
class DeviceDatabaseTest : public LogDirsTest {
 protected:
  void SetUp() override {
    LogDirsTest::SetUp();
    base_ = InstallIde();
    dll_ = base_ + "dll\\";
    mirror_ = appData_ + "\\IDE\\";
    LoadFor(base_ + "ide.exe");
  }
  // Makes a file (and the folders above it) with some content.
  std::string Touch(const std::string& path) {
    EXPECT_TRUE(platform::ForceDirectories(path.substr(0, path.find_last_of('\\'))));
    WriteText(path, "db");
    return path;
  }
  std::string base_, dll_, mirror_;
};

TEST_F(DeviceDatabaseTest, NothingAnywhereGivesEmpty) {
  EXPECT_EQ(ide_dirs::FindDeviceDatabase(), "");
  // Looking has made the mirror (the application-data directory).
  EXPECT_TRUE(platform::DirectoryExists(mirror_));
}

TEST_F(DeviceDatabaseTest, GreatestQualifyingVersionFolderWins) {
  struct Case {
    const char* what;
    std::vector<std::string> files;    // relative to the DLL directory
    std::vector<std::string> folders;  // further empty folders
    std::string expected;              // relative to the DLL directory; "" for none
  };
  // Names compare byte by byte, not as numbers: "9.5" beats "10.0" because '9' is above '1',
  // "5.00" beats its own prefix "5.0", and 'a' (0x61) beats 'B' (0x42). The leading digit picks
  // the file: devices.dat for 0 and 3, devices4.dat for 4, devices7.dat for 7. A folder without
  // its own file is passed over for the next one down. The results for 0 fit a search that takes
  // only names greater than "0.000": "0" is a prefix of it and so smaller, while "0.1" is greater.
  const Case cases[] = {
      {"byte order", {"4.20\\devices4.dat", "5.00\\devices5.dat", "5.10\\devices5.dat"}, {}, "5.10\\devices5.dat"},
      {"not numeric", {"9.5\\devices9.dat", "10.0\\devices.dat"}, {}, "9.5\\devices9.dat"},
      {"5.9 over 5.10", {"5.9\\devices5.dat", "5.10\\devices5.dat"}, {}, "5.9\\devices5.dat"},
      {"prefix is smaller", {"5.0\\devices5.dat", "5.00\\devices5.dat"}, {}, "5.00\\devices5.dat"},
      {"greatest lacks its file", {"5.00\\devices5.dat", "5.10\\devices.dat"}, {"6.0"}, "5.00\\devices5.dat"},
      {"0.000 and 0 never qualify", {"0.000\\devices.dat", "0\\devices.dat"}, {}, ""},
      {"0.1 takes devices.dat", {"0.000\\devices.dat", "0.1\\devices.dat"}, {}, "0.1\\devices.dat"},
      {"3.0 takes devices.dat", {"3.0\\devices.dat"}, {}, "3.0\\devices.dat"},
      {"3.0 ignores devices3.dat", {"3.0\\devices3.dat"}, {}, ""},
      {"7.0 takes devices7.dat", {"7.0\\devices7.dat"}, {}, "7.0\\devices7.dat"},
      {"7.0 ignores devices.dat", {"7.0\\devices.dat", "7.0\\devices5.dat"}, {}, ""},
      {"case-sensitive bytes", {"5.0a\\devices5.dat", "5.0B\\devices5.dat"}, {}, "5.0a\\devices5.dat"},
      {"only names that begin with a digit", {"v9.0\\devices.dat", "_9\\devices.dat", "4.1\\devices4.dat"}, {},
       "4.1\\devices4.dat"},
      {"a file named like a version", {"9.0", "4.1\\devices4.dat"}, {}, "4.1\\devices4.dat"},
  };
  for (const Case& c : cases) {
    // Without this, a greater folder left by an earlier case would win the later ones.
    RemoveTree(dll_);
    ASSERT_TRUE(platform::ForceDirectories(dll_));
    // An entry without a folder part, such as "9.0", becomes a plain file in the DLL directory. It
    // must not count as a version folder although its name is the greatest.
    for (const std::string& f : c.files) Touch(dll_ + f);
    for (const std::string& d : c.folders) ASSERT_TRUE(platform::ForceDirectories(dll_ + d));
    // The empty result is kept apart because dll_ + "" would name the DLL directory itself.
    EXPECT_EQ(ide_dirs::FindDeviceDatabase(), c.expected.empty() ? "" : dll_ + c.expected) << c.what;
  }
}

TEST_F(DeviceDatabaseTest, UtilityDirectoryFallbacks) {
  struct Case {
    std::vector<std::string> files;
    std::string expected;
  };
  // The order is devices5p.dat, devices4p.dat, devices5.dat, so a "p" file of generation 4 beats
  // the plain one of generation 5. The plain devices4.dat and devices.dat are not accepted here,
  // though version folders use those names.
  const Case cases[] = {
      {{"devices4p.dat"}, "devices4p.dat"},
      {{"devices5p.dat", "devices5.dat"}, "devices5p.dat"},
      {{"devices5p.dat", "devices4p.dat"}, "devices5p.dat"},
      {{"devices4p.dat", "devices5.dat"}, "devices4p.dat"},
      {{"devices5.dat"}, "devices5.dat"},
      {{"devices4.dat", "devices.dat"}, ""},
  };
  for (const Case& c : cases) {
    // Clears the names used by the cases; deleting one that is not there just fails, and the
    // result is ignored.
    for (const char* name : {"devices5p.dat", "devices4p.dat", "devices5.dat", "devices4.dat", "devices.dat"})
      DeleteFileA((base_ + name).c_str());
    for (const std::string& f : c.files) Touch(base_ + f);
    EXPECT_EQ(ide_dirs::FindDeviceDatabase(), c.expected.empty() ? "" : base_ + c.expected) << c.files[0];
  }
}

TEST_F(DeviceDatabaseTest, VersionFolderBeatsTheUtilityDirectory) {
  Touch(base_ + "devices5p.dat");
  const std::string inFolder = Touch(dll_ + "5.00\\devices5.dat");
  EXPECT_EQ(ide_dirs::FindDeviceDatabase(), inFolder);
  EXPECT_EQ(ide_dirs::GetDeviceDatabasePath(), inFolder);
}

TEST_F(DeviceDatabaseTest, AppDataAgainstVersionFolderByFileAge) {
  const std::string a = Touch(mirror_ + "devices5.dat");
  const std::string b = Touch(dll_ + "5.10\\devices5.dat");
  struct Case {
    const char* what;
    uint64_t aSeconds;
    uint32_t aMs;
    uint64_t bSeconds;
    std::string expected;
  };
  // A is the application-data file, B the one in the version folder. Times count in steps of 2
  // seconds, rounded down: 101.5 s falls in the step that begins at 100 and ties, and a tie goes
  // to B, while 102 s is the next step and wins. The last case adds 366 whole days, which leaves
  // the time of day equal, so the date must be compared as well.
  const Case cases[] = {
      {"same time goes to B", 100, 0, 100, b},
      {"same 2-second step goes to B", 101, 500, 100, b},
      {"A 10 s later wins", 110, 0, 100, a},
      {"A one step later wins", 102, 0, 100, a},
      {"A older loses", 90, 0, 100, b},
      {"A a year later wins", 100 + 366 * 86400ull, 0, 100, a},
  };
  for (const Case& c : cases) {
    SetWriteTime(a, c.aSeconds, c.aMs);
    SetWriteTime(b, c.bSeconds);
    EXPECT_EQ(ide_dirs::FindDeviceDatabase(), c.expected) << c.what;
  }
}

TEST_F(DeviceDatabaseTest, AppDataAgainstUtilityFileByFileAge) {
  const std::string a = Touch(mirror_ + "devices5.dat");
  const std::string b = Touch(base_ + "devices5.dat");
  SetWriteTime(a, 50);
  SetWriteTime(b, 50);
  // Equal times favour the utility file too, just as they favour a version folder.
  EXPECT_EQ(ide_dirs::FindDeviceDatabase(), b);
  SetWriteTime(a, 60);
  EXPECT_EQ(ide_dirs::FindDeviceDatabase(), a);
}

TEST_F(DeviceDatabaseTest, OnlyAppDataWhateverItsAge) {
  const std::string a = Touch(mirror_ + "devices5.dat");
  SetWriteTime(a, 0);
  EXPECT_EQ(ide_dirs::FindDeviceDatabase(), a);
  // Other names there do not count.
  DeleteFileA(a.c_str());
  // Both names are accepted elsewhere, this one in the utility directory and devices4.dat in a
  // version folder, but the application-data directory is searched for devices5.dat alone.
  Touch(mirror_ + "devices5p.dat");
  Touch(mirror_ + "devices4.dat");
  EXPECT_EQ(ide_dirs::FindDeviceDatabase(), "");
}

TEST_F(DeviceDatabaseTest, OverriddenDirectoriesAreSearched) {
  const std::string shared = root_ + "Shared\\";
  const std::string devs = root_ + "Devs\\";
  const std::string util = root_ + "Util\\";
  WriteDirectoriesIni(base_, {"appdata=" + shared, "dll=" + devs, "util=" + util});
  LoadFor(base_ + "ide.exe");
  // The usual places hold files that must not be chosen.
  Touch(dll_ + "9.0\\devices9.dat");
  Touch(base_ + "devices5p.dat");

  // With all three directories overridden and empty or missing, the lookup does not go back to the
  // usual places.
  EXPECT_EQ(ide_dirs::FindDeviceDatabase(), "");
  EXPECT_FALSE(platform::DirectoryExists(shared));  // overrides are never created
  EXPECT_FALSE(platform::DirectoryExists(mirror_));

  // From here files are added from the weakest place to the strongest, so each new one must take
  // over from the last.
  const std::string u = Touch(util + "devices4p.dat");
  EXPECT_EQ(ide_dirs::FindDeviceDatabase(), u);
  const std::string v = Touch(devs + "4.5\\devices4.dat");
  EXPECT_EQ(ide_dirs::FindDeviceDatabase(), v);
  const std::string a = Touch(shared + "devices5.dat");
  // The times are set by hand because two files made moments apart could share a 2-second step,
  // and the tie would go to the version folder.
  SetWriteTime(v, 0);
  SetWriteTime(a, 10);
  EXPECT_EQ(ide_dirs::FindDeviceDatabase(), a);
}

TEST_F(DeviceDatabaseTest, DllDirectoryWithoutBackslashRunsNamesOn) {
  // "dll" = <root>\Devs: the pattern becomes <root>\Devs*.* and the entries it
  // finds ("Devs..." names) never begin with a digit.
  const std::string devs = root_ + "Devs";
  WriteDirectoriesIni(base_, {"dll=" + devs});
  LoadFor(base_ + "ide.exe");
  // With a closing backslash in the "dll" value, this file would be found as in a normal version
  // folder.
  Touch(devs + "\\5.00\\devices5.dat");
  EXPECT_EQ(ide_dirs::FindDeviceDatabase(), "");
}

}  // namespace
}  // namespace logdirs
