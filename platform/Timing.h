// Ticks, sleeping and the calling thread's message pump.
#pragma once
#include <cstdint>

namespace platform {

uint32_t TickCount();        // milliseconds since start-up, wrapping
void SleepMs(uint32_t ms);
// Dispatches every window message waiting for the calling thread (what the
// host's application object does while a long operation waits).
void ProcessMessages();

}  // namespace platform
