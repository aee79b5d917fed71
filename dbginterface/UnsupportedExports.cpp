// The exports that do no work on the tool: constant answers, refusals of what
// this tool cannot do, connection probes and accepted no-ops. None of them
// reaches the vendor DLL; several take the busy guard like a real command, so
// they are refused while another command runs and hold the flag while they do.
//
// Parameters the IDE passes but nothing reads are unnamed 32-bit slots; only
// their number and place fix the register and stack footprint. Stack slots
// are declared in reverse order (dbginterface/RegisterConvention.h).
#include "dbginterface/UnsupportedExports.h"

#include <cstdint>

#include "dbginterface/CommandGuard.h"
#include "dbginterface/ExportBoundary.h"
#include "dbginterface/IcdInterface.h"
#include "dbginterface/RegisterConvention.h"
#include "dbginterface/ShortStrings.h"
#include "support/DebugLog.h"

namespace {

using command_guard::BeginCommand;
using command_guard::EndCommandOnExit;

constexpr const char* kNotSupportedText = "Current ICD type does not support this operation";
constexpr uint8_t kRevision = 255;

void WriteNotSupported(uint8_t* errMsg, uint32_t errMsgCapacity) {
  CopyToErrMsg(kNotSupportedText, errMsg, errMsgCapacity);
}

// Unguarded refusal: runs whatever the busy flag says and never touches it.
bool Refuse(uint8_t* errMsg, uint32_t errMsgCapacity) {
  WriteNotSupported(errMsg, errMsgCapacity);
  return false;
}

// Guarded refusal: the refusal text under the flag, or the busy text of a
// refused guard. True when the flag was taken.
bool RefuseUnderGuard(const char* guardName, uint8_t* errMsg, uint32_t errMsgCapacity) {
  if (!BeginCommand(guardName, errMsg, errMsgCapacity)) return false;
  EndCommandOnExit end;
  WriteNotSupported(errMsg, errMsgCapacity);
  return true;
}

// Guarded refusal after the connected check: while not connected the error
// text is left alone. Always False.
bool RefuseWhenConnected(const char* guardName, uint8_t* errMsg, uint32_t errMsgCapacity) {
  if (!BeginCommand(guardName, errMsg, errMsgCapacity)) return false;
  EndCommandOnExit end;
  if (IsIcdConnected()) WriteNotSupported(errMsg, errMsgCapacity);
  return false;
}

// Refusal after the connected check that clears the busy flag without having
// taken it, whoever holds it, on every way out. Always False.
bool RefuseWhenConnectedAndClearBusy(uint8_t* errMsg, uint32_t errMsgCapacity) {
  EndCommandOnExit end;
  if (IsIcdConnected()) WriteNotSupported(errMsg, errMsgCapacity);
  return false;
}

// Connection probe under the guard; the error text is written only by a
// busy guard.
bool ProbeConnection(const char* guardName, uint8_t* errMsg, uint32_t errMsgCapacity) {
  if (!BeginCommand(guardName, errMsg, errMsgCapacity)) return false;
  EndCommandOnExit end;
  return IsIcdConnected();
}

// Guarded no-op: True under the flag, the busy text and False otherwise.
bool AcceptUnderGuard(const char* guardName, uint8_t* errMsg, uint32_t errMsgCapacity) {
  if (!BeginCommand(guardName, errMsg, errMsgCapacity)) return false;
  EndCommandOnExit end;
  return true;
}

}  // namespace

// --- constant answers: no guard, no log, no error text ----------------------

TB_EXPORT bool DBG_TOLVA_CHECK() {
  return RaisingExport([] { return true; });
}

TB_EXPORT bool DBG_BRIK_CHECK() {
  return RaisingExport([] { return true; });
}

TB_EXPORT bool DBG_SET_TARGET_OUTPUT() {
  return RaisingExport([] { return true; });
}

// Four slots: three in registers, one on the stack.
TB_EXPORT bool DBG_LAUNCH_CONFIGURATION(uint32_t, uint32_t, uint32_t, uint32_t) {
  return RaisingExport([] { return true; });
}

TB_EXPORT int32_t DBG_PASSTHROUGH() {
  return RaisingExport([] { return int32_t{0}; });
}

TB_EXPORT int32_t DBG_QUERY_TARGET_STATUS() {
  return RaisingExport([] { return int32_t{0}; });
}

TB_EXPORT void DBG_SET_SLOT() {
  RaisingExport([] {});
}

// --- unguarded refusals: answered even while another command runs ------------

TB_EXPORT bool DBG_SEND_TARGET_INPUT(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] { return Refuse(errMsg, errMsgCapacity); });
}

// Declared: three slots, ErrMsg, two slots.
TB_EXPORT bool DBG_SET_RAM_BREAK(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t errMsgCapacity,
                                 uint8_t* errMsg) {
  return RaisingExport([&] { return Refuse(errMsg, errMsgCapacity); });
}

// Declared: one slot, ErrMsg, one slot.
TB_EXPORT bool DBG_CLEAR_RAM_BREAK(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity, uint32_t) {
  return RaisingExport([&] { return Refuse(errMsg, errMsgCapacity); });
}

// --- guarded refusals ------------------------------------------------------------

// Its closing line names another command, as the IDE's logs have always shown it.
TB_EXPORT bool DBG_TEST_TARGET(uint32_t, uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] {
    TDebugLog::Log("DBG_TEST_TARGET");
    if (RefuseUnderGuard("DBG_TEST_TARGET", errMsg, errMsgCapacity)) TDebugLog::Log("DONE->DBG_SET_TARGET_MODE");
    return false;
  });
}

TB_EXPORT bool DBG_TEST_ICD(uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] {
    RefuseUnderGuard("DBG_TEST_ICD", errMsg, errMsgCapacity);
    return false;
  });
}

TB_EXPORT bool DBG_TEST_ICD1(uint32_t, uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] {
    RefuseUnderGuard("DBG_TEST_ICD1", errMsg, errMsgCapacity);
    return false;
  });
}

TB_EXPORT bool DBG_WRITE_REVISION(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] {
    RefuseUnderGuard("DBG_WRITE_REVISION", errMsg, errMsgCapacity);
    return false;
  });
}

TB_EXPORT bool DBG_MCLR_VDD(uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] {
    RefuseUnderGuard("DBG_MCLR_VDD", errMsg, errMsgCapacity);
    return false;
  });
}

TB_EXPORT bool DBG_FORCE_CHIP(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] {
    RefuseUnderGuard("DBG_FORCE_CHIP_ID", errMsg, errMsgCapacity);
    return false;
  });
}

TB_EXPORT bool DBG_CALC_CHECKSUM(uint32_t, uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] {
    RefuseUnderGuard("DBG_CALC_CHECKSUM", errMsg, errMsgCapacity);
    return false;
  });
}

TB_EXPORT bool DBG_WRITE_HSTACK(uint32_t, uint32_t, uint32_t, uint32_t errMsgCapacity, uint8_t* errMsg) {
  return RaisingExport([&] {
    RefuseUnderGuard("DBG_WRITE_STACK", errMsg, errMsgCapacity);
    return false;
  });
}

// --- guarded refusals after the connected check ------------------------------

// Declared: seven slots (three in registers, four on the stack), ErrMsg.
TB_EXPORT bool DBG_TEST_PRODUCTION(uint32_t, uint32_t, uint32_t, uint32_t errMsgCapacity, uint8_t* errMsg, uint32_t,
                                   uint32_t, uint32_t, uint32_t) {
  return RaisingExport([&] { return RefuseWhenConnected("DBG_TEST_PRODUCTION", errMsg, errMsgCapacity); });
}

TB_EXPORT bool DBG_SET_PROGRAMMING_VOLTAGE(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] { return RefuseWhenConnected("DBG_SET_PROGRAMMING_VOLTAGE", errMsg, errMsgCapacity); });
}

// Declared: four slots (three in registers, one on the stack), ErrMsg.
TB_EXPORT bool DBG_READ_CONFIGURATION(uint32_t, uint32_t, uint32_t, uint32_t errMsgCapacity, uint8_t* errMsg,
                                      uint32_t) {
  return RaisingExport([&] { return RefuseWhenConnected("DBG_READ_CONFIGURATION", errMsg, errMsgCapacity); });
}

TB_EXPORT bool DBG_READ_HSTACK(uint32_t, uint32_t, uint32_t, uint32_t errMsgCapacity, uint8_t* errMsg) {
  return RaisingExport([&] { return RefuseWhenConnected("DBG_READ_HSTACK", errMsg, errMsgCapacity); });
}

TB_EXPORT bool DBG_TOLVA_SET_TARGET(uint32_t, uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] { return RefuseWhenConnected("DBG_TOLVA_SET_TARGET", errMsg, errMsgCapacity); });
}

TB_EXPORT bool DBG_TOLVA_DEACTIVATE(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] { return RefuseWhenConnected("DBG_TOLVA_DEACTIVATE", errMsg, errMsgCapacity); });
}

TB_EXPORT bool DBG_TOLVA_SET_STATUS(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] { return RefuseWhenConnected("DBG_TOLVA_SET_STATUS", errMsg, errMsgCapacity); });
}

TB_EXPORT bool DBG_TOLVA_PRODUCTION(uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] { return RefuseWhenConnected("DBG_TOLVA_PRODUCTION", errMsg, errMsgCapacity); });
}

TB_EXPORT bool DBG_TOLVA_BUTTON_CONTROL(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] { return RefuseWhenConnected("DBG_TOLVA_BUTTON_CONTROL", errMsg, errMsgCapacity); });
}

TB_EXPORT bool DBG_TOLVA_PRODUCTION_TEST(uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] { return RefuseWhenConnected("DBG_TOLVA_PRODUCTION_TEST", errMsg, errMsgCapacity); });
}

TB_EXPORT bool DBG_START_BOOTLOADER(uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] { return RefuseWhenConnected("DBG_START_BOOTLOADER", errMsg, errMsgCapacity); });
}

// --- refusals that clear the busy flag without taking it ----------------------

TB_EXPORT bool DBG_GET_DEVICE_ID(uint32_t, uint32_t, uint32_t, uint32_t errMsgCapacity, uint8_t* errMsg) {
  return RaisingExport([&] { return RefuseWhenConnectedAndClearBusy(errMsg, errMsgCapacity); });
}

TB_EXPORT bool DBG_TOLVA_BUTTON_PRESSED(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] { return RefuseWhenConnectedAndClearBusy(errMsg, errMsgCapacity); });
}

// --- connection probes -------------------------------------------------------------

TB_EXPORT bool DBG_ICD_RESET(uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] { return ProbeConnection("DBG_ICD_RESET", errMsg, errMsgCapacity); });
}

TB_EXPORT bool DBG_TEST_COMM(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] { return ProbeConnection("DBG_TEST_COMM", errMsg, errMsgCapacity); });
}

TB_EXPORT bool DBG_SET_BREAK_MODE(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] { return ProbeConnection("DBG_SET_BREAK_MODE", errMsg, errMsgCapacity); });
}

TB_EXPORT bool DBG_SET_ERASE_MODE(uint32_t, uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] { return ProbeConnection("DBG_SET_ERASE_MODE", errMsg, errMsgCapacity); });
}

TB_EXPORT bool DBG_SET_BURN_MODE(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] { return ProbeConnection("DBG_SET_BURN_MODE", errMsg, errMsgCapacity); });
}

// Declared: two slots, ErrMsg, one slot.
TB_EXPORT bool DBG_CALIBRATE_TARGET(uint32_t, uint32_t, uint8_t* errMsg, uint32_t, uint32_t errMsgCapacity) {
  return RaisingExport([&] { return ProbeConnection("DBG_CALIBRATE_TARGET", errMsg, errMsgCapacity); });
}

// --- guarded no-ops ------------------------------------------------------------------

// Revision := 255 under the flag; a refused call leaves it unwritten. A nil
// address from the IDE is not written either.
TB_EXPORT bool DBG_READ_REVISION(uint8_t* revision, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] {
    if (!BeginCommand("DBG_READ_REVISION", errMsg, errMsgCapacity)) return false;
    EndCommandOnExit end;
    if (revision) *revision = kRevision;
    return true;
  });
}

// Declared: four slots (three in registers, one on the stack), ErrMsg.
TB_EXPORT bool DBG_SEND_LL_COMMAND(uint32_t, uint32_t, uint32_t, uint32_t errMsgCapacity, uint8_t* errMsg, uint32_t) {
  return RaisingExport([&] { return AcceptUnderGuard("DBG_SEND_LL_COMMAND", errMsg, errMsgCapacity); });
}

// The callback address is accepted and never kept or called.
TB_EXPORT bool DBG_SET_WARNING_CALLBACK(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] { return AcceptUnderGuard("DBG_SET_WARNING_CALLBACK", errMsg, errMsgCapacity); });
}

TB_EXPORT bool DBG_SET_TARGET_ERROR_CALLBACK(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] { return AcceptUnderGuard("DBG_SET_TARGET_ERROR_CALLBACK", errMsg, errMsgCapacity); });
}

TB_EXPORT bool DBG_GET_CLOCK_SPEED(uint32_t, uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] { return AcceptUnderGuard("DBG_GET_CLOCK_SPEED", errMsg, errMsgCapacity); });
}

// True under the flag. It clears the flag also after a refusal, so the
// command that held it no longer does, although it may still be running.
TB_EXPORT bool DBG_SET18FJCHIP(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity) {
  return RaisingExport([&] {
    EndCommandOnExit end;
    return BeginCommand("DBG_SET18FJCHIP", errMsg, errMsgCapacity);
  });
}
