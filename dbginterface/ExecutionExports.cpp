// The execution and breakpoint exports: reset, run, run and wait for the
// halt, halt, stop, step, breakpoints and the target's part name. Each is a
// thin frame around one or two operations of the tool interface. The
// numbered forms do the work; the short forms fill in arguments, call them
// and look after the IDE's Marker byte.
#include <cstdint>
#include <string>

#include "dbginterface/ExportArguments.h"
#include "dbginterface/ExportBoundary.h"
#include "dbginterface/GuardedExport.h"
#include "dbginterface/IcdInterface.h"
#include "dbginterface/RegisterConvention.h"
#include "dbginterface/ShortStrings.h"
#include "support/DebugLog.h"

namespace {

const TGuardedCommand kReset{"DBG_RESET", "DBG_RESET", "DONE -> DBG_RESET"};
const TGuardedCommand kHalt{"DBG_HALT", "DBG_HALT", "DONE->DBG_HALT"};
const TGuardedCommand kRun{"DBG_RUN", "DBG_RUN", "DONE->DBG_RUN"};
const TGuardedCommand kGetTargetName{"DBG_GET_TARGET_NAME", "DBG_GET_TARGET_NAME", "DONE->DBG_GET_TARGET_NAME"};
const TGuardedCommand kGo{"DBG_GO2", "DBG_GO", "DONE->DBG_GO2"};
const TGuardedCommand kStep{"DBG_STEP2", "DBG_STEP2", "DBG_STEP2"};
const TGuardedCommand kSetBreak{"DBG_SET_BREAK", "DBG_SET_BREAK1", "DONE->DBG_SET_BREAK"};
const TGuardedCommand kClearBreak{"DBG_CLEAR_BREAK", "DBG_CLEAR_BREAK1", "DONE->DBG_CLEAR_BREAK1"};

constexpr const char* kStopEntryLine = "DBG_STOP";
constexpr const char* kStopClosingLine = "DONE->DBG_STOP";
constexpr const char* kStepShortEntryLine = "DBG_STEP";
constexpr const char* kStepShortClosingLine = "DONE->DBG_STEP";

// Written into the part name first, so that every answer but a successful one
// leaves it there.
constexpr const char* kUnknownTargetName = "???";

// The IDE's halt-reason code for each THaltReason: other 0, halt requested 0,
// breakpoint 1, watchdog 2.
constexpr uint8_t kIdeHaltReason[] = {0x00, 0x00, 0x01, 0x02};
constexpr uint8_t kIdeHaltReasonOther = 0x00;

uint8_t IdeHaltReason(THaltReason reason) {
  const auto index = static_cast<std::size_t>(reason);
  return index < sizeof kIdeHaltReason ? kIdeHaltReason[index] : kIdeHaltReasonOther;
}

// DBG_GO2: starts the target and waits for the halt (the wait pumps the
// thread's messages; guarded exports reached meanwhile are refused, DBG_STOP
// halts the target). The program counter is read whether or not the run
// started; the error text is the outcome of that read, unless the device
// failed the run itself (no halt could be reported, or the run's session
// ended): then it says why.
bool Go(uint32_t* programCounter, uint8_t* reason, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RunGuardedCommand(kGo, errMsg, errMsgCapacity, [&](IIcd& icd) {
    uint32_t pc = LoadFrom<uint32_t>(programCounter);
    THaltReason halt = hrOther;
    const bool ran = icd.Go(pc, halt);
    StoreTo<uint32_t>(programCounter, pc);
    // A run that did not start gives no halt reason: the IDE sees "other".
    StoreTo<uint8_t>(reason, ran ? IdeHaltReason(halt) : kIdeHaltReasonOther);
    CopyLastErrorText(icd, errMsg, errMsgCapacity);
    return ran;
  });
}

// DBG_STEP2: one instruction; the program counter afterwards (0xFFFFFFFF when
// it cannot be read) is written whether or not the step succeeded.
bool Step(uint32_t* programCounter, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RunGuardedCommand(kStep, errMsg, errMsgCapacity, [&](IIcd& icd) {
    const bool stepped = icd.Step();
    StoreTo<uint32_t>(programCounter, static_cast<uint32_t>(icd.GetPC()));
    return stepped;
  });
}

bool SetBreak(uint32_t address, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RunGuardedCommand(kSetBreak, errMsg, errMsgCapacity, [&](IIcd& icd) {
    const bool set = icd.SetBreakpoint(address);
    CopyLastErrorText(icd, errMsg, errMsgCapacity);
    return set;
  });
}

// 0xFFFFFFFF clears every breakpoint. The last-error text is copied also when
// the tool interface is not connected.
bool ClearBreak(uint32_t address, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RunGuardedCommand(
      kClearBreak, errMsg, errMsgCapacity,
      [&](IIcd& icd) {
        const bool cleared = icd.ClearBreakpoint(address);
        CopyLastErrorText(icd, errMsg, errMsgCapacity);
        return cleared;
      },
      TWhenNotConnected::CopyLastError);
}

}  // namespace

TB_EXPORT bool DBG_RESET(uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport(
      [&] { return RunGuardedCommand(kReset, errMsg, errMsgCapacity, [](IIcd& icd) { return icd.Reset(); }); });
}

TB_EXPORT bool DBG_HALT(uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport(
      [&] { return RunGuardedCommand(kHalt, errMsg, errMsgCapacity, [](IIcd& icd) { return icd.Halt(); }); });
}

// Halts the target without the busy guard, so that it also reaches a target
// that DBG_GO2 is waiting for.
TB_EXPORT bool DBG_STOP(uint8_t* /*errMsg*/, uint32_t /*errMsgCapacity*/) {
  return RaisingExport([] {
    TDebugLog::Log(kStopEntryLine);
    const bool result = IsIcdConnected() && GetIcd()->Halt();
    TDebugLog::Log(kStopClosingLine);
    return result;
  });
}

// Starts the target and returns at once.
TB_EXPORT bool DBG_RUN(uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] {
    return RunGuardedCommand(kRun, errMsg, errMsgCapacity, [&](IIcd& icd) {
      const bool started = icd.Run();
      CopyLastErrorText(icd, errMsg, errMsgCapacity);
      return started;
    });
  });
}

// The part name with which the device last tried to open a session. Declared
// order: Name (two slots), Reserved, ErrMsg (both slots on the stack).
TB_EXPORT bool DBG_GET_TARGET_NAME(uint8_t* name, uint32_t nameCapacity, uint32_t /*reserved*/,
                                   uint32_t errMsgCapacity, uint8_t* errMsg) {
  return RaisingExport([&] {
    CopyToErrMsg(kUnknownTargetName, name, nameCapacity);
    return RunGuardedCommand(kGetTargetName, errMsg, errMsgCapacity, [&](IIcd& icd) {
      std::string chipName;
      icd.GetChipName(chipName);
      CopyToErrMsg(chipName, name, nameCapacity);
      return true;
    });
  });
}

// Declared order: ProgramCounter, Reserved, Reason, ErrMsg (two slots), Flag;
// the last three slots lie on the stack.
TB_EXPORT bool DBG_GO2(uint32_t* programCounter, uint32_t /*reserved*/, uint8_t* reason, TBooleanArg /*flag*/,
                       uint32_t errMsgCapacity, uint8_t* errMsg) {
  return RaisingExport([&] { return Go(programCounter, reason, errMsg, errMsgCapacity); });
}

// DBG_GO2, then Marker's byte := 0.
TB_EXPORT bool DBG_GO(uint32_t* programCounter, uint8_t* marker, uint8_t* reason, uint32_t errMsgCapacity,
                      uint8_t* errMsg) {
  return RaisingExport([&] {
    const bool result = Go(programCounter, reason, errMsg, errMsgCapacity);
    StoreTo<uint8_t>(marker, 0);
    return result;
  });
}

// DBG_GO2 with the IDE's Flag; Marker's byte keeps its value.
TB_EXPORT bool DBG_GO1(uint32_t* programCounter, uint8_t* marker, uint8_t* reason, TBooleanArg /*flag*/,
                       uint32_t errMsgCapacity, uint8_t* errMsg) {
  return RaisingExport([&] {
    const uint8_t kept = LoadFrom<uint8_t>(marker);
    const bool result = Go(programCounter, reason, errMsg, errMsgCapacity);
    StoreTo<uint8_t>(marker, kept);
    return result;
  });
}

// Declared order: ProgramCounter, Reserved (one slot), Reserved (byte),
// ErrMsg (both slots on the stack).
TB_EXPORT bool DBG_STEP2(uint32_t* programCounter, uint32_t /*reserved*/, TBooleanArg /*reserved*/,
                         uint32_t errMsgCapacity, uint8_t* errMsg) {
  return RaisingExport([&] { return Step(programCounter, errMsg, errMsgCapacity); });
}

// Logs its own two lines around DBG_STEP2, then Marker's byte := 0.
TB_EXPORT bool DBG_STEP(uint32_t* programCounter, uint8_t* marker, TBooleanArg /*flag*/, uint32_t errMsgCapacity,
                        uint8_t* errMsg) {
  return RaisingExport([&] {
    TDebugLog::Log(kStepShortEntryLine);
    const bool result = Step(programCounter, errMsg, errMsgCapacity);
    StoreTo<uint8_t>(marker, 0);
    TDebugLog::Log(kStepShortClosingLine);
    return result;
  });
}

// Declared order: Address, ErrMsg, Reserved, Reserved (both on the stack).
TB_EXPORT bool DBG_SET_BREAK1(uint32_t address, uint8_t* errMsg, uint32_t errMsgCapacity, uint32_t /*reserved2*/,
                              uint32_t /*reserved1*/) {
  return RaisingExport([&] { return SetBreak(address, errMsg, errMsgCapacity); });
}

TB_EXPORT bool DBG_SET_BREAK(uint32_t address, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] { return SetBreak(address, errMsg, errMsgCapacity); });
}

// Declared order: Address, ErrMsg, Reserved (on the stack).
TB_EXPORT bool DBG_CLEAR_BREAK1(uint32_t address, uint8_t* errMsg, uint32_t errMsgCapacity, uint32_t /*reserved*/) {
  return RaisingExport([&] { return ClearBreak(address, errMsg, errMsgCapacity); });
}

TB_EXPORT bool DBG_CLEAR_BREAK(uint32_t address, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] { return ClearBreak(address, errMsg, errMsgCapacity); });
}
