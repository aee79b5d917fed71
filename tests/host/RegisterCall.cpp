// The C++ half of the call thunk: the SEH handler that the thunk installs.
// (This is the IDE's side of the boundary, so it uses the Windows headers
// directly.)
#include "tests/host/RegisterCall.h"

#include <windows.h>

#include <cstddef>
#include <cstring>

#include "platform/StructuredException.h"

static_assert(offsetof(TbCall, fn) == TBCALL_FN);
static_assert(offsetof(TbCall, slotCount) == TBCALL_SLOT_COUNT);
static_assert(offsetof(TbCall, slots) == TBCALL_SLOTS);
static_assert(offsetof(TbCall, eax) == TBCALL_EAX);
static_assert(offsetof(TbCall, edx) == TBCALL_EDX);
static_assert(offsetof(TbCall, espDelta) == TBCALL_ESP_DELTA);
static_assert(offsetof(TbCall, clobbered) == TBCALL_CLOBBERED);
static_assert(kTbMaxParameters == EXCEPTION_MAXIMUM_PARAMETERS);

namespace {
// The thunk's registration record (RegisterCallLayout.h).
struct TbFrame {
  void* next;
  void* handler;
  TbCall* call;
  uint32_t magic;
  uint32_t savedEax;
  uint32_t savedEdx;
};
static_assert(offsetof(TbFrame, call) == TBFRAME_CALL);
static_assert(offsetof(TbFrame, magic) == TBFRAME_MAGIC);
static_assert(sizeof(TbFrame) == TBFRAME_SIZE);

constexpr DWORD kUnwinding = 0x2 | 0x4;  // EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND
}  // namespace

extern "C" {
[[noreturn]] void tb_unwind_and_resume(void* frame, EXCEPTION_RECORD* record);

// Called by the system's dispatcher (cdecl) for an exception raised inside
// the call. Records it, then unwinds to the thunk and leaves through it; no
// object with a destructor may live here, since this frame is abandoned.
EXCEPTION_DISPOSITION tb_seh_handler(EXCEPTION_RECORD* record, void* frame, CONTEXT*, void*) {
  if (record->ExceptionFlags & kUnwinding) return ExceptionContinueSearch;
  TbCall* call = static_cast<TbFrame*>(frame)->call;
  call->raised = 1;
  call->code = record->ExceptionCode;
  call->flags = record->ExceptionFlags;
  const DWORD count = record->NumberParameters < kTbMaxParameters ? record->NumberParameters : kTbMaxParameters;
  call->parameterCount = record->NumberParameters;
  for (DWORD i = 0; i < count; ++i) call->parameters[i] = static_cast<uint32_t>(record->ExceptionInformation[i]);
  call->messageLength = 0;
  call->message[0] = '\0';
  if (record->ExceptionCode == platform::kExportExceptionCode && count >= 2 && record->ExceptionInformation[0]) {
    size_t n = record->ExceptionInformation[1];
    if (n > kTbMaxMessage) n = kTbMaxMessage;
    std::memcpy(call->message, reinterpret_cast<const char*>(record->ExceptionInformation[0]), n);
    call->message[n] = '\0';
    call->messageLength = static_cast<uint32_t>(record->ExceptionInformation[1]);
  }
  tb_unwind_and_resume(frame, record);
}
}  // extern "C"
