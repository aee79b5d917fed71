// Waits of the calling thread that keep its window messages flowing: an event
// that another thread sets, the message pump that stops at a quit message, and
// a wait that wakes on the event, on a new message or on its time-out.
#pragma once
#include <cstdint>

namespace platform {

// An auto-reset event: Set wakes one wait and stays set until a wait has
// seen it or Reset clears it. Set may be called from any thread.
class TWakeEvent {
 public:
  TWakeEvent();
  ~TWakeEvent();
  TWakeEvent(const TWakeEvent&) = delete;
  TWakeEvent& operator=(const TWakeEvent&) = delete;

  void Set() noexcept;
  void Reset() noexcept;
  // The event's handle (HANDLE), for the waits below.
  void* Handle() const { return handle_; }

 private:
  void* handle_;
};

// Dispatches every window message waiting for the calling thread, as
// ProcessMessages does, but stops at a quit message: that one is taken from
// the queue, not dispatched, and the answer is true with its exit code.
bool ProcessMessagesUntilQuit(int32_t& exitCode);
// Puts a quit message with that exit code on the calling thread's queue again,
// so that the thread's own message loop still ends.
void PostQuit(int32_t exitCode);

enum class TWakeReason { Event, Message, TimedOut };
// Blocks for at most Ms milliseconds until the event is set or a message is
// waiting in the calling thread's queue (one that arrived before the call
// included). Consumes the event's signal.
TWakeReason WaitForEventOrMessage(const TWakeEvent& Event, uint32_t Ms);

}  // namespace platform
