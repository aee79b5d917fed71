// The test host's call thunk: calls a function by the IDE's register
// convention, checks the stack and the callee-saved registers afterwards,
// and catches a structured exception raised inside the call.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tests/host/RegisterCallLayout.h"

extern "C" {

constexpr std::size_t kTbMaxParameters = 15;  // EXCEPTION_MAXIMUM_PARAMETERS
constexpr std::size_t kTbMaxMessage = 8191;

struct TbCall {
  // In: the function and its argument slots in declaration order; slots 0..2
  // go to EAX, EDX, ECX, the rest are pushed left to right.
  void* fn;
  uint32_t slotCount;
  const uint32_t* slots;
  // Out, after a return:
  uint32_t eax;
  uint32_t edx;
  int32_t espDelta;    // ESP after the call minus ESP before the pushes
  uint32_t clobbered;  // TB_CLOBBERED_* bits of registers not preserved
  // Out, after a structured exception:
  uint32_t raised;
  uint32_t code;
  uint32_t flags;
  uint32_t parameterCount;
  uint32_t parameters[kTbMaxParameters];
  uint32_t messageLength;        // our exception code: the text's length
  char message[kTbMaxMessage + 1];  // ... and its copy, NUL-terminated
};

// 0 when the call returned, 1 when a structured exception ended it (the
// thunk's frame then has been unwound to and unlinked).
uint32_t tb_register_call(TbCall* call);
// The head of this thread's SEH chain (FS:[0]).
void* tb_seh_head(void);

}  // extern "C"
