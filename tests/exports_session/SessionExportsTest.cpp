// The identity, option and session exports through the test host, against
// the simulated vendor DLL and real IDE settings files.
#include <cstring>
#include <string>
#include <vector>

#include "platform/Profile.h"
#include "tests/exports_session/SessionTestSupport.h"

namespace sessiontest {
namespace {

struct ExportOrdinal {
  const char* name;
  uint16_t ordinal;
};
const ExportOrdinal kExports[] = {
    {"DBG_SET_TARGET_MODE", 6},        {"DBG_GET_SUPPORTED_TARGETS", 25},    {"DBG_READ_VDD", 32},
    {"DBG_SET_DIRECTORY", 43},         {"DBG_STOP", 48},                     {"DBG_CLEAR_BREAK1", 57},
    {"DBG_CLEAR_BREAK", 58},           {"DBG_SET_BREAK1", 59},               {"DBG_SET_BREAK", 60},
    {"DBG_STEP2", 61},                 {"DBG_STEP", 62},                     {"DBG_GO2", 63},
    {"DBG_GO1", 64},                   {"DBG_GO", 65},                       {"DBG_RESET", 68},
    {"DBG_GET_TARGET_NAME", 69},       {"DBG_RUN", 71},                      {"DBG_HALT", 72},
    {"DBG_IS_PORT_AVALIBLE", 77},      {"DBG_DISCONNECT", 84},               {"DBG_ESTABLISH_COMMUNICATION1", 85},
    {"DBG_ESTABLISH_COMMUNICATION", 86}, {"DBG_GET_DEVICE_INFO", 90},        {"DBG_GET_OPTIONS", 91},
    {"DBG_NAME", 92},
};

// One entry of the option block as the IDE reads it: the length byte, the
// line, zero bytes up to the next entry.
std::vector<uint8_t> Entry(const std::string& line) {
  std::vector<uint8_t> e(256, 0);
  e[0] = static_cast<uint8_t>(line.size());
  std::memcpy(&e[1], line.data(), line.size());
  return e;
}

struct OptionBlock {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(65536 + 16, 0xAA);  // with a guard area
  int32_t count = -5;
  CallResult call;
  std::vector<uint8_t> EntryAt(int i) const {
    return std::vector<uint8_t>(bytes.begin() + 256 * i, bytes.begin() + 256 * (i + 1));
  }
};

class SessionExports : public ExportSessionTest {
 protected:
  OptionBlock Options() {
    OptionBlock b;
    b.call = Dll().Call("DBG_GET_OPTIONS", {Slot(b.bytes.data()), Slot(&b.count)});
    EXPECT_FALSE(b.call.raised) << b.call.Describe();
    return b;
  }
  // The three option lines, byte for byte, and zeros behind them.
  void ExpectOptions(const std::string& processor, const std::string& portType, const std::string& portNumber) {
    OptionBlock b = Options();
    EXPECT_EQ(b.call.al(), 1);
    EXPECT_EQ(b.count, 3);
    EXPECT_EQ(b.EntryAt(0), Entry("Processor;SR;;" + processor + ";The target microcontroller part number"));
    EXPECT_EQ(b.EntryAt(1), Entry("Port Type;L;USB,Serial;" + portType + ";"));
    EXPECT_EQ(b.EntryAt(2), Entry("Port Number;I;;" + portNumber + ";"));
    for (std::size_t i = 768; i < 65536; ++i) {
      if (b.bytes[i] != 0) {
        ADD_FAILURE() << "byte " << i << " of the option block is not zero";
        break;
      }
    }
    for (std::size_t i = 65536; i < b.bytes.size(); ++i) EXPECT_EQ(b.bytes[i], 0xAA) << "past the block: " << i;
  }
};

// --- every deliverable ---------------------------------------------------------

class SessionEveryDll : public SessionExports, public ::testing::WithParamInterface<Deliverable> {};

TEST_P(SessionEveryDll, ExportsByOrdinalAndTheToolsName) {
  Host& host = Load(GetParam());
  for (const ExportOrdinal& e : kExports) {
    EXPECT_NE(host.Proc(e.name), nullptr) << e.name;
    EXPECT_EQ(host.ProcOrdinal(e.ordinal), host.Proc(e.name)) << e.name;
  }
  ShortString name;
  host.CallOrdinalForShortString(92, {}, name);
  EXPECT_EQ(name.Text(), GetParam().toolName);
  EXPECT_TRUE(name.UntouchedFrom(1 + name.Length()));
  EXPECT_EQ(Sim().JournalCount(), 0) << "naming the tool loads and calls no vendor DLL";
}

// The IDE's settings file is read from the section named after the tool.
TEST_P(SessionEveryDll, EstablishReadsTheToolsSectionOfTheSettingsFile) {
  Load(GetParam());
  ErrMsgBuffer err;
  EXPECT_TRUE(Establish(WriteIdeSettings("PIC16F877A", {{"Port Type", "Serial"}, {"port number", "3"}}), err));
  EXPECT_TRUE(err.Written());
  EXPECT_EQ(err.Text(), "");
  EXPECT_FALSE(Lock());
  ExpectOptions("", "Serial", "3");
}

INSTANTIATE_TEST_SUITE_P(Deliverables, SessionEveryDll, ::testing::Values(kToolbridgeA, kToolbridgeB, kToolbridgeC));

// --- constants ----------------------------------------------------------------------

TEST_F(SessionExports, ConstantAnswers) {
  Load();
  uint32_t deviceInfo = 0xFFFFFFFF;
  CallResult info = Dll().Call("DBG_GET_DEVICE_INFO", {Slot(&deviceInfo), 7});
  EXPECT_EQ(info.eax, 7u);
  EXPECT_EQ(deviceInfo, 0u);

  // Capacity 3: "Not", and the double 5.0 in its eight bytes.
  uint8_t vdd[12];
  std::memset(vdd, 0xCC, sizeof vdd);
  ErrMsgBuffer cut(3);
  Slots slots{0x11111111, Slot(vdd)};
  cut.AppendTo(slots);
  EXPECT_EQ(Dll().Call("DBG_READ_VDD", slots).al(), 1);
  EXPECT_EQ(cut.Text(), "Not");
  EXPECT_TRUE(cut.UntouchedFrom(4));
  const uint8_t five[8] = {0, 0, 0, 0, 0, 0, 0x14, 0x40};
  EXPECT_EQ(std::memcmp(vdd, five, 8), 0);
  EXPECT_EQ(vdd[8], 0xCC);
  ErrMsgBuffer whole;
  Slots again{0, Slot(vdd)};
  whole.AppendTo(again);
  EXPECT_EQ(Dll().Call("DBG_READ_VDD", again).al(), 1);
  EXPECT_EQ(whole.Text(), "Not supported");

  uint8_t first = 0, second = 0;
  ShortString text;
  EXPECT_EQ(Dll().Call("DBG_GET_SUPPORTED_TARGETS", {Slot(&first), Slot(&second), text.Address(), 255}).al(), 1);
  EXPECT_EQ(first, 22);
  EXPECT_EQ(second, 255);
  EXPECT_EQ(text.Length(), 0);
  EXPECT_TRUE(text.UntouchedFrom(1));

  EXPECT_TRUE(TakeLog().empty()) << "none of them logs";
  EXPECT_EQ(Sim().JournalCount(), 0);
  EXPECT_FALSE(Lock());
}

// --- options ------------------------------------------------------------------------

TEST_F(SessionExports, OptionBlockByteForByte) {
  Load();
  // No port setting yet: USB; no session yet: no processor.
  ExpectOptions("", "USB", "0");

  // The working copy of the tool's settings says port 5.
  const std::string working = ToolSettingsFolder() + "zylSettings.ini";
  const std::string port5 = "[MPLAB-ICD2]\r\ncomport=5\r\n";
  ASSERT_EQ(platform::WriteWholeFile(working, port5.data(), port5.size()), platform::WriteResult::Ok);
  ExpectOptions("", "Serial", "5");
  EXPECT_TRUE(platform::FileExists(ToolSettingsFolder() + Tool().toolFile))
      << "the working copy went back over the tool's own file";

  // Connecting stores the settings file's USB; a session start names the processor.
  Connect("PIC16F877A");
  {
    SCOPED_TRACE("connected");
    ExpectOptions("", "USB", "0");
  }
  ErrMsgBuffer err;
  ASSERT_TRUE(Simple("DBG_RESET", err));
  ExpectOptions("PIC16F877A", "USB", "0");
  Lines log{"ESTABLISH COMMUNICATION", "DONE->ESTABLISH COMMUNICATION", "DBG_RESET"};
  for (const std::string& line : VendorLoadLines()) log.push_back(line);
  log.push_back("DONE -> DBG_RESET");
  EXPECT_EQ(TakeLog(), log) << "reading the options logs nothing";
}

// A read-only or hidden tool file (the user's, or the vendor's software's)
// stops neither connecting nor the next session start, and leaves no marked
// working copy behind for the next connect or another deliverable. The marks
// are read back, so the checks hold with any rights.
TEST_F(SessionExports, AReadOnlyOrHiddenToolFileStopsNoConnect) {
  Load();
  constexpr DWORD kMarks = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  const std::string own = ToolSettingsFolder() + Tool().toolFile;
  const std::string working = ToolSettingsFolder() + "zylSettings.ini";
  for (DWORD marks : {DWORD{FILE_ATTRIBUTE_READONLY}, DWORD{FILE_ATTRIBUTE_HIDDEN}}) {
    SCOPED_TRACE(marks == FILE_ATTRIBUTE_READONLY ? "read-only" : "hidden");
    RemoveTree(ToolSettingsFolder());
    ASSERT_TRUE(platform::ForceDirectories(ToolSettingsFolder()));
    const std::string vendor = "[Vendor]\r\nX=1\r\n";
    ASSERT_EQ(platform::WriteWholeFile(own, vendor.data(), vendor.size()), platform::WriteResult::Ok);
    ASSERT_TRUE(SetFileAttributesA(own.c_str(), marks));
    ASSERT_EQ(GetFileAttributesA(own.c_str()) & kMarks, marks);
    for (const char* port : {"3", "4"}) {
      SCOPED_TRACE(port);
      ErrMsgBuffer err;
      EXPECT_TRUE(Establish(WriteIdeSettings("PIC16F877A", {{"Port Type", "Serial"}, {"Port Number", port}}), err))
          << err.Text();
      EXPECT_EQ(err.Text(), "");
      ErrMsgBuffer resetErr;
      EXPECT_TRUE(Simple("DBG_RESET", resetErr)) << resetErr.Text();
      const DWORD a = GetFileAttributesA(working.c_str());
      ASSERT_NE(a, INVALID_FILE_ATTRIBUTES);
      EXPECT_EQ(a & kMarks, 0u) << "the working copy took the tool file's marks";
      if (marks == FILE_ATTRIBUTE_HIDDEN) {
        // The IDE's port reaches the tool, and the vendor's keys stay.
        ExpectOptions("PIC16F877A", "Serial", port);
        EXPECT_EQ(platform::ReadWholeFile(own).value_or("<missing>"), platform::ReadWholeFile(working).value_or(""));
        EXPECT_EQ(platform::ReadProfileString(own, "Vendor", "X", "<missing>"), "1");
      }
    }
  }
  RemoveTree(ToolSettingsFolder());
  ASSERT_TRUE(platform::ForceDirectories(ToolSettingsFolder()));
  TakeLog();
}

// --- establishing communication ------------------------------------------------------

TEST_F(SessionExports, EstablishWithAGoodFileConnectsWithoutOpeningASession) {
  Load();
  for (const char* name : {"DBG_ESTABLISH_COMMUNICATION", "DBG_ESTABLISH_COMMUNICATION1"}) {
    SCOPED_TRACE(name);
    ErrMsgBuffer err;
    EXPECT_TRUE(Establish(WriteIdeSettings("PIC18F452", {{"Port Type", "USB"}}), err, name));
    EXPECT_TRUE(err.Written());
    EXPECT_EQ(err.Text(), "");
    EXPECT_FALSE(Lock());
    EXPECT_EQ(TakeLog(), (Lines{"ESTABLISH COMMUNICATION", "DONE->ESTABLISH COMMUNICATION"}));
  }
  EXPECT_EQ(Sim().JournalCount(), 0) << "connecting opens no session";
  // The next tool operation opens one for the settings file's part.
  ErrMsgBuffer err;
  ASSERT_TRUE(Simple("DBG_RESET", err));
  EXPECT_EQ(Sim().JournalOf("DBTInitialize").at(0).TextString(), "PIC18F452");
}

TEST_F(SessionExports, EstablishWithABadPortNumberAnswersFalseAndLeavesErrMsg) {
  Load();
  ErrMsgBuffer err;
  EXPECT_FALSE(Establish(WriteIdeSettings("PIC16F877A", {{"Port Type", "Serial"}, {"Port Number", "COM3"}}), err));
  EXPECT_FALSE(err.Written()) << "the failure's text is dropped: " << err.Text();
  EXPECT_FALSE(Lock());
  EXPECT_EQ(TakeLog(), (Lines{"ESTABLISH COMMUNICATION", "DONE->ESTABLISH COMMUNICATION"}));
  // Not connected: the tool exports answer False without a tool call.
  ErrMsgBuffer resetErr;
  EXPECT_FALSE(Simple("DBG_RESET", resetErr));
  EXPECT_EQ(Sim().JournalCount(), 0);
  {
    SCOPED_TRACE("the port setting kept its value");
    ExpectOptions("", "USB", "0");
  }

  // A good file afterwards connects.
  ErrMsgBuffer again;
  EXPECT_TRUE(Establish(WriteIdeSettings("PIC16F877A", {{"Port Type", "USB"}}), again));
}

TEST_F(SessionExports, EstablishWithAMissingFileConnectsWithTheDefaults) {
  Load();
  ErrMsgBuffer err;
  EXPECT_TRUE(Establish(Work() + "no-such-settings.ini", err));
  EXPECT_EQ(err.Text(), "");
  ExpectOptions("", "USB", "0");
  // Target settings then name the part.
  ErrMsgBuffer modeErr;
  ASSERT_TRUE(SetTargetMode("dsPIC30F4011", 0, modeErr));
  ErrMsgBuffer resetErr;
  ASSERT_TRUE(Simple("DBG_RESET", resetErr));
  EXPECT_EQ(Sim().PartName(), "dsPIC30F4011");
}

// --- target mode --------------------------------------------------------------------

TEST_F(SessionExports, SetTargetModeWithoutARecordDoesNothing) {
  Load();
  TargetModeBlock noRecord("PIC16F877A", 0);
  noRecord.SetRecordAddress(0);
  for (uint32_t block : {0u, noRecord.Address()}) {
    ErrMsgBuffer err;
    CallResult r = SetTargetModeCall(block, err);
    EXPECT_FALSE(r.raised) << r.Describe();
    EXPECT_EQ(r.al(), 1);
    EXPECT_FALSE(err.Written());
    EXPECT_EQ(TakeLog(), (Lines{"DBG_SET_TARGET_MODE", "END -> DBG_SET_TARGET_MODE"}));
  }
  // Nothing was applied: still not connected.
  ErrMsgBuffer err;
  EXPECT_FALSE(Simple("DBG_RESET", err));
  EXPECT_EQ(Sim().JournalCount(), 0);
}

TEST_F(SessionExports, SetTargetModeWhileNotConnectedAppliesWithoutConnecting) {
  Load();
  ErrMsgBuffer err;
  EXPECT_TRUE(SetTargetMode("PIC18F452", 0, err));
  EXPECT_TRUE(err.Written());
  EXPECT_EQ(err.Text(), "");
  ErrMsgBuffer resetErr;
  EXPECT_FALSE(Simple("DBG_RESET", resetErr)) << "only establishing communication connects";
  EXPECT_EQ(Sim().JournalCount(), 0);
  // Once connected, the session opens for the record's part, whatever the file names.
  Connect("PIC16F877A");
  ASSERT_TRUE(Simple("DBG_RESET", resetErr));
  EXPECT_EQ(Sim().PartName(), "PIC18F452");
}

TEST_F(SessionExports, SetTargetModeWithASessionOpenEndsIt) {
  Load();
  Connect("PIC16F877A");
  ErrMsgBuffer err;
  ASSERT_TRUE(Simple("DBG_RESET", err));
  ASSERT_NE(Sim().SessionHandle(), 0u);
  ErrMsgBuffer modeErr;
  EXPECT_TRUE(SetTargetMode("PIC18F452", 0, modeErr));
  EXPECT_EQ(Sim().SessionHandle(), 0u);
  EXPECT_EQ(Sim().JournalOf("DBTUninitialize").size(), 1u);
  ASSERT_TRUE(Simple("DBG_RESET", err)) << "still connected: a new session opens";
  EXPECT_EQ(Sim().PartName(), "PIC18F452");
}

// Mode byte 1 makes a programmer (session flag 4, no halt callback); every
// other value a debugger.
TEST_F(SessionExports, TargetModeByteOneAloneMeansProgrammer) {
  struct Case {
    uint8_t mode;
    bool programmer;
  };
  for (const Case c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{255, false}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    Load();  // a fresh device: its session flags only ever grow
    Connect();
    ErrMsgBuffer modeErr;
    ASSERT_TRUE(SetTargetMode("PIC16F877A", c.mode, modeErr));
    ErrMsgBuffer err;
    ASSERT_TRUE(Simple("DBG_RESET", err));
    EXPECT_EQ((Sim().SessionFlags() & 4u) != 0, c.programmer);
    EXPECT_EQ(Sim().HasHaltCallback(), !c.programmer);
  }
}

// --- disconnecting --------------------------------------------------------------------

TEST_F(SessionExports, DisconnectTwice) {
  Load();
  Connect();
  ErrMsgBuffer resetErr;
  ASSERT_TRUE(Simple("DBG_RESET", resetErr));
  Sim().SetNextResult("DBTSetBreakpoint", static_cast<int32_t>(0x82000001));
  ErrMsgBuffer breakErr;
  Slots slots{0x10};
  breakErr.AppendTo(slots);
  ASSERT_EQ(Dll().Call("DBG_SET_BREAK", slots).al(), 0);  // the device's last result is now a failure

  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ErrMsgBuffer err;
    EXPECT_TRUE(Simple("DBG_DISCONNECT", err));
    EXPECT_TRUE(err.Written());
    EXPECT_EQ(err.Text(), "") << "the last result is a success again";
    EXPECT_EQ(Sim().SessionHandle(), 0u);
    EXPECT_FALSE(Lock());
  }
  EXPECT_EQ(Sim().JournalOf("DBTUninitialize").size(), 1u) << "the second had no session to end";
  Lines log{"ESTABLISH COMMUNICATION", "DONE->ESTABLISH COMMUNICATION", "DBG_RESET"};
  for (const std::string& line : VendorLoadLines()) log.push_back(line);
  for (const char* line : {"DONE -> DBG_RESET", "DBG_SET_BREAK1", "DONE->DBG_SET_BREAK"}) log.push_back(line);
  EXPECT_EQ(TakeLog(), log) << "disconnecting logs nothing";
  // No longer connected.
  EXPECT_FALSE(Simple("DBG_RESET", resetErr));
  EXPECT_EQ(Sim().JournalOf("DBTInitialize").size(), 1u);
}

// --- the device database ---------------------------------------------------------------

TEST_F(SessionExports, SetDirectoryCreatesTheMirrorAndAnswersTrueWithoutADatabase) {
  const std::string mirror = Work() + "fresh\\";
  tbhost::UseAppDataMirror(mirror);
  ASSERT_FALSE(platform::DirectoryExists(mirror));
  Load();
  // Whatever the IDE leaves in the registers, nothing is read or taken off the stack.
  CallResult r = Dll().Call("DBG_SET_DIRECTORY", {0x11111111, 0x22222222, 0x33333333});
  EXPECT_FALSE(r.raised) << r.Describe();
  EXPECT_EQ(r.al(), 1);
  EXPECT_TRUE(platform::DirectoryExists(mirror));
  EXPECT_EQ(Dll().Call("DBG_SET_DIRECTORY").al(), 1);
  EXPECT_FALSE(Lock());
  EXPECT_EQ(Sim().JournalCount(), 0);
}

}  // namespace
}  // namespace sessiontest
