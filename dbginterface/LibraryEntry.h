// The library's start-up and shut-down. The entry point runs each unit's
// start-up once when the process attaches the DLL, in link order, and the
// shut-downs in reverse order when it detaches; nothing else happens at load
// (no library is loaded, no thread made, nothing waited for).
#pragma once

namespace library_entry {

// Runs the start-ups in order. When one fails, the units already started are
// shut down again and the answer is false (the load then fails).
bool StartUnits() noexcept;
// Runs the shut-downs of the started units in reverse order.
void StopUnits() noexcept;
// True while the shut-down runs because the process is ending rather than
// because the DLL is freed: other threads are gone then, and a shut-down
// that would wait for one must not.
bool ProcessIsTerminating() noexcept;

}  // namespace library_entry
