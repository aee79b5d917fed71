// The standard shape of a guarded tool export, shared by the export families:
//
//   log the entry line; take the busy flag (refused: False with the busy
//   text); when the tool interface counts as connected, run the operation
//   (not connected: False, error text left alone); clear the flag on every
//   way out; log the closing line, also after a refusal or a "not connected"
//   answer, but not when an exception leaves the export.
//
// Call it inside RaisingExport (ExportBoundary.h): the flag is cleared by the
// time the exception reaches the boundary, and the closing line is skipped.
#pragma once
#include <cstdint>
#include <string>

#include "dbginterface/CommandGuard.h"
#include "dbginterface/IcdInterface.h"
#include "dbginterface/ShortStrings.h"
#include "support/DebugLog.h"

// The texts of one guarded command: the name under which it takes the busy
// flag and its two log lines.
struct TGuardedCommand {
  const char* BusyName;
  const char* EntryLine;
  const char* ClosingLine;
};

// What a command does when the tool interface does not count as connected.
enum class TWhenNotConnected {
  LeaveErrMsg,    // the rule: the error text is not written
  CopyLastError,  // the tool interface's last-error text goes to the error text
};

// The tool interface's last-error text (empty after a success) into ErrMsg.
inline void CopyLastErrorText(IIcd& icd, uint8_t* errMsg, uint32_t errMsgCapacity) {
  std::string text;
  icd.GetLastErrorText(text);
  CopyToErrMsg(text, errMsg, errMsgCapacity);
}

// operation(IIcd&) -> bool: the command's own work, run only when connected.
template <class Operation>
bool RunGuardedCommand(const TGuardedCommand& command, uint8_t* errMsg, uint32_t errMsgCapacity,
                       Operation&& operation,
                       TWhenNotConnected whenNotConnected = TWhenNotConnected::LeaveErrMsg) {
  TDebugLog::Log(command.EntryLine);
  bool result = false;
  if (command_guard::BeginCommand(command.BusyName, errMsg, errMsgCapacity)) {
    command_guard::EndCommandOnExit end;
    if (IsIcdConnected()) {
      result = operation(*GetIcd());
    } else if (whenNotConnected == TWhenNotConnected::CopyLastError) {
      CopyLastErrorText(*GetIcd(), errMsg, errMsgCapacity);
    }
  }
  TDebugLog::Log(command.ClosingLine);
  return result;
}
