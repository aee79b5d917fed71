// The busy guard of the exports: one guarded command at a
// time. A command takes the flag under a name on entry and clears it on every
// way out; a command that finds it taken is refused with a text that names
// the holder. Pure: no Windows calls.
//
// The IDE calls from one thread; the flag guards against re-entry while an
// export waits with the thread's messages pumped. The test-and-set is atomic
// all the same (the flag and the holder's name change together under a small
// lock), so a host that calls from several threads cannot have two commands
// both take the flag.
#pragma once
#include <cstdint>
#include <string>

namespace command_guard {

// The refusal text; the holder's name follows it.
extern const char* const kBusyText;

// 1 while a guarded command runs, else 0.
uint8_t CommandBusy() noexcept;
// The name under which the flag was last taken; kept after the flag clears.
std::string LastCommand();

// Takes the flag when free (LastCommand := name, true); when held, false and
// LastCommand unchanged. Held afterwards in both cases.
bool TryLockCommand(const std::string& name);
// TryLockCommand; on refusal copies kBusyText + LastCommand into the error
// text (by the short-string copy rule) and answers false. On success the
// error text is left alone.
bool BeginCommand(const std::string& name, uint8_t* errMsg, uint32_t errMsgCapacity);
// Clears the flag, whoever took it; LastCommand keeps its value.
void EndCommand() noexcept;

// Calls EndCommand when it goes out of scope: an export that took the flag
// (or must clear it) holds one, so the flag is cleared on every way out,
// exceptions included, before the export boundary sees the exception.
class EndCommandOnExit {
 public:
  EndCommandOnExit() = default;
  ~EndCommandOnExit() { EndCommand(); }
  EndCommandOnExit(const EndCommandOnExit&) = delete;
  EndCommandOnExit& operator=(const EndCommandOnExit&) = delete;
};

// Unit start-up (flag free, no holder name) and shut-down (name released).
void InitializeCommandGuard();
void FinalizeCommandGuard();

}  // namespace command_guard
