// The frame's own exports: version, lock and the log
// switches. None of them takes the busy guard.
#include <cstdint>

#include "dbginterface/ExportBoundary.h"
#include "dbginterface/RegisterConvention.h"
#include "dbginterface/ShortStrings.h"
#include "dbginterface/CommandGuard.h"
#include "support/DebugLog.h"

namespace {
constexpr const char* kDllVersion = "5.040";
}  // namespace

// Logs "Start Log", then switches logging on; True.
TB_EXPORT bool DBG_STARTLOG() {
  return RaisingExport([] {
    TDebugLog::Log("Start Log");
    TDebugLog::Instance().SetEnabled(true);
    return true;
  });
}

// Logs "End Log", then switches logging off, which writes "mplabTools.log"
// when logging was on. A log file that cannot be written passes out to the
// IDE; logging then stays on with every line kept for the next attempt.
TB_EXPORT bool DBG_FINISHLOG() {
  return RaisingExport([] {
    TDebugLog::Log("End Log");
    TDebugLog::Instance().SetEnabled(false);
    return true;
  });
}

// Reads nothing (no stack arguments) and does nothing.
TB_EXPORT void DBG_ADD_LOG_MSG() {
  RaisingExport([] {});
}

// The version text, as a short-string result (its buffer arrives in EAX).
TB_EXPORT void DBG_DLL_VERSION(uint8_t* result) {
  RaisingExport([result] { WriteShortStringResult(result, kDllVersion); });
}

// The busy flag: 1 while a guarded command runs, else 0.
TB_EXPORT int32_t DBG_LOCK() {
  return RaisingExport([] { return static_cast<int32_t>(command_guard::CommandBusy()); });
}
