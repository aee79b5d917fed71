// Calls a foreign procedure (the IDE's code) by the IDE's register
// convention, inside a structured-exception frame of our own: a structured
// exception raised by the procedure (a Delphi host raises one for each of its
// exceptions) is caught here instead of ending the thread or the process.
#pragma once
#include <cstdint>

namespace platform {

struct GuardedCallResult {
  bool raised = false;         // a structured exception ended the call
  uint32_t exceptionCode = 0;  // ... with this code
};

// Calls the code at `procedure` with EAX, EDX and ECX as given and no stack
// arguments. The procedure must keep EBX, ESI, EDI, EBP and ESP, as the
// convention demands. When it raises, the frames it left are unwound (its own
// finally handlers run) and the call ends here. The result in EAX is not read.
GuardedCallResult CallRegisterProcedureGuarded(uint32_t procedure, uint32_t eax, uint32_t edx, uint32_t ecx);

}  // namespace platform
