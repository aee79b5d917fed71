#include "platform/StructuredException.h"

#include <windows.h>

#include <cstring>

namespace platform {

namespace {
// One buffer per thread, so that a raise on one thread never overwrites the
// text that another thread's handler is still reading.
thread_local char t_message[kExportExceptionMessageCapacity + 1];
thread_local std::size_t t_length = 0;
}  // namespace

void StoreExportExceptionMessage(const char* text) noexcept {
  std::size_t n = 0;
  if (text) {
    while (n < kExportExceptionMessageCapacity && text[n] != '\0') ++n;
    std::memcpy(t_message, text, n);
  }
  t_message[n] = '\0';
  t_length = n;
}

void RaiseStoredExportException() noexcept {
  const ULONG_PTR parameters[kExportExceptionParameterCount] = {
      reinterpret_cast<ULONG_PTR>(t_message), static_cast<ULONG_PTR>(t_length)};
  RaiseException(kExportExceptionCode, EXCEPTION_NONCONTINUABLE, kExportExceptionParameterCount, parameters);
  // A non-continuable exception never comes back here: a handler that asks
  // to continue gets EXCEPTION_NONCONTINUABLE_EXCEPTION from the system.
  __builtin_trap();
}

}  // namespace platform
