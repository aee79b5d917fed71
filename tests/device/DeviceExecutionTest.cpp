// The debug device's execution against the simulated vendor DLL, in each
// tool's device class, with the halt reported from the simulator's own thread
// and, in the same tests, from inside DBTRun, DBTHalt and DBTStep on the
// calling thread: the halt reasons, the constants every call passes, a run
// the tool refuses, a run on a session that cannot report a halt, a step's
// report, message handlers running inside the wait (DBG_STOP's halt among
// them), a stop that the tool accepts without a report, a session that ends
// inside the wait, and the quit message.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/Timing.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/host/QuitWatchdog.h"

namespace {

using namespace devicetest;

// A tool and where the simulated tool reports its halts from.
struct ExecCase {
  ToolCase tool;
  uint32_t syncModes;  // SimSetSynchronousHalts
  const char* modeName;
};
// Found by the fixture through the case's namespace.
const ToolCase& ToolOf(const ExecCase& c) { return c.tool; }

void PrintTo(const ExecCase& c, std::ostream* os) { *os << c.tool.name << "_" << c.modeName; }

std::vector<ExecCase> Cases(const std::vector<std::pair<uint32_t, const char*>>& modes) {
  std::vector<ExecCase> all;
  for (const ToolCase& t : Tools())
    for (const auto& m : modes) all.push_back({t, m.first, m.second});
  return all;
}
std::string CaseName(const ::testing::TestParamInfo<ExecCase>& info) {
  return std::string(info.param.tool.name) + "_" + info.param.modeName;
}

constexpr uint32_t kInsideEveryCall = SIM_SYNC_RUN | SIM_SYNC_HALT | SIM_SYNC_STEP;

class ExecFixture : public DeviceFixture<ExecCase> {
 protected:
  void SetUp() override {
    DeviceFixture<ExecCase>::SetUp();
    sim().SetSynchronousHalts(GetParam().syncModes);
  }
  bool ReportsOn(uint32_t mode) const { return (GetParam().syncModes & mode) != 0; }
  // The thread that the halt of a run is reported on.
  DWORD ReportThread(uint32_t mode) const { return ReportsOn(mode) ? GetCurrentThreadId() : sim().CoreThreadId(); }
};

// ---------------------------------------------------------------------------
// In both report modes

class DeviceExecutionTest : public ExecFixture {};

TEST_P(DeviceExecutionTest, TheHaltReasonFollowsTheReportedCode) {
  struct Case {
    bool forced;
    int32_t code;  // forced code of the halt report
    THaltReason reason;
  };
  const Case cases[] = {
      {false, HaltBreakpoint, hrBreakpoint},  // the tool's own breakpoint report
      {true, 0, hrBreakpoint},                // 0 keeps the preset code
      {true, HaltInstruction, hrOther},
      {true, HaltByDBTHalt, hrHaltCalled},
      {true, HaltBreakpoint, hrBreakpoint},
      {true, HaltWatchdog, hrWatchdog},
      {true, 0x12345, hrOther},
      {true, -5, hrOther},
  };
  const HTOOL h = ConnectTo("PIC18F452");
  ASSERT_TRUE(device().SetBreakpoint(0x100));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_TRUE(sim().WaitIdle());
    sim().JournalClear();
    if (c.forced) sim().SetNextHaltCode(c.code);
    THaltReason reason = static_cast<THaltReason>(0x55);
    ASSERT_TRUE(device().RunAndWait(reason)) << errorText();
    EXPECT_EQ(reason, c.reason);
    ASSERT_TRUE(sim().WaitIdle());
    EXPECT_EQ(ArgsOf(sim(), "DBTRun"), (std::vector<std::vector<uint32_t>>{{h, 1}}));
    const auto reports = sim().JournalOf("HaltCallback");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].args, (std::vector<uint32_t>{h, static_cast<uint32_t>(c.code)}));
    EXPECT_EQ(reports[0].threadId, ReportThread(SIM_SYNC_RUN));
    EXPECT_EQ(reports[0].result, 0);
    uint32_t pc = 0;
    ASSERT_TRUE(device().GetPC(pc));
    EXPECT_EQ(pc, 0x100u);
    EXPECT_EQ(ArgsOf(sim(), "DBTGetPC"), (std::vector<std::vector<uint32_t>>{{h, Address(&pc)}}));
  }
}

TEST_P(DeviceExecutionTest, ARunThatTheToolRefusesAnswersAtOnceWithoutAReason) {
  const HTOOL h = ConnectTo("PIC16F877A");
  ASSERT_TRUE(sim().SetNextResult("DBTRun", -8));
  THaltReason reason = static_cast<THaltReason>(0x55);
  EXPECT_FALSE(device().RunAndWait(reason));
  EXPECT_EQ(reason, static_cast<THaltReason>(0x55));
  EXPECT_EQ(lastError(), -8);
  EXPECT_EQ(ArgsOf(sim(), "DBTRun"), (std::vector<std::vector<uint32_t>>{{h, 1}}));
  EXPECT_TRUE(sim().JournalOf("HaltCallback").empty());
  EXPECT_FALSE(sim().IsRunning());
}

// A session that can never report a halt: the run is refused before the
// target runs, with the device's own text, which the program-counter read
// after the run keeps (the tool interface reads it after every run).
TEST_P(DeviceExecutionTest, ARunThatNoHaltCanEndIsRefusedBeforeTheTargetRuns) {
  struct Case {
    const char* what;
    std::function<void(TgenericMpDevice&, const toolsim::SimControl&)> arrange;
    TToolResult code;
    const char* text;
  };
  const Case cases[] = {
      {"the tool refused the halt callback",
       [](TgenericMpDevice& d, const toolsim::SimControl& sim) {
         ASSERT_TRUE(sim.SetNextResult("DBTSetOnHaltCallback", C(0x82000001)));
         EXPECT_FALSE(d.Connect("PIC16F877A"));
         EXPECT_TRUE(d.IsConnected()) << "the session stays open";
       },
       RunWithoutHaltCallback, "Can not run target to a halt: the tool did not accept the halt callback of this session."},
      {"a programmer's session",
       [](TgenericMpDevice& d, const toolsim::SimControl&) {
         d.SetProgrammerMode(true);
         EXPECT_TRUE(d.Connect("PIC16F877A"));
       },
       RunNeedsDebugger, "Can not run target to a halt unless the ICD is using a debugger."},
      {"programmer mode set on a debugger's session",
       [](TgenericMpDevice& d, const toolsim::SimControl&) {
         EXPECT_TRUE(d.Connect("PIC16F877A"));
         d.SetProgrammerMode(true);
       },
       RunNeedsDebugger, "Can not run target to a halt unless the ICD is using a debugger."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device().Disconnect();
    device().SetProgrammerMode(false);
    c.arrange(device(), sim());
    sim().JournalClear();
    tbhost::QuitWatchdog watchdog("the run on a session without a halt report", std::chrono::seconds(10));
    THaltReason reason = static_cast<THaltReason>(0x55);
    EXPECT_FALSE(device().RunAndWait(reason));
    ASSERT_FALSE(watchdog.Fired());
    EXPECT_EQ(reason, hrOther);
    EXPECT_EQ(lastError(), c.code);
    EXPECT_EQ(errorText(), c.text);
    EXPECT_TRUE(sim().JournalOf("DBTRun").empty()) << "the target was run";
    EXPECT_FALSE(sim().IsRunning());
    uint32_t pc = 0xFFFF;
    EXPECT_TRUE(device().GetPC(pc));
    EXPECT_EQ(pc, sim().ProgramCounter());
    EXPECT_EQ(errorText(), c.text) << "the read after the run keeps the run's failure";
    EXPECT_TRUE(device().GetPC(pc));
    EXPECT_EQ(errorText(), "Success") << "a later call has its own outcome";
  }
}

TEST_P(DeviceExecutionTest, RunStepResetAndTheProgramCounterPassTheirArguments) {
  const HTOOL h = ConnectTo("PIC18F452");
  Fields::HaltedFlagOf(device()).store(false);

  ASSERT_TRUE(device().Step());
  EXPECT_EQ(ArgsOf(sim(), "DBTStep"), (std::vector<std::vector<uint32_t>>{{h}}));
  EXPECT_EQ(sim().ProgramCounter(), 2u);
  // A step reports its halt only when the tool does so through the callback.
  ASSERT_TRUE(sim().WaitIdle());
  EXPECT_EQ(Fields::HaltedOf(device()), ReportsOn(SIM_SYNC_STEP));
  if (ReportsOn(SIM_SYNC_STEP)) {
    EXPECT_EQ(Fields::HaltCodeOf(device()), HaltInstruction);
  }

  uint32_t pc = 0;
  ASSERT_TRUE(device().GetPC(pc));
  EXPECT_EQ(pc, 2u);
  ASSERT_TRUE(device().SetPC(0x40));
  ASSERT_TRUE(device().GetPC(pc));
  EXPECT_EQ(pc, 0x40u);
  EXPECT_EQ(ArgsOf(sim(), "DBTSetPC"), (std::vector<std::vector<uint32_t>>{{h, 0x40}}));
  EXPECT_FALSE(device().SetPC(0x41));  // not on an instruction
  EXPECT_EQ(errorText(), "The operation failed");
  ASSERT_TRUE(device().Reset());
  EXPECT_EQ(ArgsOf(sim(), "DBTReset"), (std::vector<std::vector<uint32_t>>{{h, 1}}));
  EXPECT_EQ(sim().ProgramCounter(), 0u);

  // Run starts the target and does not wait; Halt stops it.
  sim().JournalClear();
  ASSERT_TRUE(device().Run());
  EXPECT_EQ(sim().IsRunning(), !ReportsOn(SIM_SYNC_RUN));
  ASSERT_TRUE(device().Halt());
  EXPECT_FALSE(sim().IsRunning());
  EXPECT_EQ(Fields::HaltCodeOf(device()), HaltByDBTHalt);
  EXPECT_EQ(ArgsOf(sim(), "DBTRun"), (std::vector<std::vector<uint32_t>>{{h, 1}}));
  EXPECT_EQ(ArgsOf(sim(), "DBTHalt"), (std::vector<std::vector<uint32_t>>{{h, 0}}));
  ASSERT_TRUE(sim().WaitIdle());
}

TEST_P(DeviceExecutionTest, AStepsReportThroughTheCallbackDoesNotEndTheNextRun) {
  sim().SetSynchronousHalts(GetParam().syncModes | SIM_SYNC_STEP);
  ConnectTo("PIC18F452");
  ASSERT_TRUE(device().Step());
  ASSERT_TRUE(Fields::HaltedOf(device()));
  // The run halts by itself after a while with the watchdog code; a wait
  // ended by the step's old report would answer the preset breakpoint.
  sim().SetRunTimeMs(100);
  sim().SetNextHaltCode(HaltWatchdog);
  THaltReason reason = hrOther;
  ASSERT_TRUE(device().RunAndWait(reason));
  EXPECT_EQ(reason, hrWatchdog);
  EXPECT_FALSE(sim().IsRunning());
}

INSTANTIATE_TEST_SUITE_P(ReportModes, DeviceExecutionTest,
                         ::testing::ValuesIn(Cases({{0, "FromSimulatorThread"}, {kInsideEveryCall, "InsideTheCalls"}})),
                         CaseName);

// ---------------------------------------------------------------------------
// While a run waits: the target runs until something halts it, so the halt
// comes from the simulator's thread or from inside DBTHalt.

class DeviceWaitTest : public ExecFixture {};

TEST_P(DeviceWaitTest, MessageHandlersRunInsideTheWaitAndAHaltFromOneEndsIt) {
  const HTOOL h = ConnectTo("dsPIC30F4011");
  const DWORD me = GetCurrentThreadId();
  MessageWindow window;
  struct Seen {
    WPARAM message;
    DWORD thread;
    bool running;
  };
  std::vector<Seen> seen;
  bool haltAnswer = false;
  window.handler = [&](WPARAM w) {
    seen.push_back({w, GetCurrentThreadId(), sim().IsRunning()});
    if (w == 2) haltAnswer = device().Halt();  // what DBG_STOP does
  };
  // One message waits before the run; the other arrives from another thread
  // while the run waits, and halts it.
  ASSERT_TRUE(window.Post(1));
  std::thread poster([&] {
    Sleep(50);
    window.Post(2);
  });
  THaltReason reason = hrOther;
  const bool ran = device().RunAndWait(reason);
  poster.join();
  ASSERT_TRUE(ran);
  EXPECT_EQ(reason, hrHaltCalled);
  EXPECT_TRUE(haltAnswer);
  ASSERT_EQ(seen.size(), 2u);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].message, i + 1);
    EXPECT_EQ(seen[i].thread, me);
    EXPECT_TRUE(seen[i].running) << "handled before the run or after the halt";
  }
  ASSERT_TRUE(sim().WaitIdle());
  EXPECT_EQ(ArgsOf(sim(), "DBTHalt"), (std::vector<std::vector<uint32_t>>{{h, 0}}));
  const auto reports = sim().JournalOf("HaltCallback");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].args, (std::vector<uint32_t>{h, static_cast<uint32_t>(HaltByDBTHalt)}));
  EXPECT_EQ(reports[0].threadId, ReportThread(SIM_SYNC_HALT));
}

TEST_P(DeviceWaitTest, AReportForAnotherHandleChangesNothingAndCodeZeroKeepsThePreset) {
  const HTOOL h = ConnectTo("PIC18F452");
  MessageWindow window;
  const int32_t before = sim().CallbackCount();
  bool haltedByForeign = true;
  window.handler = [&](WPARAM w) {
    if (w == 1) {
      // A report with a handle that no device has, delivered while we wait here.
      sim().FireHalt(h + 0x100, HaltWatchdog);
      for (int i = 0; i < 5000 && sim().CallbackCount() == before; ++i) Sleep(1);
      haltedByForeign = Fields::HaltedOf(device());
      device().Halt();
    } else {
      sim().FireHalt(h, 0);
    }
  };
  ASSERT_TRUE(window.Post(1));
  THaltReason reason = hrOther;
  ASSERT_TRUE(device().RunAndWait(reason));
  EXPECT_FALSE(haltedByForeign);
  EXPECT_EQ(reason, hrHaltCalled);
  ASSERT_TRUE(sim().WaitIdle());
  EXPECT_EQ(sim().CallbackCount() - before, 2);  // the foreign report and the halt's

  // Code 0 for the device's own handle: halted, with the run's preset code.
  ASSERT_TRUE(window.Post(2));
  ASSERT_TRUE(device().RunAndWait(reason));
  EXPECT_EQ(reason, hrBreakpoint);
  EXPECT_TRUE(sim().IsRunning());
  ASSERT_TRUE(device().Halt());
  ASSERT_TRUE(sim().WaitIdle());
}

TEST_P(DeviceWaitTest, AQuitMessageEndsTheWaitAndStaysForTheHostsLoop) {
  ConnectTo("PIC16F877A");
  MessageWindow window;
  const DWORD me = GetCurrentThreadId();
  bool handled = false;
  window.handler = [&](WPARAM w) {
    handled = true;
    if (w == 4) PostQuitMessage(4);
  };
  struct Case {
    const char* how;
    int code;
  };
  const Case cases[] = {{"before the run", 3}, {"by a handler in the wait", 4}, {"by another thread", 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    handled = false;
    std::thread other;
    if (c.code == 3) {
      ASSERT_TRUE(window.Post(0));  // still dispatched: it came first
      PostQuitMessage(3);
    } else if (c.code == 4) {
      ASSERT_TRUE(window.Post(4));
    } else {
      other = std::thread([&] {
        Sleep(50);
        PostThreadMessageA(me, WM_QUIT, 6, 0);
      });
    }
    THaltReason reason = hrOther;
    const bool ran = device().RunAndWait(reason);
    if (other.joinable()) other.join();
    ASSERT_TRUE(ran);
    // Nothing halted the target: the wait ended with the preset code.
    EXPECT_EQ(reason, hrBreakpoint);
    EXPECT_TRUE(sim().IsRunning());
    EXPECT_EQ(handled, c.code != 6);
    EXPECT_EQ(TakeQuitMessage(), c.code);
    EXPECT_EQ(TakeQuitMessage(), -1);
    ASSERT_TRUE(device().Halt());
    ASSERT_TRUE(sim().WaitIdle());
  }
}

// A handler in the wait ends the run's session, or replaces it with a new one
// (whose target does not run, and whose handle is not 0): no halt of the run
// can come any more, so the run fails at once, with the device's own text.
TEST_P(DeviceWaitTest, ASessionEndedOrReplacedInTheWaitFailsTheRun) {
  struct Case {
    const char* what;
    std::function<void(TgenericMpDevice&)> handler;
    bool sessionAfter;
  };
  const Case cases[] = {
      {"ended", [](TgenericMpDevice& d) { EXPECT_TRUE(d.Disconnect()); }, false},
      {"ended, then a new one opened",
       [](TgenericMpDevice& d) {
         EXPECT_TRUE(d.Disconnect());
         EXPECT_TRUE(d.Connect("PIC16F877A"));
       },
       true},
      {"replaced by a connect", [](TgenericMpDevice& d) { EXPECT_TRUE(d.Connect("PIC16F877A")); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HTOOL h = ConnectTo("PIC18F452");
    MessageWindow window;
    window.handler = [&](WPARAM) { c.handler(device()); };
    ASSERT_TRUE(window.Post(1));
    tbhost::QuitWatchdog watchdog("the run whose session ended", std::chrono::seconds(10));
    THaltReason reason = static_cast<THaltReason>(0x55);
    EXPECT_FALSE(device().RunAndWait(reason));
    ASSERT_FALSE(watchdog.Fired());
    EXPECT_EQ(reason, hrOther);
    EXPECT_EQ(lastError(), RunSessionEnded);
    EXPECT_EQ(errorText(), "The tool session ended while the run waited for its halt.");
    EXPECT_EQ(device().IsConnected(), c.sessionAfter);
    if (c.sessionAfter) {
      EXPECT_NE(sim().SessionHandle(), h);
      EXPECT_NE(sim().SessionHandle(), 0u);
      EXPECT_FALSE(sim().IsRunning());
    }
    uint32_t pc = 0;
    device().GetPC(pc);
    EXPECT_EQ(errorText(), "The tool session ended while the run waited for its halt.")
        << "the read after the run keeps the run's failure";
    EXPECT_EQ(TakeQuitMessage(), -1);
    device().Disconnect();
  }
}

// The tool accepts the stop but never reports the halt: the run ends a grace
// time after the stop was accepted, as halted on request. A report that
// comes within the grace time decides.
TEST_P(DeviceWaitTest, AStopTheToolAcceptsWithoutAReportEndsTheWaitAfterTheGraceTime) {
  const HTOOL h = ConnectTo("PIC16F877A");
  struct Case {
    const char* what;
    bool reportLater;  // a watchdog report 300 ms after the stop
    THaltReason reason;
  };
  const Case cases[] = {{"no report at all", false, hrHaltCalled}, {"a late report", true, hrWatchdog}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sim().WaitIdle());
    sim().JournalClear();
    MessageWindow window;
    uint32_t acceptedAt = 0;
    bool haltAnswer = false;
    std::thread reporter;
    window.handler = [&](WPARAM) {
      sim().SetNextHaltNone();  // the target halts, the tool says nothing
      haltAnswer = device().Halt();
      acceptedAt = platform::TickCount();
      if (c.reportLater)
        reporter = std::thread([&] {
          Sleep(300);
          sim().FireHalt(h, HaltWatchdog);
        });
    };
    ASSERT_TRUE(window.Post(1));
    tbhost::QuitWatchdog watchdog("the run after a stop without a report", std::chrono::seconds(10));
    THaltReason reason = static_cast<THaltReason>(0x55);
    const bool ran = device().RunAndWait(reason);
    const uint32_t waited = platform::TickCount() - acceptedAt;
    if (reporter.joinable()) reporter.join();
    ASSERT_FALSE(watchdog.Fired());
    EXPECT_TRUE(ran);
    EXPECT_TRUE(haltAnswer);
    EXPECT_EQ(reason, c.reason);
    EXPECT_FALSE(sim().IsRunning());
    if (c.reportLater) {
      EXPECT_LT(waited, HaltReportGraceMs) << "the report ended the wait";
    } else {
      EXPECT_TRUE(sim().JournalOf("HaltCallback").empty());
      EXPECT_GE(waited + 20, HaltReportGraceMs) << "ended before the grace time was up";
      EXPECT_LT(waited, HaltReportGraceMs + 1000);
    }
  }
}

// ---------------------------------------------------------------------------
// A halt reported inside DBTRun, on the calling thread: the wait looks at the
// halt before it pumps, so a message that was already waiting stays queued
// for the host's own loop.

class DeviceHaltInsideRunTest : public ExecFixture {};

TEST_P(DeviceHaltInsideRunTest, AMessageAlreadyWaitingIsNotDeliveredByTheWait) {
  const HTOOL h = ConnectTo("PIC18F452");
  ASSERT_TRUE(device().SetBreakpoint(0x20));
  MessageWindow window;
  int handled = 0;
  window.handler = [&](WPARAM) { ++handled; };
  ASSERT_TRUE(window.Post(1));
  THaltReason reason = hrOther;
  ASSERT_TRUE(device().RunAndWait(reason));
  EXPECT_EQ(reason, hrBreakpoint);
  const auto reports = sim().JournalOf("HaltCallback");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].args.at(0), h);
  EXPECT_EQ(reports[0].threadId, GetCurrentThreadId()) << "reported inside DBTRun";
  EXPECT_EQ(handled, 0) << "the wait delivered a message after the halt";
  // The message is still there for the host.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  EXPECT_EQ(handled, 1);
}

INSTANTIATE_TEST_SUITE_P(ReportModes, DeviceHaltInsideRunTest,
                         ::testing::ValuesIn(Cases({{SIM_SYNC_RUN, "InsideDBTRun"}})), CaseName);

INSTANTIATE_TEST_SUITE_P(ReportModes, DeviceWaitTest,
                         ::testing::ValuesIn(Cases({{0, "FromSimulatorThread"}, {SIM_SYNC_HALT, "InsideDBTHalt"}})),
                         CaseName);

}  // namespace
