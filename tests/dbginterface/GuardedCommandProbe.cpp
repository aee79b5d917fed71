// Deliverable toolbridge_a with two more exports for the frame's tests: a
// stand-in for a guarded command that is still running, as DBG_GO2 is while
// it waits for a halt and the IDE's other calls reach the library. It takes
// the busy flag and keeps it until told to clear it.
#include "dbginterface/CommandGuard.h"
#include "dbginterface/ExportBoundary.h"
#include "dbginterface/RegisterConvention.h"

// True when the flag was free and is now held under "PROBE_COMMAND".
TB_EXPORT bool PROBE_BEGIN_COMMAND() {
  return RaisingExport([] { return command_guard::TryLockCommand("PROBE_COMMAND"); });
}

// Clears the flag, as the command's way out does.
TB_EXPORT void PROBE_END_COMMAND() {
  RaisingExport([] { command_guard::EndCommand(); });
}
