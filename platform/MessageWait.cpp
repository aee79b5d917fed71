#include "platform/MessageWait.h"

#include <windows.h>

#include <new>

namespace platform {

TWakeEvent::TWakeEvent() : handle_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {
  if (!handle_) throw std::bad_alloc();
}

TWakeEvent::~TWakeEvent() { CloseHandle(handle_); }

void TWakeEvent::Set() noexcept { SetEvent(handle_); }

void TWakeEvent::Reset() noexcept { ResetEvent(handle_); }

bool ProcessMessagesUntilQuit(int32_t& exitCode) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      exitCode = static_cast<int32_t>(msg.wParam);
      return true;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return false;
}

void PostQuit(int32_t exitCode) { PostQuitMessage(exitCode); }

TWakeReason WaitForEventOrMessage(const TWakeEvent& Event, uint32_t Ms) {
  HANDLE handle = Event.Handle();
  // MWMO_INPUTAVAILABLE: a message already in the queue also ends the wait,
  // not only one that arrives during it.
  const DWORD r = MsgWaitForMultipleObjectsEx(1, &handle, Ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  if (r == WAIT_OBJECT_0) return TWakeReason::Event;
  if (r == WAIT_OBJECT_0 + 1) return TWakeReason::Message;
  // A wait that failed must still take its time, or the caller's loop spins.
  if (r == WAIT_FAILED) Sleep(Ms);
  return TWakeReason::TimedOut;
}

}  // namespace platform
