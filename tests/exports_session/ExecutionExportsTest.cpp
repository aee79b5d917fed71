// The execution and breakpoint exports through the test host, against the
// simulated vendor DLL: what each answers, what it writes into the IDE's
// variables, which tool calls it makes and which log lines it leaves.
#include <string>
#include <vector>

#include "platform/StructuredException.h"
#include "tests/exports_session/SessionTestSupport.h"
#include "tests/host/QuitWatchdog.h"

namespace sessiontest {
namespace {

const std::string kBusyForGo = std::string(kBusyText) + "DBG_GO2";
const std::string kNeedsDebuggerText = "Can not run target to a halt unless the ICD is using a debugger.";
const std::string kNoHaltCallbackText =
    "Can not run target to a halt: the tool did not accept the halt callback of this session.";
const std::string kSessionEndedText = "The tool session ended while the run waited for its halt.";

// The entry points that the calls made, in order, without the halt reports.
std::vector<std::string> ToolCalls(const toolsim::SimControl& sim) {
  std::vector<std::string> calls;
  for (const auto& e : sim.Journal())
    if (e.entryPoint != "HaltCallback") calls.push_back(e.entryPoint);
  return calls;
}

// What happens to the IDE's Marker byte.
enum class MarkerRule { None, Zeroed, Kept };

// Every guarded export of the family (and DBG_STOP), with its log lines.
struct FamilyExport {
  const char* name;
  Lines log;
  MarkerRule marker;
};
const std::vector<FamilyExport> kFamily = {
    {"DBG_RESET", {"DBG_RESET", "DONE -> DBG_RESET"}, MarkerRule::None},
    {"DBG_HALT", {"DBG_HALT", "DONE->DBG_HALT"}, MarkerRule::None},
    {"DBG_STOP", {"DBG_STOP", "DONE->DBG_STOP"}, MarkerRule::None},
    {"DBG_RUN", {"DBG_RUN", "DONE->DBG_RUN"}, MarkerRule::None},
    {"DBG_GET_TARGET_NAME", {"DBG_GET_TARGET_NAME", "DONE->DBG_GET_TARGET_NAME"}, MarkerRule::None},
    {"DBG_GO2", {"DBG_GO", "DONE->DBG_GO2"}, MarkerRule::None},
    {"DBG_GO", {"DBG_GO", "DONE->DBG_GO2"}, MarkerRule::Zeroed},
    {"DBG_GO1", {"DBG_GO", "DONE->DBG_GO2"}, MarkerRule::Kept},
    {"DBG_STEP2", {"DBG_STEP2", "DBG_STEP2"}, MarkerRule::None},
    {"DBG_STEP", {"DBG_STEP", "DBG_STEP2", "DBG_STEP2", "DONE->DBG_STEP"}, MarkerRule::Zeroed},
    {"DBG_SET_BREAK1", {"DBG_SET_BREAK1", "DONE->DBG_SET_BREAK"}, MarkerRule::None},
    {"DBG_SET_BREAK", {"DBG_SET_BREAK1", "DONE->DBG_SET_BREAK"}, MarkerRule::None},
    {"DBG_CLEAR_BREAK1", {"DBG_CLEAR_BREAK1", "DONE->DBG_CLEAR_BREAK1"}, MarkerRule::None},
    {"DBG_CLEAR_BREAK", {"DBG_CLEAR_BREAK1", "DONE->DBG_CLEAR_BREAK1"}, MarkerRule::None},
};

bool IsClearBreak(const std::string& name) { return name.rfind("DBG_CLEAR_BREAK", 0) == 0; }

// The IDE's variables that a refused or unconnected call leaves alone.
void ExpectUntouched(const IdeVars& v, const FamilyExport& e) {
  EXPECT_EQ(v.pc, 0xA5A5A5A5u);
  EXPECT_EQ(v.reason, 0x5A);
  const uint8_t marker = e.marker == MarkerRule::Zeroed ? 0 : 7;
  EXPECT_EQ(v.marker, marker);
}

class ExecutionExports : public ExportSessionTest {
 public:
  // Calls one export of the family where it must answer False without an
  // exception (refused, or not connected) and leave the IDE's variables alone;
  // the part name then holds "???" cut to a capacity of 2.
  IdeVars CallAnsweringFalse(const FamilyExport& e) {
    IdeVars v;
    v.nameCapacity = 2;
    Invoke(e.name, v);
    EXPECT_FALSE(v.call.raised) << v.call.Describe();
    EXPECT_FALSE(v.result());
    ExpectUntouched(v, e);
    if (std::string(e.name) == "DBG_GET_TARGET_NAME") {
      EXPECT_EQ(v.name.Text(), "??");
    }
    return v;
  }

  // Connected, with a tool session open for the part (a reset opens it);
  // journal and log emptied.
  void OpenSession(const std::string& part = "PIC16F877A") {
    Connect(part);
    ErrMsgBuffer err;
    ASSERT_TRUE(Simple("DBG_RESET", err));
    ASSERT_NE(Sim().SessionHandle(), 0u);
    Sim().JournalClear();
    TakeLog();
  }
  IdeVars Go2() { return Call("DBG_GO2"); }

  // A run-and-wait form on a session that cannot report a halt: False at
  // once, halt reason 0, the program counter read afterwards, that text,
  // the busy flag free. A watchdog ends a run that waits after all.
  IdeVars RefusedRun(const char* form, const std::string& text) {
    tbhost::QuitWatchdog watchdog(std::string(form) + ": " + text);
    IdeVars go = Call(form);
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_FALSE(go.result());
    EXPECT_EQ(go.reason, 0);
    EXPECT_EQ(go.pc, Sim().ProgramCounter()) << "read after the refused run";
    EXPECT_EQ(go.err.Text(), text);
    EXPECT_FALSE(Lock());
    return go;
  }
};

// --- one debugging session in every deliverable ------------------------------

class ExecutionEveryDll : public ExecutionExports, public ::testing::WithParamInterface<Deliverable> {};

TEST_P(ExecutionEveryDll, BreakpointRunStepAndClear) {
  Load(GetParam());
  Connect("PIC16F877A");
  ErrMsgBuffer modeErr;
  EXPECT_TRUE(SetTargetMode("PIC18F452", 0, modeErr));
  EXPECT_TRUE(modeErr.Written());
  EXPECT_EQ(modeErr.Text(), "");

  IdeVars set = Call("DBG_SET_BREAK", 0x40);
  EXPECT_TRUE(set.result());
  EXPECT_TRUE(set.err.Written());
  EXPECT_EQ(set.err.Text(), "");
  EXPECT_EQ(Sim().PartName(), "PIC18F452") << "the target part replaced the settings file's";

  IdeVars go = Go2();
  EXPECT_TRUE(go.result());
  EXPECT_EQ(go.pc, 0x40u);
  EXPECT_EQ(go.reason, 1) << "a breakpoint";
  EXPECT_EQ(go.err.Text(), "");

  IdeVars step = Call("DBG_STEP");
  EXPECT_TRUE(step.result());
  EXPECT_EQ(step.pc, 0x42u) << "PIC18 instructions are two addresses long";
  EXPECT_EQ(step.marker, 0);
  EXPECT_FALSE(step.err.Written());

  EXPECT_TRUE(Break("DBG_CLEAR_BREAK", 0x40));
  EXPECT_EQ(Sim().BreakpointCount(), 0);
  ErrMsgBuffer endErr;
  EXPECT_TRUE(Simple("DBG_DISCONNECT", endErr));
  EXPECT_EQ(Sim().SessionHandle(), 0u);

  const auto init = Sim().JournalOf("DBTInitialize");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0].TextString(), "PIC18F452");
  const uint32_t h = init[0].outs.at(0);
  EXPECT_EQ(Sim().JournalOf("DBTSetBreakpoint").at(0).args, (std::vector<uint32_t>{h, 0x40}));
  EXPECT_EQ(Sim().JournalOf("DBTRun").at(0).args, (std::vector<uint32_t>{h, 1}));
  EXPECT_EQ(Sim().JournalOf("DBTStep").size(), 1u);
  EXPECT_EQ(Sim().JournalOf("DBTClearBreakpoint").at(0).args, (std::vector<uint32_t>{h, 0x40}));
  EXPECT_EQ(Sim().JournalOf("DBTUninitialize").size(), 1u);

  Lines log{"ESTABLISH COMMUNICATION", "DONE->ESTABLISH COMMUNICATION", "DBG_SET_TARGET_MODE",
            "END -> DBG_SET_TARGET_MODE", "DBG_SET_BREAK1"};
  for (const std::string& line : VendorLoadLines()) log.push_back(line);  // the session opens here
  for (const char* line : {"DONE->DBG_SET_BREAK", "DBG_GO", "DONE->DBG_GO2", "DBG_STEP", "DBG_STEP2", "DBG_STEP2",
                           "DONE->DBG_STEP", "DBG_CLEAR_BREAK1", "DONE->DBG_CLEAR_BREAK1"})
    log.push_back(line);
  EXPECT_EQ(TakeLog(), log);
}

INSTANTIATE_TEST_SUITE_P(Deliverables, ExecutionEveryDll, ::testing::Values(kToolbridgeA, kToolbridgeB, kToolbridgeC));

// --- while DBG_GO2 waits ----------------------------------------------------------

TEST_F(ExecutionExports, GuardedExportsDuringAWaitAreRefusedAndStopEndsIt) {
  Load();
  OpenSession();
  Lines expectedLog{"DBG_GO"};
  int lockDuringWait = -1;
  bool stopped = false;
  IdeVars go;
  {
    DuringWait wait(Sim(), [&] {
      EXPECT_TRUE(Sim().IsRunning()) << "the handler runs inside the wait";
      for (const FamilyExport& e : kFamily) {
        if (std::string(e.name) == "DBG_STOP") continue;  // unguarded: below
        SCOPED_TRACE(e.name);
        EXPECT_EQ(CallAnsweringFalse(e).err.Text(), kBusyForGo);
        expectedLog.insert(expectedLog.end(), e.log.begin(), e.log.end());
      }
      // The session exports that take the flag are refused the same way; the
      // establish export logs only its opening line.
      ErrMsgBuffer connectErr, endErr;
      EXPECT_FALSE(Establish(WriteIdeSettings("PIC18F452", {{"Port Type", "USB"}}, "other.ini"), connectErr));
      EXPECT_EQ(connectErr.Text(), kBusyForGo);
      EXPECT_FALSE(Simple("DBG_DISCONNECT", endErr));
      EXPECT_EQ(endErr.Text(), kBusyForGo);
      expectedLog.push_back("ESTABLISH COMMUNICATION");

      lockDuringWait = static_cast<int>(Dll().Call("DBG_LOCK").eax);
      ErrMsgBuffer stopErr;
      stopped = Simple("DBG_STOP", stopErr);
      EXPECT_FALSE(stopErr.Written());
      expectedLog.insert(expectedLog.end(), {"DBG_STOP", "DONE->DBG_STOP"});
    });
    go = Go2();
    EXPECT_TRUE(wait.Ran());
    EXPECT_FALSE(wait.Rescued());
  }
  EXPECT_EQ(lockDuringWait, 1);
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(go.result());
  EXPECT_EQ(go.reason, 0) << "halted by DBG_STOP";
  EXPECT_EQ(go.pc, Sim().ProgramCounter());
  EXPECT_TRUE(go.err.Written());
  EXPECT_EQ(go.err.Text(), "");
  EXPECT_FALSE(Lock());
  // The refused calls reached no tool: the run, the stop's halt and the
  // program-counter read are all there is.
  EXPECT_EQ(ToolCalls(Sim()), (std::vector<std::string>{"DBTRun", "DBTHalt", "DBTGetPC"}));
  expectedLog.push_back("DONE->DBG_GO2");
  EXPECT_EQ(TakeLog(), expectedLog);
}

TEST_F(ExecutionExports, SetTargetModeDuringAWaitClearsTheFlag) {
  Load();
  OpenSession();
  int lockBefore = -1, lockAfter = -1;
  IdeVars go;
  {
    DuringWait wait(Sim(), [&] {
      ErrMsgBuffer stopErr;
      EXPECT_TRUE(Simple("DBG_STOP", stopErr));
      EXPECT_TRUE(Sim().WaitIdle()) << "the halt is reported before the session ends";
      lockBefore = static_cast<int>(Dll().Call("DBG_LOCK").eax);
      ErrMsgBuffer modeErr;
      EXPECT_TRUE(SetTargetMode("PIC18F452", 0, modeErr));
      lockAfter = static_cast<int>(Dll().Call("DBG_LOCK").eax);
      // The flag is free: a guarded export runs although the run still waits.
      IdeVars name = Call("DBG_GET_TARGET_NAME");
      EXPECT_TRUE(name.result());
      EXPECT_FALSE(name.err.Written());
    });
    go = Go2();
  }
  EXPECT_EQ(lockBefore, 1);
  EXPECT_EQ(lockAfter, 0);
  EXPECT_TRUE(go.result()) << "the run's own answer";
  EXPECT_EQ(go.reason, 0);
  // The program counter is read after the session was closed: its failure is the text.
  EXPECT_EQ(go.err.Text(), "The HTOOL is invalid");
  EXPECT_EQ(go.pc, 0xA5A5A5A5u);
}

// --- how a run ends ---------------------------------------------------------------

struct HaltCase {
  const char* what;
  std::function<void(ExecutionExports&)> arrange;
  uint8_t reason;
};

TEST_F(ExecutionExports, HaltReasonsAsTheIdeSeesThem) {
  const std::vector<HaltCase> cases = {
      {"breakpoint", [](ExecutionExports& t) { EXPECT_TRUE(t.Break("DBG_SET_BREAK", 0x30)); }, 1},
      {"watchdog", [](ExecutionExports& t) { t.Sim().SetNextHaltCode(kHaltWatchdog); }, 2},
      {"halt instruction", [](ExecutionExports& t) { t.Sim().SetNextHaltCode(kHaltInstruction); }, 0},
      {"halt requested", [](ExecutionExports& t) { t.Sim().SetNextHaltCode(kHaltByDBTHalt); }, 0},
      {"code 0 reported: the preset breakpoint stands", [](ExecutionExports& t) { t.Sim().SetNextHaltCode(0); }, 1},
      {"an unknown halt code", [](ExecutionExports& t) { t.Sim().SetNextHaltCode(0x02000007); }, 0},
  };
  Load();
  OpenSession();
  for (const HaltCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Break("DBG_CLEAR_BREAK", 0xFFFFFFFF));
    Sim().SetRunTimeMs(200);  // a run without a breakpoint halts by itself
    c.arrange(*this);
    IdeVars go = Go2();
    EXPECT_TRUE(go.result());
    EXPECT_EQ(go.reason, c.reason);
    EXPECT_EQ(go.pc, Sim().ProgramCounter());
    EXPECT_EQ(go.err.Text(), "");
    EXPECT_TRUE(Sim().WaitIdle());
  }
  EXPECT_EQ(Sim().JournalOf("DBTRun").size(), cases.size());
}

TEST_F(ExecutionExports, ShortRunFormsLookAfterMarker) {
  Load();
  OpenSession();
  ASSERT_TRUE(Break("DBG_SET_BREAK", 0x20));
  IdeVars go = Call("DBG_GO");
  EXPECT_TRUE(go.result());
  EXPECT_EQ(go.marker, 0);
  EXPECT_EQ(go.reason, 1);
  EXPECT_EQ(go.pc, 0x20u);

  ErrMsgBuffer resetErr;
  ASSERT_TRUE(Simple("DBG_RESET", resetErr));
  IdeVars go1 = Call("DBG_GO1");
  EXPECT_TRUE(go1.result());
  EXPECT_EQ(go1.marker, 7) << "DBG_GO1 keeps Marker's byte";
  EXPECT_EQ(go1.reason, 1);
  EXPECT_EQ(go1.pc, 0x20u);
  EXPECT_EQ(TakeLog(), (Lines{"DBG_SET_BREAK1", "DONE->DBG_SET_BREAK", "DBG_GO", "DONE->DBG_GO2", "DBG_RESET",
                              "DONE -> DBG_RESET", "DBG_GO", "DONE->DBG_GO2"}));
}

TEST_F(ExecutionExports, RunThatDoesNotStartGivesReasonZeroAndThePcReadsOutcome) {
  Load();
  OpenSession();
  const uint32_t pcBefore = Sim().ProgramCounter();

  // The run is refused; the program counter is read all the same.
  Sim().SetNextResult("DBTRun", static_cast<int32_t>(0x82000016));
  IdeVars go = Go2();
  EXPECT_FALSE(go.result());
  EXPECT_EQ(go.reason, 0) << "no halt reason: the IDE sees \"other\"";
  EXPECT_EQ(go.pc, pcBefore);
  EXPECT_TRUE(go.err.Written());
  EXPECT_EQ(go.err.Text(), "") << "the text is the program-counter read's";
  EXPECT_EQ(ToolCalls(Sim()), (std::vector<std::string>{"DBTRun", "DBTGetPC"}));
  EXPECT_FALSE(Lock());

  // Both refused: the program counter stays, the read's failure is the text.
  Sim().SetNextResult("DBTRun", static_cast<int32_t>(0x82000016));
  Sim().SetNextResult("DBTGetPC", static_cast<int32_t>(0x82000003));
  IdeVars again = Go2();
  EXPECT_FALSE(again.result());
  EXPECT_EQ(again.reason, 0);
  EXPECT_EQ(again.pc, 0xA5A5A5A5u);
  EXPECT_EQ(again.err.Text(), "The HTOOL is invalid");
}

// --- programmer mode ------------------------------------------------------------

TEST_F(ExecutionExports, ProgrammerModeRunAnswersAtOnceAndHaltRaises) {
  Load();
  Connect();
  ErrMsgBuffer modeErr;
  ASSERT_TRUE(SetTargetMode("PIC16F877A", 1, modeErr));
  TakeLog();

  for (const char* form : {"DBG_GO2", "DBG_GO", "DBG_GO1"}) {
    SCOPED_TRACE(form);
    const IdeVars go = RefusedRun(form, kNeedsDebuggerText);
    EXPECT_EQ(go.marker, std::string(form) == "DBG_GO" ? 0 : 7);
    Lines log{"DBG_GO", "DONE->DBG_GO2"};
    const Lines load = VendorLoadLines();
    if (std::string(form) == "DBG_GO2") log.insert(log.begin() + 1, load.begin(), load.end());
    EXPECT_EQ(TakeLog(), log) << "the first run opened the session";
  }
  EXPECT_TRUE(Sim().JournalOf("DBTRun").empty()) << "the target was run";
  EXPECT_FALSE(Sim().IsRunning());

  // Starting the target without waiting is accepted (the device does not run it).
  ErrMsgBuffer runErr;
  EXPECT_TRUE(Simple("DBG_RUN", runErr));
  EXPECT_TRUE(Sim().JournalOf("DBTRun").empty());
  EXPECT_EQ(Sim().SessionFlags() & 4u, 4u) << "the session is a programmer's";
  EXPECT_FALSE(Sim().HasHaltCallback());

  // Halting is refused by the device with an exception, through both exports.
  TakeLog();
  for (const char* halt : {"DBG_HALT", "DBG_STOP"}) {
    ErrMsgBuffer err;
    CallResult r = CallWithErrMsg(halt, err);
    ASSERT_TRUE(r.raised) << halt;
    EXPECT_EQ(r.code, platform::kExportExceptionCode);
    EXPECT_EQ(r.message, "Can not halt target unless the ICD is using a debugger.");
    EXPECT_FALSE(err.Written());
    EXPECT_FALSE(Lock());
  }
  EXPECT_EQ(TakeLog(), (Lines{"DBG_HALT", "DBG_STOP"})) << "no closing lines after an exception";
  EXPECT_TRUE(Sim().JournalOf("DBTHalt").empty());

  // Back to debugger mode: a run is waited for again.
  ASSERT_TRUE(SetTargetMode("PIC16F877A", 0, modeErr));
  ASSERT_TRUE(Break("DBG_SET_BREAK", 0x08));
  IdeVars go = Go2();
  EXPECT_TRUE(go.result());
  EXPECT_EQ(go.reason, 1);
  EXPECT_EQ(go.pc, 0x08u);
}

// The target mode is set before the IDE connects: the device takes the mode
// then already, and the run is refused in the same way.
TEST_F(ExecutionExports, ProgrammerModeSetBeforeConnectingRefusesTheRun) {
  Load();
  ErrMsgBuffer modeErr;
  ASSERT_TRUE(SetTargetMode("PIC16F877A", 1, modeErr));
  Connect();
  RefusedRun("DBG_GO2", kNeedsDebuggerText);
  EXPECT_EQ(Sim().SessionFlags() & 4u, 4u) << "the session is a programmer's";
  EXPECT_TRUE(Sim().JournalOf("DBTRun").empty());
}

// The tool refuses the halt callback when the session opens: the session
// stays open without one, and every run-and-wait form answers at once.
TEST_F(ExecutionExports, ARunOnASessionWithoutAHaltCallbackAnswersAtOnce) {
  Load();
  Connect();
  ASSERT_TRUE(Sim().SetNextResult("DBTSetOnHaltCallback", static_cast<int32_t>(0x82000001)));
  ErrMsgBuffer resetErr;
  CallResult first = CallWithErrMsg("DBG_RESET", resetErr);
  ASSERT_TRUE(first.raised);
  EXPECT_EQ(first.message, "unable to open device: The operation failed");
  ASSERT_TRUE(Simple("DBG_RESET", resetErr)) << "the session stayed open";
  EXPECT_FALSE(Sim().HasHaltCallback());
  Sim().JournalClear();
  for (const char* form : {"DBG_GO2", "DBG_GO", "DBG_GO1"}) {
    SCOPED_TRACE(form);
    RefusedRun(form, kNoHaltCallbackText);
  }
  EXPECT_TRUE(Sim().JournalOf("DBTRun").empty()) << "the target was run";
  EXPECT_FALSE(Sim().IsRunning());
}

// DBG_STOP during the wait, and the tool accepts the halt but never reports
// it: the run ends a grace time later, as halted on request.
TEST_F(ExecutionExports, AStopTheToolAcceptsWithoutAReportEndsTheRun) {
  Load();
  OpenSession();
  bool stopped = false;
  IdeVars go;
  {
    DuringWait wait(Sim(), [&] {
      Sim().SetNextHaltNone();
      ErrMsgBuffer stopErr;
      stopped = Simple("DBG_STOP", stopErr);
    });
    go = Go2();
    EXPECT_TRUE(wait.Ran());
    EXPECT_FALSE(wait.Rescued());
  }
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(go.result());
  EXPECT_EQ(go.reason, 0) << "halted on request";
  EXPECT_EQ(go.pc, Sim().ProgramCounter());
  EXPECT_EQ(go.err.Text(), "");
  EXPECT_TRUE(Sim().JournalOf("HaltCallback").empty()) << "the tool reported the halt after all";
  EXPECT_EQ(ToolCalls(Sim()), (std::vector<std::string>{"DBTRun", "DBTHalt", "DBTGetPC"}));
}

// A handler in the wait ends the session (DBG_SET_TARGET_MODE disconnects
// without the busy flag), or ends it and opens a new one (DBG_STOP after it
// opens one for its halt): the run fails with a text that says why.
TEST_F(ExecutionExports, ASessionEndedOrReplacedDuringTheWaitFailsTheRun) {
  Load();
  for (const bool reopened : {false, true}) {
    SCOPED_TRACE(reopened ? "ended and opened again" : "ended");
    OpenSession();
    const uint32_t runSession = Sim().SessionHandle();
    IdeVars go;
    {
      tbhost::QuitWatchdog watchdog("DBG_GO2 whose session ended");
      DuringWait wait(Sim(), [&] {
        ErrMsgBuffer modeErr;
        EXPECT_TRUE(SetTargetMode("PIC16F877A", 0, modeErr));
        if (reopened) {
          ErrMsgBuffer stopErr;
          EXPECT_TRUE(Simple("DBG_STOP", stopErr));
        }
      });
      go = Go2();
      ASSERT_FALSE(watchdog.Fired());
      EXPECT_TRUE(wait.Ran());
    }
    EXPECT_FALSE(go.result());
    EXPECT_EQ(go.reason, 0);
    EXPECT_EQ(go.err.Text(), kSessionEndedText);
    EXPECT_FALSE(Lock());
    if (reopened) {
      EXPECT_NE(Sim().SessionHandle(), runSession);
      EXPECT_NE(Sim().SessionHandle(), 0u);
      EXPECT_FALSE(Sim().IsRunning());
      EXPECT_EQ(go.pc, Sim().ProgramCounter()) << "read on the new session";
    } else {
      EXPECT_EQ(Sim().SessionHandle(), 0u);
      EXPECT_EQ(go.pc, 0xA5A5A5A5u) << "no session to read it from";
    }
  }
}

// --- not connected, and a session that cannot be opened ----------------------------

TEST_F(ExecutionExports, NotConnectedAnswersFalseWithoutTheTool) {
  Load();
  for (const FamilyExport& e : kFamily) {
    SCOPED_TRACE(e.name);
    const IdeVars v = CallAnsweringFalse(e);
    if (IsClearBreak(e.name)) {
      // Alone in the family, it copies the last-error text (empty: nothing failed).
      EXPECT_TRUE(v.err.Written());
      EXPECT_EQ(v.err.Text(), "");
    } else {
      EXPECT_FALSE(v.err.Written());
    }
    EXPECT_FALSE(Lock());
    EXPECT_EQ(TakeLog(), e.log);
  }
  EXPECT_EQ(Sim().JournalCount(), 0);
}

TEST_F(ExecutionExports, SessionThatCannotOpenRaisesAndFreesTheFlag) {
  Load();
  // The vendor DLL is loaded by the first attempt; the loop's logs then hold
  // the exports' own lines alone.
  Connect("PIC99X");  // a part that the tool does not know
  ErrMsgBuffer first;
  ASSERT_TRUE(CallWithErrMsg("DBG_RESET", first).raised);
  for (const FamilyExport& e : kFamily) {
    if (std::string(e.name) == "DBG_GET_TARGET_NAME") continue;  // opens no session
    SCOPED_TRACE(e.name);
    Connect("PIC99X");  // a part that the tool does not know
    TakeLog();
    IdeVars v;
    Invoke(e.name, v);
    ASSERT_TRUE(v.call.raised);
    EXPECT_EQ(v.call.code, platform::kExportExceptionCode);
    EXPECT_EQ(v.call.message, "unable to open device: Initialization of the device database for the requested device failed")
        << "the tool's text for an unknown part";
    EXPECT_EQ(v.pc, 0xA5A5A5A5u);
    EXPECT_EQ(v.reason, 0x5A);
    EXPECT_EQ(v.marker, 7) << "the short forms stop where the exception passes";
    EXPECT_FALSE(v.err.Written());
    EXPECT_FALSE(Lock());
    // The opening lines only (DBG_STEP's own first, then the full form's).
    Lines opening{e.log.front()};
    if (std::string(e.name) == "DBG_STEP") opening.push_back("DBG_STEP2");
    EXPECT_EQ(TakeLog(), opening);
  }
}

// --- step, reset, run --------------------------------------------------------------

TEST_F(ExecutionExports, StepWritesTheProgramCounterWhateverHappened) {
  Load();
  OpenSession();
  IdeVars step = Call("DBG_STEP2");
  EXPECT_TRUE(step.result());
  EXPECT_EQ(step.pc, 1u) << "PIC16: one address per instruction";
  EXPECT_FALSE(step.err.Written());

  // The program counter cannot be read: 0xFFFFFFFF, the step's own answer.
  Sim().SetNextResult("DBTGetPC", static_cast<int32_t>(0x82000001));
  IdeVars unread = Call("DBG_STEP2");
  EXPECT_TRUE(unread.result());
  EXPECT_EQ(unread.pc, 0xFFFFFFFFu);

  // The step fails: False, the program counter still written, no text.
  Sim().SetNextResult("DBTStep", static_cast<int32_t>(0x82000001));
  IdeVars failed = Call("DBG_STEP");
  EXPECT_FALSE(failed.result());
  EXPECT_EQ(failed.pc, 2u);
  EXPECT_EQ(failed.marker, 0);
  EXPECT_FALSE(failed.err.Written());
  EXPECT_EQ(TakeLog(), (Lines{"DBG_STEP2", "DBG_STEP2", "DBG_STEP2", "DBG_STEP2", "DBG_STEP", "DBG_STEP2",
                              "DBG_STEP2", "DONE->DBG_STEP"}));
}

TEST_F(ExecutionExports, RunReturnsAtOnceAndResetAndHaltGiveNoText) {
  Load();
  OpenSession();
  ErrMsgBuffer runErr;
  EXPECT_TRUE(Simple("DBG_RUN", runErr));
  EXPECT_TRUE(runErr.Written());
  EXPECT_EQ(runErr.Text(), "");
  EXPECT_TRUE(Sim().IsRunning()) << "the target runs after the export returned";

  ErrMsgBuffer haltErr;
  EXPECT_TRUE(Simple("DBG_HALT", haltErr));
  EXPECT_FALSE(haltErr.Written());
  EXPECT_TRUE(Sim().WaitIdle());
  EXPECT_FALSE(Sim().IsRunning());

  // Failures: the run hands over the tool's text, reset and halt give none.
  Sim().SetNextResult("DBTRun", static_cast<int32_t>(0x82000016));
  ErrMsgBuffer refusedRun(30);
  EXPECT_FALSE(Simple("DBG_RUN", refusedRun));
  EXPECT_EQ(refusedRun.Text(), std::string("The requested operation failed because the target is running").substr(0, 30));
  Sim().SetNextResult("DBTReset", static_cast<int32_t>(0x82000001));
  ErrMsgBuffer resetErr;
  EXPECT_FALSE(Simple("DBG_RESET", resetErr));
  EXPECT_FALSE(resetErr.Written());
  Sim().SetNextResult("DBTHalt", static_cast<int32_t>(0x82000001));
  ErrMsgBuffer failedHalt;
  EXPECT_FALSE(Simple("DBG_HALT", failedHalt));
  EXPECT_FALSE(failedHalt.Written());
  EXPECT_EQ(Sim().JournalOf("DBTReset").at(0).args.at(1), 1u);
}

// --- breakpoints --------------------------------------------------------------------

TEST_F(ExecutionExports, ShortBreakpointFormsBehaveAsTheFullOnes) {
  Load();
  OpenSession();
  for (const char* set : {"DBG_SET_BREAK", "DBG_SET_BREAK1"}) EXPECT_TRUE(Break(set, 0x10)) << set;
  EXPECT_EQ(Sim().BreakpointCount(0x10), 2);
  for (const char* clear : {"DBG_CLEAR_BREAK", "DBG_CLEAR_BREAK1"}) EXPECT_TRUE(Break(clear, 0x10)) << clear;
  EXPECT_EQ(Sim().BreakpointCount(0x10), 0);
  EXPECT_EQ(TakeLog(), (Lines{"DBG_SET_BREAK1", "DONE->DBG_SET_BREAK", "DBG_SET_BREAK1", "DONE->DBG_SET_BREAK",
                              "DBG_CLEAR_BREAK1", "DONE->DBG_CLEAR_BREAK1", "DBG_CLEAR_BREAK1",
                              "DONE->DBG_CLEAR_BREAK1"}));
  for (const auto& e : Sim().JournalOf("DBTSetBreakpoint")) EXPECT_EQ(e.args.at(1), 0x10u);
}

TEST_F(ExecutionExports, ClearingEveryBreakpointGoesThroughTheList) {
  Load();
  OpenSession();
  for (uint32_t a : {0x10u, 0x20u, 0x30u}) ASSERT_TRUE(Break("DBG_SET_BREAK", a));
  IdeVars all = Call("DBG_CLEAR_BREAK1", 0xFFFFFFFF);
  EXPECT_TRUE(all.result());
  EXPECT_EQ(all.err.Text(), "");
  EXPECT_EQ(Sim().BreakpointCount(), 0);
  std::vector<uint32_t> cleared;
  for (const auto& e : Sim().JournalOf("DBTClearBreakpoint")) cleared.push_back(e.args.at(1));
  EXPECT_EQ(cleared, (std::vector<uint32_t>{0x10, 0x20, 0x30})) << "never 0xFFFFFFFF itself";

  // One address refused by the tool stays listed: False with the tool's text.
  for (uint32_t a : {0x10u, 0x20u}) ASSERT_TRUE(Break("DBG_SET_BREAK", a));
  Sim().SetNextResult("DBTClearBreakpoint", static_cast<int32_t>(0x82000001));
  IdeVars partly = Call("DBG_CLEAR_BREAK", 0xFFFFFFFF);
  EXPECT_FALSE(partly.result());
  EXPECT_EQ(Sim().BreakpointCount(0x10), 1);
  EXPECT_EQ(Sim().BreakpointCount(0x20), 0);
}

TEST_F(ExecutionExports, RefusedBreakpointHandsOverTheToolsText) {
  Load();
  OpenSession();
  Sim().SetBreakpointLimit(1);
  ASSERT_TRUE(Break("DBG_SET_BREAK", 0x10));
  IdeVars refused = Call("DBG_SET_BREAK1", 0x20);
  EXPECT_FALSE(refused.result());
  EXPECT_EQ(refused.err.Text(), "There are no breakpoints available");
  // The failed set is not listed: clearing everything clears one address.
  ASSERT_TRUE(Break("DBG_CLEAR_BREAK", 0xFFFFFFFF));
  EXPECT_EQ(Sim().JournalOf("DBTClearBreakpoint").size(), 1u);
}

// --- the part name -------------------------------------------------------------------

TEST_F(ExecutionExports, TargetNameIsThePartOfTheLastSessionStart) {
  Load();
  Connect("PIC16F877A");
  IdeVars before = Call("DBG_GET_TARGET_NAME");
  EXPECT_TRUE(before.result());
  EXPECT_EQ(before.name.Length(), 0) << "no session was tried yet";
  EXPECT_FALSE(before.err.Written());

  ErrMsgBuffer resetErr;
  ASSERT_TRUE(Simple("DBG_RESET", resetErr));
  const int32_t calls = Sim().JournalCount();
  EXPECT_EQ(Call("DBG_GET_TARGET_NAME").name.Text(), "PIC16F877A");
  IdeVars cut;
  cut.nameCapacity = 0x104;  // only the low 8 bits count: 4
  Invoke("DBG_GET_TARGET_NAME", cut);
  EXPECT_TRUE(cut.result());
  EXPECT_EQ(cut.name.Text(), "PIC1");
  EXPECT_TRUE(cut.name.UntouchedFrom(5));
  EXPECT_EQ(Sim().JournalCount(), calls) << "reading the name makes no tool call";
}

}  // namespace
}  // namespace sessiontest
