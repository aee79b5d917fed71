// The structured exception through which a failure leaves an export for the
// IDE, behind the platform boundary.
//
// The IDE sees one fixed, non-continuable exception code of our own; its
// parameter 0 is the address of the message text (ANSI, NUL-terminated) and
// parameter 1 its length without the NUL. The text lives in a per-thread
// buffer of this module: it stays valid until the same thread raises again
// through this module, or until the module is unloaded.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// Customer range (bit 29 set), severity error: 0xE0 'T' 'B' 0x00.
constexpr uint32_t kExportExceptionCode = 0xE0544200u;
constexpr uint32_t kExportExceptionParameterCount = 2;
// Characters kept of a message; a longer one is cut.
constexpr std::size_t kExportExceptionMessageCapacity = 4095;

// Copies the text (cut to the capacity) into this thread's message buffer.
// Called inside a catch clause, before the C++ exception is finished with.
void StoreExportExceptionMessage(const char* text) noexcept;

// Raises kExportExceptionCode, non-continuable, carrying the stored message.
// Never returns. The caller must hold no object that needs destruction: a
// structured exception does not run C++ destructors of the frames it leaves.
[[noreturn]] void RaiseStoredExportException() noexcept;

}  // namespace platform
