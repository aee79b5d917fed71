// The tool settings file under wine: both places the file can lie, the names
// of all three tools, the working copy and its copy-back, the tool's own file
// taken over as the working copy's start, and the failures.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "tests/devicesettings/SettingsFixture.h"
#include "tooldriver/DeviceOptions.h"
#include "tooldriver/DeviceSettings.h"
#include "tooldriver/IniFile.h"

namespace devsettings {
namespace {

// A settings object made as the device makes one, with its class's own view.
struct Made {
  std::unique_ptr<TdeviceSettings> object;
  TGenericDeviceSettings* generic = nullptr;
  IDeviceSettings* settings = nullptr;
};
Made MakeSettings(const std::string& tool, const std::string& chip = "PIC16F877A") {
  Made m;
  m.object = TGenericDeviceSettings::Create(chip, tool);
  m.generic = dynamic_cast<TGenericDeviceSettings*>(m.object.get());
  m.settings = Supports<IDeviceSettings>(m.object->AsInterface());
  return m;
}

// An interface that the settings object does not offer.
struct IOther : public virtual IInterface {
  static constexpr TGUID IID = MakeGuid("{CFDC20C1-8DE9-47DE-B766-275F9AAD47FF}");
};

TEST_F(SettingsTest, IdentifierAndQueries) {
  EXPECT_EQ(IDeviceSettings::IID.ToString(), "{CFDC20C1-8DE9-47DE-B766-275F9AAD47FE}");
  // Made through the factory that the device holds, the object answers the
  // settings interface and its own IUnknown, and nothing else.
  TdeviceSettingsClass settingsClass = &TGenericDeviceSettings::Create;
  std::unique_ptr<TdeviceSettings> s = settingsClass("PIC16F877A", "ICD2");
  ASSERT_NE(s, nullptr);
  IDeviceSettings* ds = Supports<IDeviceSettings>(s->AsInterface());
  ASSERT_NE(ds, nullptr);
  EXPECT_EQ(Supports<IInterface>(ds), s->AsInterface());
  EXPECT_EQ(Supports<IInterface>(s->AsInterface()), s->AsInterface());
  EXPECT_EQ(Supports<IOther>(s->AsInterface()), nullptr);
}

class ToolSettingsFile : public SettingsTest, public ::testing::WithParamInterface<ToolNames> {};

TEST_P(ToolSettingsFile, ApplicationDataFormWorksOnTheWorkingCopyAndCopiesItBack) {
  const ToolNames& t = GetParam();
  MakeMicrochipFolder();
  {
    Made m = MakeSettings(t.tool);
    ASSERT_NE(m.generic, nullptr);
    ASSERT_NE(m.settings, nullptr);
    EXPECT_EQ(m.generic->IniFileName(), WorkingCopy());
    EXPECT_EQ(m.generic->GetSection(), t.section);
    EXPECT_EQ(m.generic->GetCopyBackPath(), OwnFile(t));
    m.settings->SetAutoDownload(true);  // what every session start writes
    EXPECT_EQ(IniValue(WorkingCopy(), t.section, "AutoDownload"), "1");
    EXPECT_FALSE(platform::FileExists(OwnFile(t))) << "the tool's file exists while the object lives";
  }
  // Freed: the tool's own file is a copy of the working copy.
  const std::string own = FileText(OwnFile(t));
  EXPECT_EQ(own, FileText(WorkingCopy()));
  EXPECT_NE(own.find(std::string("[") + t.section + "]"), std::string::npos) << own;
  EXPECT_NE(own.find("AutoDownload=1"), std::string::npos) << own;

  // The next object starts from it and writes the other values in their forms.
  {
    Made m = MakeSettings(t.tool);
    m.settings->SetAutoDownload(false);
    m.settings->SetComPort(-5);
    m.settings->SetUseICDPower(true);
    EXPECT_EQ(m.settings->GetComPort(), -5);
  }
  const std::string again = FileText(OwnFile(t));
  EXPECT_NE(again.find("AutoDownload=0"), std::string::npos) << again;
  EXPECT_NE(again.find("ComPort=-5"), std::string::npos) << again;
  EXPECT_NE(again.find("UseICDPower=1"), std::string::npos) << again;

  // No other tool's file and no registry-form folder appear.
  for (const ToolNames& other : kTools) {
    if (std::string(other.tool) != t.tool) {
      EXPECT_FALSE(platform::FileExists(OwnFile(other))) << other.ownFile;
    }
  }
  EXPECT_FALSE(platform::DirectoryExists(std::string("C:\\") + t.tool));
}

TEST_P(ToolSettingsFile, RegistryFormWorksDirectlyBelowCommonDir) {
  const ToolNames& t = GetParam();
  // Without a "microchip" folder the registry names the folder.
  struct Case {
    std::string commonDir;
    DWORD type;
  };
  const Case cases[] = {
      {work_ + "common", REG_SZ},             // a trailing backslash is added
      {work_ + "common2\\", REG_SZ},          // and not doubled
      {work_ + "%TEMP%\\x", REG_EXPAND_SZ},   // an expandable string is taken as written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commonDir);
    SetCommonDir(c.commonDir, c.type);
    std::string folder = c.commonDir;
    if (folder.back() != '\\') folder += '\\';
    const std::string expected = folder + t.registryFile;
    {
      Made m = MakeSettings(t.tool);
      ASSERT_NE(m.generic, nullptr);
      EXPECT_EQ(m.generic->IniFileName(), expected);
      EXPECT_EQ(m.generic->GetCopyBackPath(), "");
      EXPECT_EQ(m.generic->GetSection(), t.section);
      // The file's folder is made with the object, before anything is written.
      EXPECT_TRUE(platform::DirectoryExists(folder + t.tool)) << folder + t.tool;
      m.settings->SetAutoDownload(true);
    }
    EXPECT_EQ(IniValue(expected, t.section, "AutoDownload"), "1");
    EXPECT_FALSE(platform::FileExists(folder + t.tool + "\\zylSettings.ini"));
  }
  // The application-data folder is left alone: no "microchip" folder is made.
  EXPECT_FALSE(platform::DirectoryExists(microchip_));
}

TEST_P(ToolSettingsFile, NoCommonDirRootsThePathAtTheCurrentDrive) {
  const ToolNames& t = GetParam();
  // The current folder is on C:, so "\<tool>\<tool>.ini" is C:\<tool>\<tool>.ini.
  const std::string expected = std::string("\\") + t.registryFile;
  const std::string onDrive = std::string("C:") + expected;
  for (int setup = 0; setup < 3; ++setup) {
    SCOPED_TRACE(setup);
    RemoveIdeKey();
    RemoveTree(std::string("C:\\") + t.tool + "\\");
    if (setup == 1) MakeEmptyIdeKey();  // the key without the value
    if (setup == 2) SetCommonDir("");   // an empty string
    {
      Made m = MakeSettings(t.tool);
      EXPECT_EQ(m.generic->IniFileName(), expected);
      EXPECT_EQ(m.generic->GetCopyBackPath(), "");
      EXPECT_TRUE(platform::DirectoryExists(std::string("C:\\") + t.tool));
      m.settings->SetComPort(4);
    }
    EXPECT_EQ(IniValue(onDrive, t.section, "ComPort"), "4");
  }
}

TEST_P(ToolSettingsFile, FreedWithoutAnyWrite) {
  const ToolNames& t = GetParam();
  MakeMicrochipFolder();
  const std::string vendor = std::string("[") + t.section + "]\r\nComPort=7\r\nVendorKey=abc\r\n";
  const std::string stale = std::string("[") + t.section + "]\r\nComPort=2\r\n";
  struct Case {
    const char* what;
    bool ownFile, workingCopy;
    std::string ownAfter;  // the tool's file afterwards, kMissing for none
  };
  const Case cases[] = {
      // Nothing to copy back: the tool's file stays away.
      {"neither file", false, false, kMissing},
      // A working copy left by an earlier object becomes the tool's file.
      {"working copy only", false, true, stale},
      // The tool's own file comes back as it was, also over an older working copy.
      {"tool's file only", true, false, vendor},
      {"both files", true, true, vendor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::DeleteFileAt(OwnFile(t));
    platform::DeleteFileAt(WorkingCopy());
    if (c.ownFile) WriteText(OwnFile(t), vendor);
    if (c.workingCopy) WriteText(WorkingCopy(), stale);
    MakeSettings(t.tool);
    EXPECT_EQ(FileText(OwnFile(t)), c.ownAfter);
  }
}

// Read-only and hidden files on either side of the seeding. The working copy
// must come out an ordinary file every time: a marked one refuses writes for
// an unprivileged user, and a hidden one refuses to be emptied by the next
// seeding. The attribute checks hold with any rights, also where a write to a
// read-only file would succeed.
TEST_P(ToolSettingsFile, TheWorkingCopyIsAnOrdinaryFileWhateverTheMarksOfEitherFile) {
  const ToolNames& t = GetParam();
  MakeMicrochipFolder();
  constexpr DWORD kMarks = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  constexpr DWORD kNone = 0, kReadOnly = FILE_ATTRIBUTE_READONLY, kHidden = FILE_ATTRIBUTE_HIDDEN;
  constexpr DWORD kAbsent = 0xFFFFFFFFu;
  const std::string vendor = std::string("[") + t.section + "]\r\nComPort=7\r\nVendorKey=abc\r\n";
  const std::string stale = std::string("[") + t.section + "]\r\nComPort=2\r\n";
  struct Case {
    const char* what;
    DWORD own, working;  // the files' marks before the first object; kAbsent for no file
  };
  const Case cases[] = {
      {"read-only tool file", kReadOnly, kAbsent},
      {"hidden tool file", kHidden, kAbsent},
      {"read-only and hidden tool file", kReadOnly | kHidden, kAbsent},
      {"read-only working copy left over, tool file writable again", kNone, kReadOnly},
      {"hidden working copy left over", kNone, kHidden},
      {"read-only working copy only", kAbsent, kReadOnly},
      {"hidden working copy only", kAbsent, kHidden},
  };
  auto mark = [](const std::string& path, DWORD marks) {
    // The other marks before read-only: for an ordinary user the file system
    // takes no mark on a file that is read-only already.
    if (marks & ~kReadOnly) ASSERT_TRUE(SetFileAttributesA(path.c_str(), marks & ~kReadOnly)) << path;
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), marks ? marks : FILE_ATTRIBUTE_NORMAL)) << path;
    ASSERT_EQ(GetFileAttributesA(path.c_str()) & kMarks, marks) << path << ": the file system keeps no such mark";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveTree(microchip_);
    MakeMicrochipFolder();
    if (c.own != kAbsent) {
      WriteText(OwnFile(t), vendor);
      mark(OwnFile(t), c.own);
    }
    if (c.working != kAbsent) {
      WriteText(WorkingCopy(), stale);
      mark(WorkingCopy(), c.working);
    }
    if (HasFatalFailure()) return;
    const bool ownReplaceable = c.own == kAbsent || !(c.own & kReadOnly);
    // Two rounds: nothing of the first one's marks lasts into the second.
    for (int32_t port : {11, 12}) {
      SCOPED_TRACE(port);
      {
        Made m = MakeSettings(t.tool);
        EXPECT_EQ(m.generic->IniFileName(), WorkingCopy());
        const DWORD a = GetFileAttributesA(WorkingCopy().c_str());
        ASSERT_NE(a, INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(a & kMarks, 0u) << "the working copy keeps the marks 0x" << std::hex << a;
        if (c.own != kAbsent) {
          EXPECT_EQ(IniValue(WorkingCopy(), t.section, "VendorKey"), "abc") << "not seeded from the tool's file";
        }
        EXPECT_NO_THROW(m.settings->SetComPort(port));
        EXPECT_NO_THROW(m.settings->SetAutoDownload(true));
        EXPECT_EQ(m.settings->GetComPort(), port);
      }
      EXPECT_EQ(IniValue(WorkingCopy(), t.section, "ComPort"), std::to_string(port));
      const std::string own = FileText(OwnFile(t));
      if (ownReplaceable) {
        // The port that the IDE set reaches the tool's own file.
        EXPECT_EQ(own, FileText(WorkingCopy()));
        EXPECT_EQ(IniValue(OwnFile(t), t.section, "ComPort"), std::to_string(port));
      } else {
        // A read-only tool file may refuse to be replaced (with the rights of
        // an ordinary user); then it stays exactly as it was.
        EXPECT_TRUE(own == vendor || own == FileText(WorkingCopy())) << own;
      }
    }
  }
}

// The tool's own file holds keys of the vendor's software and may be changed
// by it between two operations of ours: none of that is lost, neither by a
// session start nor by applying the IDE's options.
TEST_P(ToolSettingsFile, VendorKeysAndTheVendorsPortSurvive) {
  const ToolNames& t = GetParam();
  MakeMicrochipFolder();
  const std::string section = std::string("[") + t.section + "]\r\n";
  // An earlier session left the working copy and the tool's file alike.
  WriteText(WorkingCopy(), section + "ComPort=2\r\nAutoDownload=1\r\n");
  WriteText(OwnFile(t), section + "ComPort=2\r\nAutoDownload=1\r\n");
  // Then the vendor's software moved the tool to port 7 and keeps keys of its own.
  WriteText(OwnFile(t), section + "ComPort=7\r\nVendorKey=abc\r\n[Vendor]\r\nX=1\r\n");

  // A session start.
  MakeSettings(t.tool).settings->SetAutoDownload(true);
  EXPECT_EQ(IniValue(OwnFile(t), t.section, "ComPort"), "7");
  EXPECT_EQ(IniValue(OwnFile(t), t.section, "VendorKey"), "abc");
  EXPECT_EQ(IniValue(OwnFile(t), "Vendor", "X"), "1");
  EXPECT_EQ(IniValue(OwnFile(t), t.section, "AutoDownload"), "1");

  // The vendor's software changes the port again; the IDE's settings are
  // applied (the list read, left as it is, stored).
  WriteText(OwnFile(t), section + "ComPort=9\r\nVendorKey=def\r\nAutoDownload=1\r\n[Vendor]\r\nX=2\r\n");
  TDebugOptions options;
  device_options::GetOptions(&TGenericDeviceSettings::Create, "PIC16F877A", t.tool, options);
  EXPECT_EQ(options.GetValue(options.IndexOf("Port Type")), "Serial");
  EXPECT_EQ(options.GetValue(options.IndexOf("Port Number")), "9");
  device_options::SetOptions(&TGenericDeviceSettings::Create, "PIC16F877A", t.tool, options);
  EXPECT_EQ(IniValue(OwnFile(t), t.section, "ComPort"), "9");
  EXPECT_EQ(IniValue(OwnFile(t), t.section, "VendorKey"), "def");
  EXPECT_EQ(IniValue(OwnFile(t), "Vendor", "X"), "2");
  EXPECT_EQ(IniValue(OwnFile(t), t.section, "UseICDPower"), "0");
  EXPECT_EQ(IniValue(OwnFile(t), t.section, "AutoDownload"), "1");
}

TEST_P(ToolSettingsFile, RefusedWriteRaisesAndTheObjectIsStillFreed) {
  const ToolNames& t = GetParam();
  // The registry form below a plain file: the folder cannot be made.
  WriteText(work_ + "plain", "x");
  SetCommonDir(work_ + "plain");
  {
    Made m = MakeSettings(t.tool);
    const std::string path = work_ + "plain\\" + t.registryFile;
    try {
      m.settings->SetAutoDownload(true);
      ADD_FAILURE() << "no error";
    } catch (const EIniFileException& e) {
      EXPECT_EQ(e.Message(), "Unable to write to " + path);
    }
    EXPECT_EQ(m.settings->GetComPort(), 0) << "a read of a missing file gives the default";
  }
  RemoveIdeKey();

  // A working copy that cannot be written, in the application-data form: a
  // folder in its place (a read-only file would not do, since the tests may
  // run with rights that write any file).
  MakeMicrochipFolder();
  ASSERT_TRUE(platform::ForceDirectories(WorkingCopy()));
  for (bool ownFile : {false, true}) {
    SCOPED_TRACE(ownFile ? "with the tool's file" : "without the tool's file");
    const std::string vendor = std::string("[") + t.section + "]\r\nComPort=7\r\nVendorKey=abc\r\n";
    platform::DeleteFileAt(OwnFile(t));
    if (ownFile) WriteText(OwnFile(t), vendor);
    {
      Made m = MakeSettings(t.tool);
      try {
        m.settings->SetComPort(3);
        ADD_FAILURE() << "no error";
      } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + WorkingCopy());
      }
    }
    // The tool's own file could not become the working copy, so it is kept
    // as it is and nothing is copied over it.
    EXPECT_EQ(FileText(OwnFile(t)), ownFile ? vendor : std::string(kMissing));
  }
}

TEST_P(ToolSettingsFile, CommonDirOfAnotherTypeRaisesAndMakesNothing) {
  const ToolNames& t = GetParam();
  const DWORD number = 5;
  const BYTE bytes[] = {'C', ':', '\\', 0};
  const char multi[] = "C:\\tbds_work\0\0";
  struct Case {
    const char* what;
    DWORD type;
    const void* data;
    DWORD size;
  };
  const Case cases[] = {
      {"number", REG_DWORD, &number, sizeof number},
      {"binary", REG_BINARY, bytes, sizeof bytes},
      {"string list", REG_MULTI_SZ, multi, sizeof multi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetCommonDirRaw(c.type, c.data, c.size);
    try {
      MakeSettings(t.tool);
      ADD_FAILURE() << "no error";
    } catch (const ERegistryException& e) {
      EXPECT_EQ(e.Message(), "Invalid data type for 'CommonDir'");
    }
    EXPECT_FALSE(platform::DirectoryExists(std::string("C:\\") + t.tool));
    EXPECT_FALSE(platform::DirectoryExists(microchip_));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryTool, ToolSettingsFile, ::testing::ValuesIn(kTools), ToolParamName);

TEST_F(SettingsTest, ExtensionOfTheToolNameIsReplacedInTheRegistryForm) {
  SetCommonDir(work_ + "common");
  Made m = MakeSettings("Tool.v2");
  EXPECT_EQ(m.generic->IniFileName(), work_ + "common\\Tool.v2\\Tool.ini");
  EXPECT_EQ(m.generic->GetSection(), "MPLAB-Tool.v2");
}

}  // namespace
}  // namespace devsettings
