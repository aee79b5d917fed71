// The debug device's session against the simulated vendor DLL, in each tool's
// device class: connecting (the part name as the tool gets it, the flags, the
// halt callback, the order of a reconnect, the auto-download write),
// disconnecting, reset's reconnect, breakpoints, the last error, the options,
// a fresh device's state, and what releasing a device does.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Files.h"
#include "platform/Timing.h"
#include "support/AppDataFolder.h"
#include "tests/device/DeviceTestSupport.h"
#include "tooldriver/ToolApiClasses.h"

namespace {

using namespace devicetest;
using namespace std::string_literals;

class DeviceSessionTest : public ToolTest {};

// The bytes the tool received for the part name: the name and at least one NUL.
void ExpectProcessorText(const toolsim::JournalEntry& call, const std::string& name) {
  ASSERT_GE(call.text.size(), name.size() + 1);
  EXPECT_EQ(call.text.substr(0, name.size() + 1), name + '\0');
}

TEST_P(DeviceSessionTest, ThePartNameReachesTheToolWithItsFirstUpperCaseDsLowered) {
  struct Case {
    std::string given;
    std::string toTool;
    std::string chipName;  // GetChipName afterwards
    bool known;            // a part the simulated tool knows
  };
  const std::string longName(300, 'A');
  const Case cases[] = {
      {"DSPIC30F4011", "dsPIC30F4011", "DSPIC30F4011", true},
      {"dsPIC30F4011", "dsPIC30F4011", "dsPIC30F4011", true},
      {"PIC18F452", "PIC18F452", "PIC18F452", true},
      {"DSPIC30DS", "dsPIC30DS", "DSPIC30DS", false},        // only the first "DS"
      {"xDsDSyDS", "xDsdsyDS", "xDsDSyDS", false},           // upper case only
      {longName, std::string(254, 'A'), std::string(254, 'A'), false},  // cut to 254
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given.substr(0, 20));
    device().Disconnect();
    sim().JournalClear();
    EXPECT_EQ(device().Connect(c.given), c.known) << errorText();
    const auto init = sim().JournalOf("DBTInitialize");
    ASSERT_EQ(init.size(), 1u);
    ExpectProcessorText(init[0], c.toTool);
    EXPECT_EQ(init[0].TextString(), c.toTool);
    // Flags 0, argument 0, a place for the handle.
    ASSERT_EQ(init[0].args.size(), 4u);
    EXPECT_EQ(init[0].args[1], 0u);
    EXPECT_EQ(init[0].args[2], 0u);
    EXPECT_NE(init[0].args[3], 0u);
    std::string chip;
    device().GetChipName(chip);
    EXPECT_EQ(chip, c.chipName);
    EXPECT_EQ(device().IsConnected(), c.known);
    if (c.known) {
      // The handle that the tool wrote back is the device's and registers the callback.
      ASSERT_EQ(init[0].outs.size(), 1u);
      EXPECT_EQ(Fields::ToolHandleOf(device()), init[0].outs[0]);
      EXPECT_EQ(sim().SessionHandle(), init[0].outs[0]);
      EXPECT_EQ(ArgsOf(sim(), "DBTSetOnHaltCallback"),
                (std::vector<std::vector<uint32_t>>{{init[0].outs[0], Address(reinterpret_cast<void*>(&HaltCallback))}}));
      EXPECT_EQ(lastError(), 0);
    } else {
      EXPECT_EQ(Fields::ToolHandleOf(device()), 0u);
      EXPECT_EQ(lastError(), C(0x82000006));
      EXPECT_EQ(errorText(), "Initialization of the device database for the requested device failed");
      EXPECT_TRUE(sim().JournalOf("DBTSetOnHaltCallback").empty());
    }
  }
}

TEST_P(DeviceSessionTest, AReconnectEndsTheOpenSessionBeforeTheSettingsAndTheNewSession) {
  const HTOOL first = ConnectTo("PIC18F452");
  int journalAtWrite = -1;
  Settings().onAutoDownload = [&] { journalAtWrite = sim().JournalCount(); };
  ASSERT_TRUE(device().Connect("dsPIC30F4011"));
  const HTOOL second = sim().SessionHandle();
  ASSERT_NE(second, first);
  const auto journal = sim().Journal();
  ASSERT_EQ(CallNames(sim()),
            (std::vector<std::string>{"DBTSetOnHaltCallback", "DBTUninitialize", "DBTInitialize", "DBTSetOnHaltCallback"}));
  EXPECT_EQ(journal[0].args, (std::vector<uint32_t>{first, 0}));
  EXPECT_EQ(journal[1].args, (std::vector<uint32_t>{first}));
  EXPECT_EQ(journal[2].TextString(), "dsPIC30F4011");
  EXPECT_EQ(journal[3].args.at(0), second);
  // The auto-download write comes after the old session ended, before the new one.
  EXPECT_EQ(journalAtWrite, 2);
  // The settings object is made with the part name of the session before.
  ASSERT_EQ(Settings().createdWith.size(), 2u);
  EXPECT_EQ(Settings().createdWith[1], std::make_pair("PIC18F452"s, std::string(tool().toolName)));
}

TEST_P(DeviceSessionTest, EveryConnectWritesAutoDownloadAndFreesTheSettingsObjectAlsoWhenTheWriteRaises) {
  ASSERT_TRUE(device().Connect("PIC18F452"));
  EXPECT_EQ(Settings().calls, (std::vector<std::string>{"SetAutoDownload(1)"}));
  EXPECT_EQ(Settings().made, 1);
  EXPECT_EQ(Settings().freed, 1);

  // A refused write passes out of Connect: the open session has been ended,
  // no new one is started, the object is freed.
  sim().JournalClear();
  Settings().raiseOnWrite = true;
  EXPECT_THROW(device().Connect("PIC18F452"), Exception);
  EXPECT_EQ(Settings().made, 2);
  EXPECT_EQ(Settings().freed, 2);
  EXPECT_FALSE(device().IsConnected());
  EXPECT_EQ(CallNames(sim()), (std::vector<std::string>{"DBTSetOnHaltCallback", "DBTUninitialize"}));

  // A settings object without the interface: nothing written, the session starts.
  Settings().raiseOnWrite = false;
  Settings().offerInterface = false;
  Settings().calls.clear();
  EXPECT_TRUE(device().Connect("PIC18F452"));
  EXPECT_TRUE(Settings().calls.empty());
  EXPECT_EQ(Settings().freed, 3);
}

TEST_P(DeviceSessionTest, AFailedInitializeLeavesNoSessionAndAFailedRegistrationLeavesItOpen) {
  ASSERT_TRUE(sim().SetNextResult("DBTInitialize", C(0x82000012)));
  EXPECT_FALSE(device().Connect("PIC18F452"));
  EXPECT_FALSE(device().IsConnected());
  EXPECT_EQ(errorText(), "Connecting to the ICD puck failed");
  EXPECT_TRUE(sim().JournalOf("DBTSetOnHaltCallback").empty());

  ASSERT_TRUE(sim().SetNextResult("DBTSetOnHaltCallback", -5));
  EXPECT_FALSE(device().Connect("PIC18F452"));
  EXPECT_TRUE(device().IsConnected());
  EXPECT_EQ(Fields::ToolHandleOf(device()), sim().SessionHandle());
  EXPECT_EQ(lastError(), -5);
  EXPECT_EQ(errorText(), "Error Code: FFFFFFFB");
}

TEST_P(DeviceSessionTest, DisconnectEndsTheSessionOrLeavesTheLastErrorAlone) {
  // Without a session: True, no call, the last error unchanged.
  device().SetLastError(-77);
  EXPECT_TRUE(device().Disconnect());
  EXPECT_EQ(lastError(), -77);
  EXPECT_EQ(sim().JournalCount(), 0);

  // With one: callback removed (also in programmer mode, where none was
  // registered), session ended, last error 0, even when the removal is refused.
  for (const bool programmer : {false, true}) {
  for (const int32_t removal : {0, -6}) {
    SCOPED_TRACE(std::to_string(removal) + (programmer ? " programmer mode" : " debugger mode"));
    device().SetProgrammerMode(programmer);
    const HTOOL h = ConnectTo("PIC16F877A");
    ASSERT_EQ(sim().HasHaltCallback(), !programmer);
    if (removal) {
      ASSERT_TRUE(sim().SetNextResult("DBTSetOnHaltCallback", removal));
    }
    device().SetLastError(-77);
    EXPECT_TRUE(device().Disconnect());
    EXPECT_EQ(ArgsOf(sim(), "DBTSetOnHaltCallback"), (std::vector<std::vector<uint32_t>>{{h, 0}}));
    EXPECT_EQ(ArgsOf(sim(), "DBTUninitialize"), (std::vector<std::vector<uint32_t>>{{h}}));
    EXPECT_EQ(lastError(), 0);
    EXPECT_FALSE(device().IsConnected());
    EXPECT_EQ(sim().SessionHandle(), 0u);
  }
  }
}

TEST_P(DeviceSessionTest, ResetReconnectsWithTheStoredPartNameFirstWhenThereIsNoSession) {
  // With a session: only DBTReset(handle, 1).
  HTOOL h = ConnectTo("DSPIC30F4011");
  EXPECT_TRUE(device().Reset());
  EXPECT_EQ(CallNames(sim()), (std::vector<std::string>{"DBTReset"}));
  EXPECT_EQ(ArgsOf(sim(), "DBTReset"), (std::vector<std::vector<uint32_t>>{{h, 1}}));

  // Without: the same name reaches the tool again, then the reset.
  device().Disconnect();
  sim().JournalClear();
  EXPECT_TRUE(device().Reset());
  h = sim().SessionHandle();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(CallNames(sim()), (std::vector<std::string>{"DBTInitialize", "DBTSetOnHaltCallback", "DBTReset"}));
  ExpectProcessorText(sim().JournalOf("DBTInitialize").at(0), "dsPIC30F4011");
  EXPECT_EQ(ArgsOf(sim(), "DBTReset"), (std::vector<std::vector<uint32_t>>{{h, 1}}));
  std::string chip;
  device().GetChipName(chip);
  EXPECT_EQ(chip, "DSPIC30F4011");

  // A reconnect that fails is not reported by itself: the reset's answer decides.
  device().Disconnect();
  sim().JournalClear();
  ASSERT_TRUE(sim().SetNextResult("DBTInitialize", C(0x82000007)));
  EXPECT_FALSE(device().Reset());
  EXPECT_EQ(ArgsOf(sim(), "DBTReset"), (std::vector<std::vector<uint32_t>>{{0, 1}}));
  EXPECT_EQ(errorText(), "The HTOOL is invalid");
}

TEST_P(DeviceSessionTest, BreakpointsAreListedAsTheToolAcceptsThem) {
  const HTOOL h = ConnectTo("PIC18F452");
  auto& list = Fields::BreakpointsOf(device());

  // Duplicates are listed; one clear removes one of them.
  EXPECT_TRUE(device().SetBreakpoint(0x40));
  EXPECT_TRUE(device().SetBreakpoint(0x40));
  EXPECT_EQ(list, (TbreakPointList{0x40, 0x40}));
  EXPECT_TRUE(device().ClearBreakpoint(0x40));
  EXPECT_EQ(list, (TbreakPointList{0x40}));
  // An address that is not listed still goes to the tool.
  EXPECT_TRUE(device().ClearBreakpoint(0x80));
  EXPECT_EQ(list, (TbreakPointList{0x40}));
  EXPECT_EQ(ArgsOf(sim(), "DBTSetBreakpoint"), (std::vector<std::vector<uint32_t>>{{h, 0x40}, {h, 0x40}}));
  EXPECT_EQ(ArgsOf(sim(), "DBTClearBreakpoint"), (std::vector<std::vector<uint32_t>>{{h, 0x40}, {h, 0x80}}));

  // A refused set is not listed.
  sim().SetBreakpointLimit(1);
  EXPECT_FALSE(device().SetBreakpoint(0x100));
  EXPECT_EQ(errorText(), "There are no breakpoints available");
  EXPECT_EQ(list, (TbreakPointList{0x40}));
  sim().SetBreakpointLimit(0);

  // Clearing all: each listed address (0xFFFFFFFF too) as a single address;
  // one the tool refuses stays listed and the answer is False.
  ASSERT_TRUE(device().SetBreakpoint(0x10));
  ASSERT_TRUE(device().SetBreakpoint(0xFFFFFFFF));
  ASSERT_TRUE(device().SetBreakpoint(0x30));
  sim().JournalClear();
  ASSERT_TRUE(sim().SetNextPass("DBTClearBreakpoint"));
  ASSERT_TRUE(sim().SetNextResult("DBTClearBreakpoint", -9));
  EXPECT_FALSE(device().ClearBreakpoint(0xFFFFFFFF));
  EXPECT_EQ(list, (TbreakPointList{0x10}));
  EXPECT_EQ(ArgsOf(sim(), "DBTClearBreakpoint"),
            (std::vector<std::vector<uint32_t>>{{h, 0x40}, {h, 0x10}, {h, 0xFFFFFFFF}, {h, 0x30}}));
  EXPECT_EQ(sim().BreakpointCount(0x10), 1);
  EXPECT_EQ(sim().BreakpointCount(0xFFFFFFFF), 1);  // every address: only 0x10 is left
  sim().JournalClear();
  EXPECT_TRUE(device().ClearBreakpoint(0xFFFFFFFF));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(ArgsOf(sim(), "DBTClearBreakpoint"), (std::vector<std::vector<uint32_t>>{{h, 0x10}}));

  // An empty list: True without a call, the last error unchanged.
  sim().JournalClear();
  device().SetLastError(-77);
  EXPECT_TRUE(device().ClearBreakpoint(0xFFFFFFFF));
  EXPECT_EQ(sim().JournalCount(), 0);
  EXPECT_EQ(lastError(), -77);

  // The list outlives the session.
  ASSERT_TRUE(device().SetBreakpoint(0x44));
  device().Disconnect();
  ConnectTo("PIC18F452");
  EXPECT_EQ(list, (TbreakPointList{0x44}));
}

TEST_P(DeviceSessionTest, TheLastErrorTextComesTrimmedFromTheToolsTable) {
  struct Case {
    TToolResult code;
    std::string text;
  };
  const Case cases[] = {
      {0, "Success"},
      {HaltBreakpoint, "The halt was caused by a breakpoint being executed"},
      {C(0x83000003), "The target-specific engine component is older than the minimum version supported by the "
                      "MPLAB database."},  // its trailing blank is dropped
      {-1, "The ICD does not support this command."},
      {-2, "The MPLAB API for this device failed to load"},
      {-3, "Error Code: FFFFFFFD"},
  };
  for (const Case& c : cases) {
    device().SetLastError(c.code);
    EXPECT_EQ(errorText(), c.text);
  }
  // CheckOk stores the code and counts the halt codes as success.
  EXPECT_TRUE(device().CheckOk(HaltWatchdog));
  EXPECT_EQ(lastError(), HaltWatchdog);
  EXPECT_FALSE(device().CheckOk(-1));
  EXPECT_EQ(lastError(), -1);
  EXPECT_TRUE(device().CheckOk(0));

  std::string name;
  device().GetToolName(name);
  EXPECT_EQ(name, tool().displayName);
}

TEST_P(DeviceSessionTest, OptionsGoThroughTheSettingsClassWithThePartNameWithoutItsNuls) {
  ConnectTo("PIC18F452");
  // A reconnect through Reset stores the name with a second NUL.
  device().Disconnect();
  ASSERT_TRUE(device().Reset());
  EXPECT_EQ(Fields::ChipNameOf(device()), "PIC18F452\0\0"s);
  Settings().Clear();
  Settings().comPort = 3;

  TDebugOptions options;
  device().GetOptions(options);
  ASSERT_EQ(options.Count(), 3);
  EXPECT_EQ(options.Get(0).Name, "Processor");
  EXPECT_EQ(options.GetValue(0), "PIC18F452");
  EXPECT_TRUE(options.Get(0).ReadOnly());
  EXPECT_EQ(options.GetValue(1), "Serial");
  EXPECT_EQ(options.GetValue(2), "3");
  EXPECT_EQ(Settings().createdWith,
            (std::vector<std::pair<std::string, std::string>>{{"PIC18F452", tool().toolName}}));
  EXPECT_EQ(Settings().freed, 1);

  options.SetValue(1, "USB");
  Settings().calls.clear();
  device().SetOptions(options);
  EXPECT_EQ(Settings().calls, (std::vector<std::string>{"SetComPort(0)", "SetUseICDPower(0)"}));
  EXPECT_EQ(Settings().made, 2);
  EXPECT_EQ(Settings().freed, 2);
}

TEST_P(DeviceSessionTest, HaltWithoutASessionOrInProgrammerModeCallsNothing) {
  // Without a session: False, no call, last error and halt code unchanged.
  device().SetLastError(-77);
  const TToolResult before = Fields::HaltCodeOf(device());
  EXPECT_FALSE(device().Halt());
  EXPECT_EQ(lastError(), -77);
  EXPECT_EQ(Fields::HaltCodeOf(device()), before);
  EXPECT_EQ(sim().JournalCount(), 0);

  // Programmer mode with a session: the exception, the halt code preset, no DBTHalt.
  ConnectTo("PIC18F452");
  device().SetProgrammerMode(true);
  EXPECT_TRUE(device().GetProgrammerMode());
  try {
    device().Halt();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Can not halt target unless the ICD is using a debugger.");
  }
  EXPECT_EQ(Fields::HaltCodeOf(device()), HaltByDBTHalt);
  // Run in programmer mode: True without a call.
  device().SetLastError(-77);
  EXPECT_TRUE(device().Run());
  EXPECT_EQ(lastError(), -77);
  EXPECT_EQ(sim().JournalCount(), 0);
  EXPECT_FALSE(sim().IsRunning());
}

// The device keeps the handler and never uses it: one at an address where
// nothing is mapped lasts through a session, a run, a download and the
// session's end, where any use would fault.
TEST_P(DeviceSessionTest, TheCallbackHandlerIsKeptOnly) {
  auto* handler = reinterpret_cast<TCallbackHandler*>(0x1234);
  device().SetCallbackHandler(handler);
  ConnectTo("PIC18F452");
  sim().SetRunTimeMs(20);
  THaltReason reason = hrOther;
  EXPECT_TRUE(device().RunAndWait(reason));
  EXPECT_FALSE(device().LoadFile("Z:\\no\\such.hex", 0));
  EXPECT_TRUE(device().Disconnect());
  EXPECT_EQ(Fields::CallbackHandlerOf(device()), handler);
  device().SetCallbackHandler(nullptr);
  EXPECT_EQ(Fields::CallbackHandlerOf(device()), nullptr);
  EXPECT_EQ(Fields::ToolNameOf(device()), tool().toolName);
}

// A new device: its first state, the sticky programmer flag, a run in
// programmer mode that is refused before the target runs, and its release.
TEST_P(DeviceSessionTest, ANewDeviceThroughItsProgrammerModeSessionsToItsRelease) {
  const int listed = TgenericMpDevice::DeviceListCount();
  DevicePtr fresh = NewTestDevice(tool());
  TgenericMpDevice& d = *fresh;
  EXPECT_EQ(TgenericMpDevice::DeviceListCount(), listed + 1);
  EXPECT_FALSE(d.IsConnected());
  EXPECT_FALSE(d.GetProgrammerMode());
  std::string chip = "x";
  d.GetChipName(chip);
  EXPECT_EQ(chip, "");
  TDebugOptions options;
  d.GetOptions(options);
  ASSERT_EQ(options.Count(), 3);
  EXPECT_EQ(options.GetValue(0), "");
  EXPECT_EQ(Fields::InitFlagsOf(d), 0u);
  EXPECT_TRUE(d.Disconnect());
  EXPECT_EQ(Fields::LastErrorOf(d), 0);

  // A programmer-mode session: flag 4, no callback.
  d.SetProgrammerMode(true);
  ASSERT_TRUE(d.Connect("PIC16F877A"));
  EXPECT_EQ(sim().SessionFlags(), 4u);
  EXPECT_FALSE(sim().HasHaltCallback());
  EXPECT_TRUE(sim().JournalOf("DBTSetOnHaltCallback").empty());

  // RunAndWait: no halt could ever be reported, so the target is not run and
  // the answer comes at once. The quit message (which would end a wait) is
  // still there afterwards: nothing waited.
  PostQuitMessage(5);
  THaltReason reason = hrWatchdog;
  EXPECT_FALSE(d.RunAndWait(reason));
  EXPECT_EQ(reason, hrOther);
  EXPECT_EQ(Fields::LastErrorOf(d), RunNeedsDebugger);
  EXPECT_FALSE(sim().IsRunning());
  EXPECT_TRUE(sim().JournalOf("DBTRun").empty());
  EXPECT_EQ(TakeQuitMessage(), 5);

  // Back in debugger mode the flag stays and the callback is registered.
  d.SetProgrammerMode(false);
  sim().JournalClear();
  ASSERT_TRUE(d.Connect("PIC16F877A"));
  EXPECT_EQ(sim().JournalOf("DBTInitialize").at(0).args.at(1), 4u);
  EXPECT_EQ(sim().SessionFlags(), 4u);
  EXPECT_TRUE(sim().HasHaltCallback());

  // Release: out of the list, the session ended, one second of waiting;
  // the tool-API object (and the vendor DLL) stays.
  // A quit message that waits meanwhile is still there for the host afterwards.
  const HTOOL h = sim().SessionHandle();
  sim().JournalClear();
  PostQuitMessage(9);
  const uint32_t start = platform::TickCount();
  fresh.reset();
  const uint32_t waited = platform::TickCount() - start;
  EXPECT_GE(waited, 950u);
  EXPECT_EQ(TakeQuitMessage(), 9);
  EXPECT_EQ(TgenericMpDevice::DeviceListCount(), listed);
  EXPECT_EQ(CallNames(sim()), (std::vector<std::string>{"DBTSetOnHaltCallback", "DBTUninitialize"}));
  EXPECT_EQ(ArgsOf(sim(), "DBTSetOnHaltCallback"), (std::vector<std::vector<uint32_t>>{{h, 0}}));
  EXPECT_EQ(sim().SessionHandle(), 0u);
  // The tool-API object outlives the device. This program keeps the vendor
  // DLL loaded itself, so only the ICD 2's object shows it: its destructor
  // would have cleared the instance.
  if (IsIcd2(tool())) {
    EXPECT_NE(ICD2ApiInstance(), nullptr);
  }
}

// The second of waiting in the release goes on delivering the thread's
// messages after a quit message (the messages posted behind it, and those
// that come meanwhile); the quit message is there again afterwards.
TEST_P(DeviceSessionTest, TheReleaseDeliversTheMessagesBehindAQuit) {
  DevicePtr fresh = NewTestDevice(tool());
  MessageWindow window;
  std::vector<WPARAM> seen;
  window.handler = [&](WPARAM w) { seen.push_back(w); };
  ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, 7, 0));
  ASSERT_TRUE(window.Post(1));
  std::thread later([&] {
    Sleep(300);
    window.Post(2);
  });
  fresh.reset();
  later.join();
  EXPECT_EQ(seen, (std::vector<WPARAM>{1, 2}));
  EXPECT_EQ(TakeQuitMessage(), 7);
  EXPECT_EQ(TakeQuitMessage(), -1);
}

// The deliverables' own device classes, with the real tool settings file in
// its application-data form: a session start leaves "AutoDownload" = 1 in the
// tool's own file.
TEST_P(DeviceSessionTest, TheDeliverablesDeviceClassWritesAutoDownloadIntoTheToolsFile) {
  const std::string folder = GetAppDataFolder() + "\\microchip\\";
  const bool hadFolder = platform::DirectoryExists(folder);
  ASSERT_TRUE(platform::ForceDirectories(folder));
  std::string fileName = tool().toolName;
  fileName.erase(std::remove(fileName.begin(), fileName.end(), '-'), fileName.end());
  const std::string toolFile = folder + fileName + ".ini";
  platform::DeleteFileAt(toolFile);

  device().Disconnect();  // one session at a time in the simulated tool
  {
    DevicePtr real(static_cast<TgenericMpDevice*>(tool().deviceClass()));
    ASSERT_TRUE(real->Connect("PIC18F452"));
    char value[16] = {};
    GetPrivateProfileStringA((std::string("MPLAB-") + tool().toolName).c_str(), "AutoDownload", "", value,
                             sizeof value, toolFile.c_str());
    EXPECT_STREQ(value, "1") << toolFile;
    std::string name;
    real->GetToolName(name);
    EXPECT_EQ(name, tool().displayName);
  }
  EXPECT_EQ(sim().SessionHandle(), 0u);
  if (!hadFolder) {
    platform::DeleteFileAt(toolFile);
    platform::DeleteFileAt(folder + "zylSettings.ini");
    RemoveDirectoryA(folder.c_str());
  }
}

TEST_P(DeviceSessionTest, TheHaltCallbackMarksOnlyTheDeviceOfItsHandle) {
  const HTOOL h = ConnectTo("PIC18F452");
  Fields::HaltedFlagOf(device()).store(false);
  // A handle that no device has: nothing changes.
  EXPECT_EQ(HaltCallback(h + 0x100, HaltWatchdog), 0);
  EXPECT_FALSE(Fields::HaltedOf(device()));
  // Its own handle with code 0: halted, the code kept.
  const TToolResult code = Fields::HaltCodeOf(device());
  EXPECT_EQ(HaltCallback(h, 0), 0);
  EXPECT_TRUE(Fields::HaltedOf(device()));
  EXPECT_EQ(Fields::HaltCodeOf(device()), code);
  EXPECT_EQ(HaltCallback(h, HaltWatchdog), 0);
  EXPECT_EQ(Fields::HaltCodeOf(device()), HaltWatchdog);
}

// A device class that fills and stores the port options its own way: the
// option operations reach the settings object through the device's virtual
// operations, not around them.
class TOwnPortOptionsDevice : public TTestDevice<Ticd2Device> {
 public:
  std::vector<std::string> calls;
  void FillPortOptions(IInterface* Settings, TDebugOptions& Options) override {
    calls.push_back(Settings ? "fill" : "fill without settings");
    Options.SetValue(2, "42");
  }
  void StorePortOptions(IInterface* Settings, const TDebugOptions& Options) override {
    calls.push_back(std::string(Settings ? "store " : "store without settings ") + Options.GetValue(2));
  }
};

TEST(DeviceOptionsOverride, GetAndSetOptionsGoThroughTheDevicesOwnFillAndStore) {
  auto own = std::make_unique<TOwnPortOptionsDevice>();
  TOwnPortOptionsDevice& d = *own;
  DevicePtr device(own.release());
  Settings().Clear();
  TDebugOptions options;
  d.GetOptions(options);
  ASSERT_EQ(options.Count(), 3);
  EXPECT_EQ(options.GetValue(2), "42");
  d.SetOptions(options);
  EXPECT_EQ(d.calls, (std::vector<std::string>{"fill", "store 42"}));
  // The base's own reading and writing of the file did not run.
  EXPECT_TRUE(Settings().calls.empty());
  EXPECT_EQ(Settings().made, 2);
  EXPECT_EQ(Settings().freed, 2);
}

INSTANTIATE_TEST_SUITE_P(Tools, DeviceSessionTest, ::testing::ValuesIn(Tools()), ToolCaseName);

}  // namespace
