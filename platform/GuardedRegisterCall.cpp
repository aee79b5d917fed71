#include "platform/GuardedRegisterCall.h"

#include <windows.h>

#include <cstddef>

#include "platform/GuardedRegisterCallLayout.h"

namespace {
// The registration record on the guarded call's stack (GuardedRegisterCallLayout.h).
struct GuardedCallRecord {
  void* next;
  void* handler;
  uint32_t magic;
  platform::GuardedCallResult* result;
};
static_assert(offsetof(GuardedCallRecord, magic) == GRC_MAGIC);
static_assert(offsetof(GuardedCallRecord, result) == GRC_RESULT);
static_assert(sizeof(GuardedCallRecord) == GRC_SIZE);

constexpr DWORD kUnwinding = EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND;
}  // namespace

extern "C" {
uint32_t platform_guarded_register_call(uint32_t procedure, uint32_t eax, uint32_t edx, uint32_t ecx,
                                        platform::GuardedCallResult* result);
[[noreturn]] void platform_guarded_call_resume(void* record, EXCEPTION_RECORD* exception);

// Called by the system's dispatcher (cdecl) for a structured exception that
// no frame of the procedure handled. Notes the code, then unwinds to the
// guarded call and leaves through it. This frame is abandoned, so nothing
// here may need destruction.
EXCEPTION_DISPOSITION platform_guarded_call_handler(EXCEPTION_RECORD* exception, void* record, CONTEXT*, void*) {
  if (exception->ExceptionFlags & kUnwinding) return ExceptionContinueSearch;
  static_cast<GuardedCallRecord*>(record)->result->exceptionCode = exception->ExceptionCode;
  platform_guarded_call_resume(record, exception);
}
}  // extern "C"

namespace platform {

GuardedCallResult CallRegisterProcedureGuarded(uint32_t procedure, uint32_t eax, uint32_t edx, uint32_t ecx) {
  GuardedCallResult result;
  result.raised = platform_guarded_register_call(procedure, eax, edx, ecx, &result) != 0;
  return result;
}

}  // namespace platform
