// The device's option list under wine: the three records, the port options
// filled from and stored into the tool settings file, and the rules for a
// settings object without the settings interface and for a bad port number.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/IntegerText.h"
#include "tests/devicesettings/SettingsFixture.h"
#include "tooldriver/DeviceOptions.h"
#include "tooldriver/DeviceSettings.h"

namespace devsettings {
namespace {

using device_options::FillPortOptions;
using device_options::GetOptions;
using device_options::SetOptions;
using device_options::StorePortOptions;

// Answers kMissing for a name that is not in the list, so an absent option cannot be mistaken for
// one whose value is empty, which some tests expect.
std::string ValueOf(const TDebugOptions& list, const char* name) {
  int32_t i = list.IndexOf(name);
  return i < 0 ? std::string(kMissing) : list.GetValue(i);
}

// The name must already be in the list: the index goes to SetValue unchecked, so callers fill the
// list with GetOptions first.
void SetValueOf(TDebugOptions& list, const char* name, const std::string& value) {
  list.SetValue(list.IndexOf(name), value);
}

// --- stand-in settings objects --------------------------------------------

// What the stand-ins saw; reset by each test.
struct Journal {
  // Calls in the order they came, arguments included. Tests compare the texts literally, so a
  // changed wording here has to be changed in their expected lists too.
  std::vector<std::string> calls;
  std::string chip, tool;
  int made = 0, freed = 0;
  // What the recording object's GetComPort answers; set it after a journal reset, which puts it
  // back to 0.
  int32_t comPort = 0;
  bool readRaises = false;
};
// Global because the objects are made inside GetOptions and SetOptions by static Create functions,
// and are gone again before a test could look into them.
Journal journal;

// A settings object that does not offer IDeviceSettings.
class TPlainSettings : public TdeviceSettings {
 public:
  // Counting in the constructor rather than in Create includes objects that a test makes directly.
  TPlainSettings() { ++journal.made; }
  ~TPlainSettings() override { ++journal.freed; }
  static std::unique_ptr<TdeviceSettings> Create(const std::string& chip, const std::string& tool) {
    journal.chip = chip;
    journal.tool = tool;
    return std::make_unique<TPlainSettings>();
  }
};

// A settings object that offers IDeviceSettings and writes down every call.
class TRecordingSettings : public TdeviceSettings, public IDeviceSettings {
 public:
  TRecordingSettings() { ++journal.made; }
  ~TRecordingSettings() override { ++journal.freed; }
  static std::unique_ptr<TdeviceSettings> Create(const std::string& chip, const std::string& tool) {
    journal.chip = chip;
    journal.tool = tool;
    return std::make_unique<TRecordingSettings>();
  }
  void SetComPort(int32_t Port) override { journal.calls.push_back("SetComPort " + std::to_string(Port)); }
  int32_t GetComPort() override {
    // Noted before the possible throw, so a failed read still leaves its entry.
    journal.calls.push_back("GetComPort");
    if (journal.readRaises) throw std::runtime_error("read failed");
    return journal.comPort;
  }
  void SetUseICDPower(bool Value) override {
    journal.calls.push_back(std::string("SetUseICDPower ") + (Value ? "true" : "false"));
  }
  void SetAutoDownload(bool Value) override {
    journal.calls.push_back(std::string("SetAutoDownload ") + (Value ? "true" : "false"));
  }

 protected:
  void* InterfaceFor(const TGUID& iid) override {
    // A null from Offer passes the request on to the base class. This override is what sets the
    // class apart from TPlainSettings.
    if (void* p = Offer<IDeviceSettings>(this, iid)) return p;
    return TdeviceSettings::InterfaceFor(iid);
  }
};

class DeviceOptionsFakes : public ::testing::Test {
 protected:
  // Covers the start of each test only; tests that loop over cases reset the journal again for
  // each case.
  void SetUp() override { journal = Journal(); }
};

// Makes the settings object through GetOptions and SetOptions first, then hands the interface, and
// after it a null pointer, straight to the two port functions.
TEST_F(DeviceOptionsFakes, WithoutTheSettingsInterfaceNothingIsReadOrStored) {
  TDebugOptions list;
  GetOptions(&TPlainSettings::Create, "PIC16F877A", "ICD3", list);
  ASSERT_EQ(list.Count(), 3);
  // The port options keep their constant values: nothing was read.
  EXPECT_EQ(ValueOf(list, "Port Type"), "USB");
  // Empty shows that no read took place: a port of 0 that had been read would give "0".
  EXPECT_EQ(ValueOf(list, "Port Number"), "");
  EXPECT_EQ(journal.chip, "PIC16F877A");
  EXPECT_EQ(journal.tool, "ICD3");
  EXPECT_EQ(journal.made, 1);
  EXPECT_EQ(journal.freed, 1);

  // Even a port number that is not an integer is never looked at.
  SetValueOf(list, "Port Type", "Serial");
  // With an object that offers the interface, "Serial" and "abc" raise EConvertError. No error
  // here means the interface is checked before the number is converted.
  SetValueOf(list, "Port Number", "abc");
  const TDebugOptions before = list;
  EXPECT_NO_THROW(SetOptions(&TPlainSettings::Create, "PIC16F877A", "ICD3", list));
  // GetOptions and SetOptions each make an object of their own and free it before returning, so
  // the counts go from 1 to 2.
  EXPECT_EQ(journal.made, 2);
  EXPECT_EQ(journal.freed, 2);

  // Lives until the test ends and raises the made count to 3, so the counts are compared before
  // this point.
  TPlainSettings plain;
  FillPortOptions(plain.AsInterface(), list);
  EXPECT_NO_THROW(StorePortOptions(plain.AsInterface(), list));
  FillPortOptions(nullptr, list);
  EXPECT_NO_THROW(StorePortOptions(nullptr, list));
  // Compares the complete items with the copy taken before the store, so a change to any option
  // would show.
  EXPECT_EQ(list.Items(), before.Items());
}

TEST_F(DeviceOptionsFakes, FillReadsThePortOnceAndTheObjectIsFreedAlsoWhenTheReadRaises) {
  struct Case {
    int32_t port;
    const char* type;
    const char* number;
  };
  // Port 0 becomes "USB"; the other ports, the negative one included, become "Serial". The number
  // is filled in either way.
  const Case cases[] = {{0, "USB", "0"}, {3, "Serial", "3"}, {-2, "Serial", "-2"}, {255, "Serial", "255"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    journal = Journal();
    journal.comPort = c.port;
    TDebugOptions list;
    GetOptions(&TRecordingSettings::Create, "PIC18F452", "Real-Ice", list);
    EXPECT_EQ(ValueOf(list, "Port Type"), c.type);
    EXPECT_EQ(ValueOf(list, "Port Number"), c.number);
    // The exact list proves two things: the port is read once, and filling the options writes
    // nothing.
    EXPECT_EQ(journal.calls, std::vector<std::string>{"GetComPort"});
    EXPECT_EQ(journal.freed, 1);
  }
  journal = Journal();
  journal.readRaises = true;
  TDebugOptions list;
  EXPECT_THROW(GetOptions(&TRecordingSettings::Create, "PIC18F452", "Real-Ice", list), std::runtime_error);
  EXPECT_EQ(journal.made, 1);
  // The exception leaves GetOptions, yet the object is released on the way out.
  EXPECT_EQ(journal.freed, 1);
}

TEST_F(DeviceOptionsFakes, StoreWritesThePortThenThePowerAndNothingForABadNumber) {
  TDebugOptions list;
  // Made with the plain class so that building the list records no calls. Its entry in the made
  // count disappears with the reset in the loop, and each case overwrites both port options of
  // this one list.
  GetOptions(&TPlainSettings::Create, "PIC16F877A", "ICD2", list);
  struct Case {
    const char* type;
    const char* number;
    std::vector<std::string> calls;  // empty: the conversion error
  };
  const Case cases[] = {
      {"USB", "abc", {"SetComPort 0", "SetUseICDPower false"}},  // the number is not read with USB
      {"Serial", "3", {"SetComPort 3", "SetUseICDPower false"}},
      {"Serial", "abc", {}},
      {"Serial", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "/" + c.number);
    journal = Journal();
    SetValueOf(list, "Port Type", c.type);
    SetValueOf(list, "Port Number", c.number);
    // An empty call list marks a case that must raise, and it also serves as the expected journal
    // below.
    if (c.calls.empty()) {
      try {
        SetOptions(&TRecordingSettings::Create, "PIC16F877A", "ICD2", list);
        // ADD_FAILURE does not leave the test, so the journal is still compared afterwards.
        ADD_FAILURE() << "no error";
      } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'" + std::string(c.number) + "' is not a valid integer value");
      }
    } else {
      SetOptions(&TRecordingSettings::Create, "PIC16F877A", "ICD2", list);
    }
    // For a bad number this compares with an empty list: the conversion has to come before the
    // first write, or a port or power call would be recorded.
    EXPECT_EQ(journal.calls, c.calls);
    EXPECT_EQ(journal.made, 1);
    EXPECT_EQ(journal.freed, 1);
  }
}

// --- the real settings file ------------------------------------------------

class DeviceOptionsFile : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    MakeMicrochipFolder();
  }
  // Each call makes a new settings object, so it sees what the previous one left in the file and
  // not a value kept in memory.
  TDebugOptions Get(const std::string& part = "PIC16F877A") {
    TDebugOptions list;
    GetOptions(&TGenericDeviceSettings::Create, part, "ICD2", list);
    return list;
  }
  void Set(const TDebugOptions& list) { SetOptions(&TGenericDeviceSettings::Create, "PIC16F877A", "ICD2", list); }
  // The file name is appended directly, so microchip_ has to end with a separator.
  std::string ToolFile() const { return microchip_ + "ICD2.ini"; }
};

TEST_F(DeviceOptionsFile, ListHoldsExactlyTheThreeOptions) {
  TDebugOptions list;
  list.Add(TdebugOption{"Old", dokBoolean, "1", "", "", 0});  // cleared first
  GetOptions(&TGenericDeviceSettings::Create, "PIC16F877A", "ICD2", list);
  // Name, kind, value, description, choices, flags.
  const std::vector<TdebugOption> expected = {
      {"Processor", dokString, "PIC16F877A", "The target microcontroller part number", "", dofReadOnly},
      {"Port Type", dokList, "USB", "", "USB,Serial", 0},
      {"Port Number", dokInteger, "0", "", "", 0},
  };
  // Compares whole records in order, so a moved option or a changed flag fails as well.
  EXPECT_EQ(list.Items(), expected);
}

TEST_F(DeviceOptionsFile, ProcessorIsThePartNameCutWithTheLine) {
  const std::string description = "The target microcontroller part number";
  const std::string name230(230, 'P'), name250(250, 'Q');
  struct Case {
    std::string part, value, description;
  };
  // The explicit lengths keep the trailing NULs in the part name, and the expected value has none.
  // For 230 characters, 255 - 14 - 230 - 1 leaves 10 for the description, "The target", the 1
  // being the separator after the value. For 250, only 241 characters of the name fit and the
  // description is empty.
  const Case cases[] = {
      {"", "", description},  // before the first session start
      {std::string("PIC16F877A\0", 11), "PIC16F877A", description},
      {std::string("PIC16F877A\0\0\0", 13), "PIC16F877A", description},
      // "Processor;SR;;" is 14 characters; the line stops at 255.
      {name230, name230, description.substr(0, 255 - 14 - 230 - 1)},
      {name250, name250.substr(0, 255 - 14), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part.size());
    const TDebugOptions list = Get(c.part);
    ASSERT_EQ(list.Count(), 3);
    const TdebugOption p = list.Get(0);
    EXPECT_EQ(p.Name, "Processor");
    EXPECT_EQ(p.Value, c.value);
    EXPECT_EQ(p.Description, c.description);
    EXPECT_TRUE(p.ReadOnly());
  }
}

TEST_F(DeviceOptionsFile, PortOptionsComeFromTheToolsFile) {
  struct Case {
    const char* text;  // the tool's own file; nullptr for none
    const char* type;
    const char* number;
  };
  // Both "$10" and "0x1F" are read as hexadecimal, giving 16 and 31.
  const Case cases[] = {
      {nullptr, "USB", "0"},
      {"[MPLAB-ICD2]\r\nComPort=0\r\n", "USB", "0"},
      {"[mplab-icd2]\r\ncomport=3\r\n", "Serial", "3"},  // names without regard to case
      {"[MPLAB-ICD2]\r\nCOMPORT=-2\r\n", "Serial", "-2"},
      {"[MPLAB-ICD2]\r\nComPort=$10\r\n", "Serial", "16"},
      {"[MPLAB-ICD2]\r\nComPort=0x1F\r\n", "Serial", "31"},
      {"[MPLAB-ICD2]\r\nComPort=junk\r\n", "USB", "0"},  // does not parse: the default
      {"[MPLAB-ICD3]\r\nComPort=4\r\n", "USB", "0"},     // another tool's section
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "no file");
    // Both files go before each case, so that no port from an earlier case can be read; the case
    // without text then runs with no tool file at all.
    platform::DeleteFileAt(ToolFile());
    platform::DeleteFileAt(WorkingCopy());
    if (c.text) WriteText(ToolFile(), c.text);
    const TDebugOptions list = Get();
    EXPECT_EQ(ValueOf(list, "Port Type"), c.type);
    EXPECT_EQ(ValueOf(list, "Port Number"), c.number);
  }
}

TEST_F(DeviceOptionsFile, StoreWritesThePortAndSwitchesThePowerOff) {
  struct Case {
    const char* type;
    const char* number;
    const char* comPort;  // "ComPort" afterwards
    const char* nextType;
  };
  // The port type itself is not stored, only the number, which is why "Serial" with 0 comes back
  // as "USB". "$1F" is written in decimal, as 31, and a leading blank is accepted.
  const Case cases[] = {
      {"USB", "7", "0", "USB"},
      {"Serial", "3", "3", "Serial"},
      {"Serial", "0", "0", "USB"},  // port 0 is USB when read back
      {"usb", "5", "5", "Serial"},  // only "USB" exactly is USB
      {"USB ", "6", "6", "Serial"},
      {"Serial", " 12", "12", "Serial"},
      {"Serial", "$1F", "31", "Serial"},
      {"Serial", "-4", "-4", "Serial"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "/" + c.number);
    // The starting values 9 and 1 differ from every expected result, so a store that wrote nothing
    // would fail.
    WriteText(ToolFile(), "[MPLAB-ICD2]\r\nComPort=9\r\nUseICDPower=1\r\n");
    TDebugOptions list = Get();
    SetValueOf(list, "Port Type", c.type);
    SetValueOf(list, "Port Number", c.number);
    Set(list);
    EXPECT_EQ(IniValue(ToolFile(), "MPLAB-ICD2", "ComPort"), c.comPort);
    EXPECT_EQ(IniValue(ToolFile(), "MPLAB-ICD2", "UseICDPower"), "0");
    const TDebugOptions next = Get();
    EXPECT_EQ(ValueOf(next, "Port Type"), c.nextType);
    EXPECT_EQ(ValueOf(next, "Port Number"), c.comPort);
  }
}

TEST_F(DeviceOptionsFile, BadPortNumberRaisesAndChangesNothing) {
  // A trailing blank is refused although a leading one is accepted, and 99999999999 is beyond the
  // 32-bit range.
  for (const char* number : {"abc", "", "3 ", "1.5", "99999999999"}) {
    SCOPED_TRACE(number);
    WriteText(ToolFile(), "[MPLAB-ICD2]\r\nComPort=3\r\nUseICDPower=1\r\n");
    TDebugOptions list = Get();
    // Needed for the error, because with "USB" the number is not read.
    SetValueOf(list, "Port Type", "Serial");
    SetValueOf(list, "Port Number", number);
    try {
      Set(list);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "'" + std::string(number) + "' is not a valid integer value");
    }
    // The object was freed: the tool's file is back, with its old values.
    EXPECT_EQ(IniValue(ToolFile(), "MPLAB-ICD2", "ComPort"), "3");
    // A completed store would have written 0 here, so the 1 shows that the power setting was not
    // reached either.
    EXPECT_EQ(IniValue(ToolFile(), "MPLAB-ICD2", "UseICDPower"), "1");
  }
}

}  // namespace
}  // namespace devsettings
