// The tool interface against a recording fake device: its three states, the
// lazy session opening and its failures, the part-name rules (real IDE
// settings files and target settings), and how each operation maps onto the
// device. The "Enter Device" box is played by a stand-in here; the real box
// has its own tests under a display.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbginterface/ToolInterface.h"
#include "hexoutput/HexFormatProvider.h"
#include "idefiles/IdeSettingsFile.h"
#include "platform/Files.h"
#include "tests/hexoutput/WorkedExample.h"
#include "tests/idefiles_pure/ChipFixtures.h"
#include "tests/toolinterface/FakeDevice.h"
#include "tests/toolinterface/ToolInterfaceTestSupport.h"

namespace {

using fakedevice::TFakeDevice;
using Calls = std::vector<std::string>;

// The stand-in for the "Enter Device" box: answers as set, records what it was shown.
struct PromptStandIn {
  // The state is static because Ask is handed over as the address of a static function, with no
  // object behind it. It therefore carries over from test to test, and the fixture calls Reset
  // before each one.
  static platform::InputBoxResult result;
  static std::string answer;
  static int calls;
  static std::string caption, prompt, proposed;

  // The default answer differs on purpose from PIC16F877A, the part that the box proposes: the
  // part in the device's Connect call then tells whether the answer or the proposal was taken.
  static void Reset(platform::InputBoxResult r = platform::InputBoxResult::Ok, const std::string& a = "PIC18F452") {
    result = r;
    answer = a;
    calls = 0;
    caption = prompt = proposed = "";
  }
  // Text follows the result: Ok gives the set answer, which may be empty, Cancelled gives the
  // proposal, and with another result such as Unavailable Text stays as the caller passed it. The
  // count goes up in each of these cases, so a box that could not be shown still counts as one
  // call.
  static platform::InputBoxResult Ask(const std::string& Caption, const std::string& Prompt,
                                      const std::string& Proposed, std::string& Text) {
    ++calls;
    caption = Caption;
    prompt = Prompt;
    proposed = Proposed;
    if (result == platform::InputBoxResult::Ok) Text = answer;
    if (result == platform::InputBoxResult::Cancelled) Text = Proposed;
    return result;
  }
};
platform::InputBoxResult PromptStandIn::result = platform::InputBoxResult::Ok;
std::string PromptStandIn::answer;
int PromptStandIn::calls = 0;
std::string PromptStandIn::caption, PromptStandIn::prompt, PromptStandIn::proposed;

// An IDE settings file for the debugger with a part name (none when empty)
// and option lines for the tool's section.
std::string WriteSettingsFile(const std::string& name, const std::string& part, const std::string& optionLines = "") {
  const std::string path = toolif_test::TempDir() + name;
  std::string text;
  // Without a part the whole section is left out, so the file names no part at all, which is not
  // the same as an empty Device.Name entry.
  if (!part.empty()) text += "[Target.Information]\r\nDevice.Name=" + part + "\r\n";
  // ConnectWithFile opens the file for the tool "MPLAB FAKE", while the section is written with an
  // underscore in place of the space. The options would not be found under another section name.
  if (!optionLines.empty()) text += "[MPLAB_FAKE]\r\n" + optionLines;
  // EXPECT is used since the ASSERT macros return without a value and so cannot stand in a
  // function that answers a string.
  EXPECT_EQ(platform::WriteWholeFile(path, text.data(), text.size()), platform::WriteResult::Ok);
  return path;
}

// Builds an option from its one-line form, whose fields are parted by semicolons. In "Port
// Type;L;USB,Serial;USB;How the tool is attached" the name comes first, the choices third, the
// value fourth and the description last. The answer of Parse is not looked at, so a malformed line
// would show up only in the test that uses the option.
TdebugOption Option(const std::string& line) {
  TdebugOption o;
  TdebugOption::Parse(line, o);
  return o;
}

// Settings that answer no interface of the tool interface's.
class TNoSettings : public TiUnknownImp {};

// Gives each test one fake device and an idle tool interface on it that knows no part name yet.
// Tests that run through a table of cases often make a device and a tool interface of their own
// for each case, so that no session, part name or recorded call leaks from one case into the next.
class ToolInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    PromptStandIn::Reset();
    // The device is a member of the fixture, so the reference must not delete it. The release is
    // seen in the fake's FreeCount instead, which can still be read after the tool interface is
    // gone.
    icd = std::make_unique<TmpToolInterface>(TDeviceRef(&device));
    icd->SetPartNamePrompt(&PromptStandIn::Ask);
  }
  // Frees the tool interface while the device still exists, since freeing it releases the device.
  // A test may have reset the pointer already; a second reset does nothing.
  void TearDown() override { icd.reset(); }

  // Target settings whose record names the part, in the given mode.
  void ApplyTarget(const std::string& part, uint8_t mode = 0) { toolif_test::ApplyTarget(*icd, part, mode); }
  void ConnectWithFile(const std::string& path) {
    // The suite lives for this one call, so the tool interface has to take the part name and the
    // options out of it during Connect. The later opens in the tests work from what was kept.
    TVykSuiteSettingsIni suite(path, "MPLAB FAKE");
    EXPECT_TRUE(icd->Connect(suite.AsInterface()));
  }
  // Opens a session (through Run) and forgets the calls so far.
  void Open(const std::string& part = "PIC16F877A") {
    // The part is applied first so that the open finds a name and does not ask the box. Applying
    // it also records a SetProgrammerMode call, and the open records Connect; both are cleared at
    // the end, so that a test can compare the complete call list with its own operations.
    ApplyTarget(part);
    // A failing ASSERT leaves this helper but not the test that called it; the test would go on
    // without a session.
    ASSERT_TRUE(icd->Run());
    ASSERT_TRUE(device.Session);
    device.Calls.clear();
  }
  // Answers the message of the tool interface's own exception. The text for "nothing was raised"
  // is not empty, so it cannot be mistaken for an exception with an empty message. Exceptions of
  // other types are not caught here and fail the test.
  std::string FailureOf(const std::function<void()>& op) {
    try {
      op();
    } catch (const EToolInterfaceError& e) {
      return e.Message();
    }
    return "(no failure)";
  }

  // Declared before icd, so it is destroyed after it: members go in reverse order, and the tool
  // interface still releases its device when it is freed.
  TFakeDevice device;
  std::unique_ptr<TmpToolInterface> icd;
};

// --- states -------------------------------------------------------------------------

TEST_F(ToolInterface, StatesFollowConnectOpenAndDisconnect) {
  // idle
  EXPECT_FALSE(icd->IsConnected());
  // With the part known before the first open, the count of box calls at the end of the test can
  // be expected to be zero.
  ApplyTarget("PIC18F452");
  // connected: no session is opened by connecting
  TNoSettings none;
  EXPECT_TRUE(icd->Connect(none.AsInterface()));
  EXPECT_TRUE(icd->IsConnected());
  // CallsOf picks the recorded calls by their first word, so "Connect" also finds "Connect
  // PIC18F452". The empty list shows that Connect of the tool interface did not reach the device's
  // Connect.
  EXPECT_EQ(device.CallsOf({"Connect", "Disconnect"}), Calls{});

  // open: the first operation that needs the target opens the session
  EXPECT_TRUE(icd->Step());
  EXPECT_EQ(device.CallsOf({"Connect", "Step"}), (Calls{"Connect PIC18F452", "Step"}));
  EXPECT_TRUE(icd->IsConnected());
  // ... and the connected flag is gone: a session that the device ends by
  // itself leaves the tool interface idle
  device.Session = false;
  EXPECT_FALSE(icd->IsConnected());
  // The session is put back so that the next Connect has one to end; without it the Disconnect
  // expected below would have no cause.
  device.Session = true;

  // Connect with a session open ends it and leads to connected; the next
  // operation opens a new session with the same part
  device.Calls.clear();
  EXPECT_TRUE(icd->Connect(none.AsInterface()));
  EXPECT_EQ(device.Calls, Calls{"Disconnect"});
  EXPECT_TRUE(icd->IsConnected());
  EXPECT_TRUE(icd->Reset());
  EXPECT_EQ(device.CallsOf({"Connect", "Reset"}), (Calls{"Connect PIC18F452", "Reset"}));

  // Disconnect from open or connected leads to idle, answering the device
  device.Answers["Disconnect"] = false;
  // The device's False is passed on as the answer, but it does not keep the tool interface
  // connected: the state is idle either way.
  EXPECT_FALSE(icd->Disconnect());
  EXPECT_FALSE(icd->IsConnected());
  // Without a set answer the fake goes back to answering True, as the second Disconnect below
  // expects.
  device.Answers.erase("Disconnect");
  EXPECT_TRUE(icd->Connect(none.AsInterface()));
  EXPECT_TRUE(icd->Disconnect());
  EXPECT_FALSE(icd->IsConnected());
  EXPECT_EQ(PromptStandIn::calls, 0);
}

TEST_F(ToolInterface, AnOpenSessionIsUsedAsItIs) {
  Open();
  PromptStandIn::Reset();
  EXPECT_TRUE(icd->Halt());
  EXPECT_TRUE(icd->Run());
  EXPECT_EQ(device.Calls, (Calls{"Halt", "Run"}));
  EXPECT_EQ(PromptStandIn::calls, 0);
}

TEST_F(ToolInterface, AFailedOpenRaisesTheReasonAndLeavesTheToolInterfaceIdle) {
  // An open can fail in two ways, and the reason comes from a different place in each: after a
  // False it is the device's last error text, after an exception it is the exception's message. In
  // the second case the last error text is "Success", which must not end up in the message. An
  // empty text still leaves the fixed beginning.
  struct Case {
    const char* what;
    bool answer;
    std::string raises;
    std::string lastError;
    std::string expected;
  };
  const Case cases[] = {
      {"the device answers False", false, "", "The MPLAB API for this device failed to load",
       "unable to open device: The MPLAB API for this device failed to load"},
      {"the device raises", true, "Tool not found on USB", "Success", "unable to open device: Tool not found on USB"},
      {"the device answers False without a text", false, "", "", "unable to open device: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFakeDevice dev;
    TmpToolInterface tool{TDeviceRef(&dev)};
    // The tool interface is connected before the failure, so the IsConnected check further down
    // shows that the failed open took that state away and did not merely leave it idle.
    ASSERT_TRUE(toolif_test::ConnectTarget(tool, "PIC18F452"));
    dev.Answers["Connect"] = c.answer;
    dev.ConnectRaises = c.raises;
    dev.LastErrorText = c.lastError;
    try {
      tool.Run();
      ADD_FAILURE() << "the open did not fail";
    } catch (const EToolInterfaceError& e) {
      EXPECT_EQ(e.Message(), c.expected);
    }
    // the operation did nothing further, and the tool interface is idle
    EXPECT_EQ(dev.CallsOf({"Run"}), Calls{});
    EXPECT_FALSE(tool.IsConnected());
    // the part name survives: the next open tries the same part again
    dev.Answers.clear();
    dev.ConnectRaises.clear();
    EXPECT_TRUE(tool.Run());
    EXPECT_EQ(dev.CallsOf({"Connect"}), (Calls{"Connect PIC18F452", "Connect PIC18F452"}));
  }
}

TEST_F(ToolInterface, AnOpenWhoseHaltCallbackFailedLeavesTheSessionInUse) {
  ApplyTarget("PIC18F452");
  device.Answers["Connect"] = false;
  // Here Connect answers False although the device has a session afterwards. The exception is
  // raised all the same, but the connected state follows the device's session, so the tool
  // interface does not become idle and the next operation makes no second Connect.
  device.SessionAfterFailedConnect = true;
  device.LastErrorText = "Halt callback not registered";
  EXPECT_EQ(FailureOf([&] { icd->Run(); }), "unable to open device: Halt callback not registered");
  EXPECT_TRUE(icd->IsConnected());
  // the next operation runs on that session
  device.Calls.clear();
  EXPECT_TRUE(icd->Step());
  EXPECT_EQ(device.Calls, Calls{"Step"});
}

// --- part names ----------------------------------------------------------------------

TEST_F(ToolInterface, ASettingsFileNamesThePartOnlyWhileNoneIsKnown) {
  // Both files are read before a session is opened. The first fills the empty part name with
  // PIC16F877A, and the second finds a name and leaves it, so the open below uses the first file's
  // part.
  ConnectWithFile(WriteSettingsFile("first.ini", "PIC16F877A"));
  ConnectWithFile(WriteSettingsFile("second.ini", "PIC18F452"));
  EXPECT_TRUE(icd->Run());
  EXPECT_EQ(device.CallsOf({"Connect"}), Calls{"Connect PIC16F877A"});

  // target settings always replace it
  ApplyTarget("dsPIC30F4011");
  // The session has to end first, because an open session would be used as it is and the new part
  // name would not show in a Connect call.
  EXPECT_TRUE(icd->Disconnect());
  EXPECT_TRUE(icd->Run());
  EXPECT_EQ(device.CallsOf({"Connect"}).back(), "Connect dsPIC30F4011");
  EXPECT_EQ(PromptStandIn::calls, 0);
}

TEST_F(ToolInterface, AnEmptyTargetRecordEmptiesThePartName) {
  ApplyTarget("PIC18F452");
  ApplyTarget("");
  // a settings file may fill the empty name again ...
  ConnectWithFile(WriteSettingsFile("named.ini", "dsPIC30F6014"));
  EXPECT_TRUE(icd->Run());
  EXPECT_EQ(device.CallsOf({"Connect"}), Calls{"Connect dsPIC30F6014"});
  EXPECT_EQ(PromptStandIn::calls, 0);

  // ... and without one the next open asks
  ApplyTarget("");
  // This Connect also ends the session opened above, so the next Run has to open a new one and
  // needs a part name.
  ConnectWithFile(WriteSettingsFile("unnamed.ini", ""));
  PromptStandIn::Reset(platform::InputBoxResult::Ok, "PIC18F452");
  EXPECT_TRUE(icd->Run());
  EXPECT_EQ(PromptStandIn::calls, 1);
  EXPECT_EQ(device.CallsOf({"Connect"}).back(), "Connect PIC18F452");
}

TEST_F(ToolInterface, ASettingsFileOverridesTheDevicesOptions) {
  device.Options.Add(Option("Processor;SR;;PIC16F877A;The target part"));
  device.Options.Add(Option("Port Type;L;USB,Serial;USB;How the tool is attached"));
  device.Options.Add(Option("Port Number;I;;1;The serial port"));
  // The three lines cover three rules: "port type" finds "Port Type" in spite of its letter case,
  // "Port Number" replaces 1 by 4, and "Unknown" matches no option and adds none, so the count
  // stays 3. The processor is not named in the file and keeps its own value.
  ConnectWithFile(WriteSettingsFile("options.ini", "", "port type=Serial\r\nPort Number=4\r\nUnknown=1\r\n"));
  EXPECT_EQ(device.CallsOf({"GetOptions", "SetOptions"}), (Calls{"GetOptions", "SetOptions"}));
  ASSERT_EQ(device.StoredOptions.Count(), 3);
  EXPECT_EQ(device.StoredOptions.GetValue(0), "PIC16F877A");
  EXPECT_EQ(device.StoredOptions.GetValue(1), "Serial");
  EXPECT_EQ(device.StoredOptions.GetValue(2), "4");
}

TEST_F(ToolInterface, TargetModeOneIsProgrammerModeAndEveryOtherValueDebuggerMode) {
  const struct {
    uint8_t mode;
    const char* call;
  } cases[] = {{1, "SetProgrammerMode 1"}, {0, "SetProgrammerMode 0"}, {2, "SetProgrammerMode 0"},
               {255, "SetProgrammerMode 0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    device.Calls.clear();
    ApplyTarget("PIC18F452", c.mode);
    // The complete list is compared: applying target settings tells the device its mode at once,
    // and does so without opening a session.
    EXPECT_EQ(device.Calls, Calls{c.call});
  }
}

TEST_F(ToolInterface, SettingsOfNeitherKindChangeNothing) {
  ApplyTarget("PIC18F452", 1);
  device.Calls.clear();
  TNoSettings none;
  icd->ApplySettings(none.AsInterface());
  // A null interface is accepted as well and has the same effect as settings of another kind: no
  // call to the device, and the part name stays.
  icd->ApplySettings(nullptr);
  EXPECT_EQ(device.Calls, Calls{});
  EXPECT_TRUE(icd->Run());
  EXPECT_EQ(device.CallsOf({"Connect"}), Calls{"Connect PIC18F452"});
}

// --- the "Enter Device" box ---------------------------------------------------------

TEST_F(ToolInterface, TheBoxAsksOnlyWhileNoPartNameIsKnown) {
  PromptStandIn::Reset(platform::InputBoxResult::Ok, "PIC18F452");
  EXPECT_TRUE(icd->Run());
  EXPECT_EQ(PromptStandIn::calls, 1);
  EXPECT_EQ(PromptStandIn::caption, "Enter Device");
  EXPECT_EQ(PromptStandIn::prompt, "Enter Device");
  EXPECT_EQ(PromptStandIn::proposed, "PIC16F877A");
  EXPECT_EQ(device.CallsOf({"Connect"}), Calls{"Connect PIC18F452"});
  // the answer is kept for later opens
  EXPECT_TRUE(icd->Disconnect());
  EXPECT_TRUE(icd->Run());
  EXPECT_EQ(PromptStandIn::calls, 1);
  EXPECT_EQ(device.CallsOf({"Connect"}), (Calls{"Connect PIC18F452", "Connect PIC18F452"}));
}

TEST_F(ToolInterface, CancellingTheBoxTakesTheProposedPartForGood) {
  PromptStandIn::Reset(platform::InputBoxResult::Cancelled);
  EXPECT_TRUE(icd->Run());
  EXPECT_TRUE(icd->Disconnect());
  EXPECT_TRUE(icd->Run());
  EXPECT_EQ(PromptStandIn::calls, 1);
  EXPECT_EQ(device.CallsOf({"Connect"}), (Calls{"Connect PIC16F877A", "Connect PIC16F877A"}));
}

TEST_F(ToolInterface, AnEmptyAnswerLeavesThePartNameEmptySoTheNextOpenAsksAgain) {
  PromptStandIn::Reset(platform::InputBoxResult::Ok, "");
  device.Answers["Connect"] = false;
  device.LastErrorText = "Unknown device";
  EXPECT_EQ(FailureOf([&] { icd->Run(); }), "unable to open device: Unknown device");
  // The recorded call ends in a blank because the part after it is empty: an empty answer is still
  // handed to the device, and it is the device that refuses it.
  EXPECT_EQ(device.CallsOf({"Connect"}), Calls{"Connect "});
  device.Answers.clear();
  // The answer is set directly and not through Reset, which would put the call count back to zero;
  // the count of 2 below takes in both opens.
  PromptStandIn::answer = "PIC18F452";
  EXPECT_TRUE(icd->Run());
  EXPECT_EQ(PromptStandIn::calls, 2);
  EXPECT_EQ(device.CallsOf({"Connect"}).back(), "Connect PIC18F452");
}

TEST_F(ToolInterface, WithoutABoxTheOpenFailsInsteadOfGuessingAPart) {
  PromptStandIn::Reset(platform::InputBoxResult::Unavailable);
  TNoSettings none;
  // Connecting first makes the idle state after the failure mean something. The open fails before
  // the device is asked, so neither Connect nor Run is recorded.
  ASSERT_TRUE(icd->Connect(none.AsInterface()));
  EXPECT_EQ(FailureOf([&] { icd->Run(); }),
            "unable to open device: no part name is known and the \"Enter Device\" box could not be shown");
  EXPECT_EQ(device.CallsOf({"Connect", "Run"}), Calls{});
  EXPECT_FALSE(icd->IsConnected());
  // a part name given later opens the session without the box
  ApplyTarget("PIC18F452");
  EXPECT_TRUE(icd->Run());
  // The one call is that of the failed open; the second open found a part name and did not ask.
  EXPECT_EQ(PromptStandIn::calls, 1);
}

// --- execution, names and texts --------------------------------------------------------

TEST_F(ToolInterface, ExecutionAndBreakpointOperationsOpenTheSessionAndAnswerTheDevice) {
  // Each operation runs once with the device answering True and once with False. A False from the
  // operation itself is passed on as the answer, unlike a failed open, which raises.
  struct Case {
    const char* call;  // the device call, whose first word names its answer
    std::function<bool(TmpToolInterface&)> op;
  };
  const Case cases[] = {
      {"Halt", [](TmpToolInterface& t) { return t.Halt(); }},
      {"Run", [](TmpToolInterface& t) { return t.Run(); }},
      {"Reset", [](TmpToolInterface& t) { return t.Reset(); }},
      {"Step", [](TmpToolInterface& t) { return t.Step(); }},
      {"SetBreakpoint 0x1F0", [](TmpToolInterface& t) { return t.SetBreakpoint(0x1F0); }},
      {"ClearBreakpoint 0x1F0", [](TmpToolInterface& t) { return t.ClearBreakpoint(0x1F0); }},
      {"ClearBreakpoint 0xFFFFFFFF", [](TmpToolInterface& t) { return t.ClearBreakpoint(0xFFFFFFFF); }},
  };
  for (const Case& c : cases) {
    for (bool answer : {true, false}) {
      SCOPED_TRACE(std::string(c.call) + (answer ? " answering True" : " answering False"));
      TFakeDevice dev;
      TmpToolInterface tool{TDeviceRef(&dev)};
      toolif_test::ApplyTarget(tool, "PIC18F452");
      // Applying the target recorded the mode call; it is dropped so that the list below holds
      // just the open and the operation.
      dev.Calls.clear();
      const std::string call = c.call;
      // The key is the text up to the first blank: "SetBreakpoint 0x1F0" gives "SetBreakpoint".
      // For "Halt" find answers npos, and substr then takes the whole word.
      dev.Answers[call.substr(0, call.find(' '))] = answer;
      EXPECT_EQ(c.op(tool), answer);
      EXPECT_EQ(dev.Calls, (Calls{"Connect PIC18F452", c.call}));
    }
  }
}

TEST_F(ToolInterface, GoReadsTheProgramCounterAlsoAfterAFailedRun) {
  Open();
  uint32_t pc = 0;
  THaltReason reason = hrOther;
  device.HaltReason = hrWatchdog;
  device.ProgramCounter = 0x2A;
  EXPECT_TRUE(icd->Go(pc, reason));
  EXPECT_EQ(pc, 0x2Au);
  EXPECT_EQ(reason, hrWatchdog);

  device.Calls.clear();
  device.Answers["RunAndWait"] = false;
  device.Answers["GetPC"] = false;  // its own answer is not used
  device.ProgramCounter = 0x2C;
  // The device's halt reason is still hrWatchdog. Setting the caller's variable to something else
  // shows that a failed run leaves it untouched, while the program counter is read again and
  // becomes 0x2C.
  reason = hrHaltCalled;
  EXPECT_FALSE(icd->Go(pc, reason));
  EXPECT_EQ(device.Calls, (Calls{"RunAndWait", "GetPC"}));
  EXPECT_EQ(pc, 0x2Cu);
  EXPECT_EQ(reason, hrHaltCalled);

  device.Calls.clear();
  // The plain RunAndWait, unlike Go, does not read the program counter afterwards.
  icd->RunAndWait();
  EXPECT_EQ(device.Calls, Calls{"RunAndWait"});
}

TEST_F(ToolInterface, GetPCAnswersMinusOneWhenTheDeviceCannotReadIt) {
  Open();
  device.ProgramCounter = 0x1FE;
  EXPECT_EQ(icd->GetPC(), 0x1FE);
  device.Answers["GetPC"] = false;
  // The fake still holds 0x1FE here, so the -1 comes from the device's False and not from the
  // value it left.
  EXPECT_EQ(icd->GetPC(), -1);
  EXPECT_EQ(device.Calls, (Calls{"GetPC", "GetPC"}));
}

TEST_F(ToolInterface, SuccessInAnyLetterCaseGivesAnEmptyErrorText) {
  // The comparison takes in the whole text and ignores letter case: "SUCCESS" becomes empty, while
  // "Success." and "No Success" contain the word and are passed on unchanged.
  const struct {
    const char* device;
    const char* expected;
  } cases[] = {{"Success", ""},
               {"SUCCESS", ""},
               {"success", ""},
               {"", ""},
               {"Success.", "Success."},
               {"No Success", "No Success"},
               {"Target not found", "Target not found"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    device.LastErrorText = c.device;
    // The starting text shows that an empty answer is really written and that the caller's old
    // text does not stay.
    std::string text = "before";
    icd->GetLastErrorText(text);
    EXPECT_EQ(text, c.expected);
  }
}

TEST_F(ToolInterface, NamesTextsAndOptionsNeverOpenTheSession) {
  device.ChipNameText = "PIC18F452";
  std::string name, tool, text;
  icd->GetChipName(name);
  icd->GetToolName(tool);
  icd->GetLastErrorText(text);
  EXPECT_EQ(name, "PIC18F452");
  EXPECT_EQ(tool, "MPLAB FAKE");
  device.Options.Add(Option("Port Type;L;USB,Serial;USB;How the tool is attached"));
  TDebugOptions options;
  icd->GetOptions(options);
  EXPECT_EQ(options.Count(), 1);
  icd->SetOptions(options);
  EXPECT_TRUE(icd->GetResults().empty());
  // No part name was given, so an open would have asked the box and recorded a Connect. Neither
  // happened: these operations work on an idle tool interface.
  EXPECT_EQ(device.Calls, (Calls{"GetOptions", "SetOptions"}));
  EXPECT_EQ(PromptStandIn::calls, 0);
}

TEST_F(ToolInterface, AnswersItsOwnInterfaceOnly) {
  void* out = nullptr;
  EXPECT_EQ(icd->QueryInterface(IIcd::IID, &out), kS_OK);
  // The expected pointer is cast to IIcd first, because an interface base may lie at another
  // address than the object. Casting the object straight to void could give a different address.
  EXPECT_EQ(out, static_cast<void*>(static_cast<IIcd*>(icd.get())));
  EXPECT_NE(Supports<IInterface>(icd->AsInterface()), nullptr);
  EXPECT_EQ(Supports<IDebugDevice>(icd->AsInterface()), nullptr);
  EXPECT_EQ(IIcd::IID.ToString(), "{FD60B4DA-05D0-4D92-9FE7-652697DF39DF}");
  // The answer -1 says that references are not counted. Interface pointers do not keep the object
  // alive; its owner, here the unique_ptr, decides when it goes.
  EXPECT_EQ(icd->_AddRef(), -1);
  EXPECT_EQ(icd->_Release(), -1);
}

TEST_F(ToolInterface, ReleasesItsDeviceOnceWhenFreed) {
  EXPECT_EQ(device.FreeCount, 0);
  icd.reset();
  EXPECT_EQ(device.FreeCount, 1);
}

// --- memory -----------------------------------------------------------------------------

TEST_F(ToolInterface, MemoryOperationsMapOntoTheDevicesKindsAndByteCounts) {
  // For each operation the address goes through AdjustAddress first, and the transfer follows in
  // bytes. Program memory is counted in words of two bytes, so 4 words become 8 bytes, while the
  // other memories pass their count unchanged. The device ID address is relative: 2 is adjusted as
  // it stands, and the region start 0x2006 is added afterwards, giving 0x2008.
  struct Case {
    const char* what;
    std::function<bool(TmpToolInterface&, uint8_t*)> op;
    Calls calls;
  };
  const Case cases[] = {
      {"RAM read", [](TmpToolInterface& t, uint8_t* b) { return t.ReadRam(0x20, 4, b); },
       {"AdjustAddress 0x20 kind 1", "ReadMemory 0x20 4 kind 1"}},
      {"program read, count in words", [](TmpToolInterface& t, uint8_t* b) { return t.ReadRom(0x100, 4, b); },
       {"AdjustAddress 0x100 kind 3", "ReadMemory 0x100 8 kind 3"}},
      {"EEPROM read", [](TmpToolInterface& t, uint8_t* b) { return t.ReadEeprom(0x10, 3, b); },
       {"AdjustAddress 0x10 kind 0", "ReadMemory 0x10 3 kind 0"}},
      {"device-ID read, relative to its region",
       [](TmpToolInterface& t, uint8_t* b) { return t.ReadDeviceIdMemory(2, 2, b); },
       {"AdjustAddress 0x2 kind 7", "ReadMemory 0x2008 2 kind 7"}},
      {"RAM write", [](TmpToolInterface& t, uint8_t* b) { return t.WriteRam(0x20, 4, b); },
       {"AdjustAddress 0x20 kind 1", "WriteMemory 0x20 4 kind 1"}},
      {"program write, count in words", [](TmpToolInterface& t, uint8_t* b) { return t.WriteRom(0x100, 4, b); },
       {"AdjustAddress 0x100 kind 3", "WriteMemory 0x100 8 kind 3"}},
      {"program modify as the write", [](TmpToolInterface& t, uint8_t* b) { return t.ModifyRom(0x100, 4, b); },
       {"AdjustAddress 0x100 kind 3", "WriteMemory 0x100 8 kind 3"}},
      {"EEPROM write", [](TmpToolInterface& t, uint8_t* b) { return t.WriteEeprom(0x10, 3, b); },
       {"AdjustAddress 0x10 kind 0", "WriteMemory 0x10 3 kind 0"}},
      {"EEPROM modify as the write", [](TmpToolInterface& t, uint8_t* b) { return t.ModifyEeprom(0x10, 3, b); },
       {"AdjustAddress 0x10 kind 0", "WriteMemory 0x10 3 kind 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFakeDevice dev;
    dev.DeviceIdStart = 0x2006;
    TmpToolInterface tool{TDeviceRef(&dev)};
    toolif_test::ApplyTarget(tool, "PIC16F877A");
    dev.Calls.clear();
    // Sixteen bytes hold the largest transfer in the table, the 8 bytes of a program read or
    // write. The ascending values let the write cases notice bytes that are missing or out of
    // order.
    uint8_t buffer[16] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(c.op(tool, buffer));
    Calls expected{"Connect PIC16F877A"};
    expected.insert(expected.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(dev.Calls, expected);
    // a write hands the device the IDE's bytes
    if (!dev.Written.empty()) {
      // The length is taken from what the device received; that it is the right length is already
      // checked by the byte count in the recorded call.
      const size_t n = dev.Written[0].size();
      EXPECT_EQ(dev.Written[0], std::vector<uint8_t>(buffer, buffer + n));
    }
  }
}

TEST_F(ToolInterface, AReadAnswersTheDeviceAndAWriteTheBytesDone) {
  Open();
  uint8_t buffer[8] = {};
  // The fake delivers 2 bytes for a read of 4. The read still succeeds or fails by the device's
  // answer alone.
  device.ReadBytes = {0xAB, 0xCD};
  device.Answers["ReadMemory"] = false;
  EXPECT_FALSE(icd->ReadRam(0, 4, buffer));
  EXPECT_EQ(buffer[0], 0xAB);  // what the tool left stays
  device.Answers["ReadMemory"] = true;
  EXPECT_TRUE(icd->ReadEeprom(0, 4, buffer));  // the bytes done of a read are not compared

  // A write is judged by comparing the bytes done with the bytes asked for, and the device's
  // answer is not used. Four program words ask for 8 bytes, so 4 done is a failure although it
  // equals the count passed in. With nothing asked, 0 of 0 is a success.
  const struct {
    const char* what;
    std::function<bool()> op;
    int64_t done;
    bool code;
    bool expected;
  } writes[] = {
      {"RAM, all done", [&] { return icd->WriteRam(0, 4, buffer); }, 4, true, true},
      {"RAM, 3 of 4 done", [&] { return icd->WriteRam(0, 4, buffer); }, 3, true, false},
      {"RAM, all done with a failing code", [&] { return icd->WriteRam(0, 4, buffer); }, 4, false, true},
      {"program, 8 of 8 bytes", [&] { return icd->ModifyRom(0, 4, buffer); }, 8, true, true},
      {"program, 4 of 8 bytes (the word count)", [&] { return icd->WriteRom(0, 4, buffer); }, 4, true, false},
      {"EEPROM, none done", [&] { return icd->WriteEeprom(0, 2, buffer); }, 0, true, false},
      {"EEPROM, nothing asked", [&] { return icd->ModifyEeprom(0, 0, buffer); }, 0, true, true},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.what);
    device.WriteDone = w.done;
    device.Answers["WriteMemory"] = w.code;
    EXPECT_EQ(w.op(), w.expected);
  }
}

TEST_F(ToolInterface, TheDeviceIdFallsBackOnTheTargetRecordWhenItsLowBitsAreAllOnes) {
  // The low 12 bits decide and the top four do not matter: 0x2FFF and 0xFFFF both end in 0xFFF and
  // give way to the record's 0x0E4A, while 0x0FFE has one low bit clear and is kept. Without a
  // record the fallback is 0.
  const struct {
    uint16_t delivered;
    bool withRecord;
    uint16_t expected;
  } cases[] = {{0x3FFF, true, 0x0E4A}, {0x0FFF, true, 0x0E4A}, {0xFFFF, true, 0x0E4A}, {0x2FFF, true, 0x0E4A},
               {0x3FFF, false, 0x0000}, {0x1234, true, 0x1234}, {0x0FFE, true, 0x0FFE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.delivered << (c.withRecord ? " with record" : ""));
    TFakeDevice dev;
    dev.DeviceIdStart = 0x2006;
    TmpToolInterface tool{TDeviceRef(&dev)};
    tool.SetPartNamePrompt(&PromptStandIn::Ask);
    if (c.withRecord) toolif_test::ApplyTarget(tool, chipfixtures::MakeRecord("PIC16F877A", 'C', {}, 0x0E4A));
    // The ID arrives low byte first: 0x1234 is delivered as 0x34, 0x12.
    dev.ReadBytes = {static_cast<uint8_t>(c.delivered), static_cast<uint8_t>(c.delivered >> 8)};
    uint16_t id = 0x5555;
    EXPECT_TRUE(tool.ReadDeviceId(id));
    EXPECT_EQ(id, c.expected);
    EXPECT_EQ(dev.CallsOf({"ReadMemory"}), Calls{"ReadMemory 0x2006 2 kind 7"});
  }

  // A failed read keeps what it left in the zeroed bytes; no fallback.
  Open();
  device.Answers["ReadMemory"] = false;
  // These bytes make 0x3FFF, which would lead to the fallback after a successful read. After a
  // failed one they must come back as they are.
  device.ReadBytes = {0xFF, 0x3F};
  uint16_t id = 0x5555;
  EXPECT_FALSE(icd->ReadDeviceId(id));
  EXPECT_EQ(id, 0x3FFF);
}

TEST_F(ToolInterface, TheDeviceIdBufferIsZeroedBeforeTheRead) {
  Open();
  uint8_t buffer[6];
  // The filling makes both limits of the zeroing visible. Of the 4 bytes asked for, the device
  // delivers one, so the other three must be 0, and the last two bytes of the buffer, past the
  // count, must still be 0xAA.
  std::memset(buffer, 0xAA, sizeof buffer);
  device.ReadBytes = {0x12};
  EXPECT_TRUE(icd->ReadDeviceIdMemory(0, 4, buffer));
  const uint8_t expected[6] = {0x12, 0, 0, 0, 0xAA, 0xAA};
  EXPECT_EQ(std::memcmp(buffer, expected, sizeof buffer), 0);
}

TEST_F(ToolInterface, TheStackIsAskedOfTheDevice) {
  Open();
  device.Answers["ReadStack"] = false;
  uint8_t buffer[4] = {};
  EXPECT_FALSE(icd->ReadStack(buffer, 7));
  EXPECT_EQ(device.Calls, Calls{"ReadStack 7"});
}

TEST_F(ToolInterface, BadBuffersAndCountsAreRefusedBeforeTheDeviceIsAsked) {
  Open();
  const struct {
    const char* what;
    std::function<void()> op;
  } cases[] = {
      {"RAM read without a buffer", [&] { icd->ReadRam(0, 4, nullptr); }},
      {"program write without a buffer", [&] { icd->WriteRom(0, 1, nullptr); }},
      {"device-ID read without a buffer", [&] { icd->ReadDeviceIdMemory(0, 2, nullptr); }},
      {"a program count past 32 bits of bytes", [&] {
         // 0x80000000 words are 0x100000000 bytes, one more than 32 bits can hold; cut to 32 bits
         // the count would be 0. The call is refused before it touches the buffer, so two bytes
         // are enough here.
         uint8_t b[2];
         icd->ReadRom(0, 0x80000000u, b);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(c.op(), EToolInterfaceError);
  }
  // Not even AdjustAddress was called: the arguments are checked before the first call to the
  // device.
  EXPECT_EQ(device.Calls, Calls{});
  // nothing to move needs no buffer
  EXPECT_TRUE(icd->ReadRam(0, 0, nullptr));
}

// --- programming ----------------------------------------------------------------------

TEST(ToolInterfaceResults, TheResultLineIsSevenTimesFFFFFFFFAndATab) {
  const std::string& line = TmpToolInterface::kResultLine;
  // Seven groups of 11 characters, the tab included, make 77. This is an ASSERT because the substr
  // calls below would throw on a line that is too short.
  ASSERT_EQ(line.size(), 77u);
  EXPECT_EQ(line.substr(0, 11), "FFFF FF FF\t");
  EXPECT_EQ(line.back(), '\t');
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(line.substr(11 * i, 11), "FFFF FF FF\t");
}

TEST_F(ToolInterface, ChecksLeaveTheResultLineAndEveryProgrammingOperationEmptiesIt) {
  Open();
  // A failed check leaves a list with this one line, and a check that passes leaves an empty list.
  // The second failed check replaces the line of the first.
  const Calls failed{TmpToolInterface::kResultLine};
  device.Answers["BlankCheck"] = false;
  EXPECT_FALSE(icd->BlankCheck());
  EXPECT_EQ(icd->GetResults(), failed);
  device.Answers["VerifyFile"] = false;
  EXPECT_FALSE(icd->VerifyFile("C:\\work\\a.hex"));
  EXPECT_EQ(icd->GetResults(), failed);  // one line, not two
  device.Answers.clear();
  EXPECT_TRUE(icd->VerifyFile("C:\\work\\a.hex"));
  EXPECT_TRUE(icd->GetResults().empty());

  // download and erase empty it whatever their outcome
  for (const char* op : {"LoadFile", "Erase"}) {
    SCOPED_TRACE(op);
    device.Answers["BlankCheck"] = false;
    // Each round starts with a failed blank check, because an empty result list proves something
    // only if there was a line to remove.
    icd->BlankCheck();
    ASSERT_EQ(icd->GetResults(), failed);
    device.Answers[op] = false;
    // The operation fails here on purpose. Download reaches the device as LoadFile; its second
    // argument, 99, does not appear in the recorded call below, while the third does.
    EXPECT_FALSE(std::string(op) == "Erase" ? icd->Erase() : icd->Download("C:\\work\\a.hex", 99, 1));
    EXPECT_TRUE(icd->GetResults().empty());
    device.Answers.clear();
  }
  // the upload and the firmware update leave it alone
  device.Answers["BlankCheck"] = false;
  icd->BlankCheck();
  EXPECT_TRUE(icd->UpdateFirmware("fw.bin", 0));
  EXPECT_EQ(icd->GetResults(), failed);
  EXPECT_EQ(device.CallsOf({"LoadFile", "VerifyFile", "UpdateFirmware"}),
            (Calls{"VerifyFile C:\\work\\a.hex", "VerifyFile C:\\work\\a.hex", "LoadFile C:\\work\\a.hex 1",
                   "UpdateFirmware fw.bin"}));
}

TEST_F(ToolInterface, WhenTheSessionCannotBeOpenedOnlyDownloadAndEraseHaveEmptiedTheResults) {
  ApplyTarget("PIC18F452");
  device.Answers["BlankCheck"] = false;
  EXPECT_FALSE(icd->BlankCheck());
  const struct {
    const char* what;
    std::function<void()> op;
    bool emptied;
  } cases[] = {
      {"blank check", [&] { icd->BlankCheck(); }, false},
      {"verification", [&] { icd->VerifyFile("a.hex"); }, false},
      {"download", [&] { icd->Download("a.hex", 0, 1); }, true},
      {"erase", [&] { icd->Erase(); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Dropping the session makes the blank check open a new one, which needs the Connect answer
    // set back to True after the previous round. It leaves the result line; then the session is
    // dropped again and the next open is made to fail for the operation under test.
    device.Session = false;
    device.Answers["BlankCheck"] = false;
    device.Answers["Connect"] = true;
    icd->BlankCheck();
    ASSERT_EQ(icd->GetResults().size(), 1u);
    device.Session = false;
    device.Answers["Connect"] = false;
    device.LastErrorText = "Tool not found";
    EXPECT_EQ(FailureOf(c.op), "unable to open device: Tool not found");
    // Download and erase empty the results before they try to open the session, so the line is
    // gone although nothing reached the target. The two checks set the results after the open, so
    // an earlier line survives their failure.
    EXPECT_EQ(icd->GetResults().empty(), c.emptied);
  }
}

TEST_F(ToolInterface, TheUploadWritesProgramEepromAndConfigurationThenTheEndOfFile) {
  const TChipRecord record = toolif_test::Pic16Record();
  // The hex output needs the chip record of the part, which this guard provides for the length of
  // the test. The same record is applied to the tool interface, and each of the three exports must
  // hand it to the device.
  toolif_test::ScopedHexOutput hexOutput(record);
  toolif_test::ApplyTarget(*icd, record);
  // Each region is its start address and its bytes. The configuration bytes start at 0x2007 and
  // the other two regions at 0.
  device.Regions[dmkProgram] = {0, {0x3F, 0x30, 0x8A, 0x00}};
  device.Regions[dmkEeprom] = {0, {0x12, 0x34}};
  device.Regions[dmkConfig] = {0x2007, {0x3A, 0x3F}};

  TMemoryOutputStream out;
  icd->UploadToHex(out);
  EXPECT_EQ(out.Text(), hexexample::kFamily0UploadHex);
  EXPECT_EQ(device.CallsOf({"Connect", "ExportToHex"}),
            (Calls{"Connect PIC16F877A", "ExportToHex kind 3", "ExportToHex kind 0", "ExportToHex kind 4"}));
  ASSERT_EQ(device.ExportRecords.size(), 3u);
  for (const auto& r : device.ExportRecords) EXPECT_TRUE(r.Bytes == record.Bytes);

  // Region reads that failed are still written, the same file to the end,
  // and then the upload fails, naming each memory and the tool's reason; a
  // tool that gives no reason ("Success") leaves the memories alone.
  device.Answers["ExportToHex"] = false;
  const struct {
    const char* toolText;
    const char* message;
  } failures[] = {
      {"The operation failed",
       "Could not read the program memory of the target: The operation failed. "
       "Could not read the EEPROM of the target: The operation failed. "
       "Could not read the configuration memory of the target: The operation failed."},
      {"Success",
       "Could not read the program memory of the target. Could not read the EEPROM of the target. "
       "Could not read the configuration memory of the target."},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.toolText);
    // "Success" is not a reason: it counts as no text, as in GetLastErrorText, and the message
    // then names the memory without a colon and a reason.
    device.LastErrorText = f.toolText;
    out.Clear();
    try {
      icd->UploadToHex(out);
      ADD_FAILURE() << "regions the tool could not read passed as the target's contents";
    } catch (const EToolInterfaceError& e) {
      EXPECT_EQ(e.Message(), f.message);
    }
    // The output is complete, with its end-of-file record, although the upload raised. A caller
    // therefore cannot tell from the file whether the regions were really read; the exception is
    // the sign of that.
    EXPECT_EQ(out.Text(), hexexample::kFamily0UploadHex);
  }
  // The exports answer True again, so the failure below can only come from the unknown part.
  device.Answers.erase("ExportToHex");

  // A part the database does not know fails at the first region, before anything is written.
  ApplyTarget("PIC99X");
  out.Clear();
  try {
    // This failure is an EHexOutputError and not the EToolInterfaceError of the failed reads, so
    // code that catches just the latter would let it through.
    icd->UploadToHex(out);
    ADD_FAILURE() << "the unknown part was written";
  } catch (const EHexOutputError& e) {
    EXPECT_EQ(e.Message(), kHexChipNotSupported);
  }
  EXPECT_EQ(out.Text(), "");
}

// --- GetIcd -----------------------------------------------------------------------------

struct MadeDevices {
  static int made;
  static int failing;  // this many creations raise first
  // The list owns the devices, so a fake outlives the tool interface that used it and its
  // FreeCount can be read afterwards. Through unique_ptr the devices keep their addresses when the
  // list grows. It is not emptied between tests; back() is the newest device.
  static std::vector<std::unique_ptr<TFakeDevice>> devices;
  static IDebugDevice* Create() {
    // Counted before the possible failure, so made is the number of attempts and not of devices.
    ++made;
    if (failing > 0) {
      --failing;
      throw Exception("The tool-API class could not be made");
    }
    devices.push_back(std::make_unique<TFakeDevice>());
    return devices.back().get();
  }
};
int MadeDevices::made = 0;
int MadeDevices::failing = 0;
std::vector<std::unique_ptr<TFakeDevice>> MadeDevices::devices;

TEST(GetIcd, MakesOneToolInterfaceOnFirstUseAndFreesItAtShutDown) {
  MadeDevices::made = 0;
  MadeDevices::failing = 0;
  // This only stores the creating function. The device and the tool interface are made by the
  // first GetIcd or IsIcdConnected, whichever comes first.
  tool_interface::InitializeToolInterface(&MadeDevices::Create);
  EXPECT_EQ(tool_interface::Instance(), nullptr);
  EXPECT_EQ(MadeDevices::made, 0);

  EXPECT_FALSE(IsIcdConnected());
  ASSERT_EQ(MadeDevices::made, 1);
  IIcd* first = GetIcd();
  EXPECT_EQ(GetIcd(), first);
  EXPECT_EQ(MadeDevices::made, 1);
  EXPECT_EQ(static_cast<IIcd*>(tool_interface::Instance()), first);
  // making it asked the device nothing but whether it has a session
  EXPECT_EQ(MadeDevices::devices.back()->Calls, Calls{});

  tool_interface::FinalizeToolInterface();
  EXPECT_EQ(tool_interface::Instance(), nullptr);
  EXPECT_EQ(MadeDevices::devices.back()->FreeCount, 1);
  tool_interface::FinalizeToolInterface();  // nothing left to free
  EXPECT_EQ(MadeDevices::devices.back()->FreeCount, 1);
}

TEST(GetIcd, WhenTheProcessEndsTheDeviceIsLeftAlone) {
  MadeDevices::failing = 0;
  tool_interface::InitializeToolInterface(&MadeDevices::Create);
  ASSERT_NE(GetIcd(), nullptr);
  TFakeDevice& device = *MadeDevices::devices.back();
  // Unlike FinalizeToolInterface, this forgets the instance without releasing the device: no
  // Disconnect is recorded and FreeCount stays 0. The fake itself is still owned by the list.
  tool_interface::AbandonToolInterface();
  EXPECT_EQ(tool_interface::Instance(), nullptr);
  EXPECT_EQ(device.FreeCount, 0);
  EXPECT_EQ(device.Calls, Calls{});
}

TEST(GetIcd, AFailedCreationIsTriedAgainByTheNextCall) {
  MadeDevices::made = 0;
  MadeDevices::failing = 1;
  tool_interface::InitializeToolInterface(&MadeDevices::Create);
  try {
    GetIcd();
    ADD_FAILURE() << "the failing creation made a tool interface";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "The tool-API class could not be made");
  }
  EXPECT_EQ(tool_interface::Instance(), nullptr);
  EXPECT_NE(GetIcd(), nullptr);
  // One attempt raised and one succeeded. The failure left no instance behind, so the next GetIcd
  // started the creation afresh.
  EXPECT_EQ(MadeDevices::made, 2);
  // The instance is shared by the whole program, so it is freed here to let the next test start
  // without one.
  tool_interface::FinalizeToolInterface();
}

TEST(GetIcd, WithoutADeviceClassNothingIsMade) {
  tool_interface::InitializeToolInterface(nullptr);
  // With no creating function both entry points raise, even the plain question whether a session
  // exists, because that question needs the tool interface to be made first.
  EXPECT_THROW(GetIcd(), EToolInterfaceError);
  EXPECT_THROW(IsIcdConnected(), EToolInterfaceError);
  EXPECT_EQ(tool_interface::Instance(), nullptr);
}

}  // namespace
