#include "platform/Threads.h"

#include <windows.h>
#include <process.h>

#include "platform/Timing.h"

namespace platform {

std::unique_ptr<Thread> Thread::Start(std::function<void()> body) {
  auto thread = std::make_unique<Thread>(Key{}, std::move(body));
  // _beginthreadex rather than CreateThread: the body uses the C run-time.
  unsigned id = 0;
  const uintptr_t handle = _beginthreadex(nullptr, 0, &Thread::Run, thread.get(), 0, &id);
  if (handle == 0) return nullptr;
  thread->handle_ = reinterpret_cast<void*>(handle);
  thread->id_ = id;
  return thread;
}

unsigned __stdcall Thread::Run(void* self) {
  try {
    static_cast<Thread*>(self)->body_();
  } catch (...) {
    // Nothing may unwind past the thread's first frame.
  }
  return 0;
}

Thread::~Thread() {
  Wait();
  CloseHandle(handle_);
}

void Thread::Wait() {
  for (;;) {
    // Wakes for messages that other threads send to this one (the body may
    // send to a window of the waiting thread and wait for the answer), never
    // for posted ones: those stay queued for the thread's own loop.
    const DWORD r = MsgWaitForMultipleObjects(1, &handle_, FALSE, INFINITE, QS_SENDMESSAGE);
    if (r == WAIT_OBJECT_0) return;
    if (r != WAIT_OBJECT_0 + 1) {
      WaitForSingleObject(handle_, INFINITE);  // the message wait failed: wait plainly
      return;
    }
    // Peeking delivers the sent messages; PM_NOREMOVE leaves every posted
    // message where it is.
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

struct CriticalSection::Impl {
  CRITICAL_SECTION section;
};

CriticalSection::CriticalSection() : impl_(std::make_unique<Impl>()) { InitializeCriticalSection(&impl_->section); }

CriticalSection::~CriticalSection() { DeleteCriticalSection(&impl_->section); }

void CriticalSection::Enter() { EnterCriticalSection(&impl_->section); }

void CriticalSection::Leave() { LeaveCriticalSection(&impl_->section); }

std::unique_ptr<Event> Event::Create() {
  HANDLE handle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!handle) return nullptr;
  return std::make_unique<Event>(Key{}, handle);
}

Event::~Event() { CloseHandle(handle_); }

void Event::Set() { SetEvent(handle_); }

bool Event::WaitPumping(uint32_t ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD spent = GetTickCount() - start;
    const DWORD left = spent >= ms ? 0 : ms - spent;
    HANDLE handle = handle_;
    const DWORD r = MsgWaitForMultipleObjects(1, &handle, FALSE, left, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) return true;
    if (r != WAIT_OBJECT_0 + 1) return false;  // time is up (or the wait failed)
    ProcessMessages();
    if (left == 0) return WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0;
  }
}

}  // namespace platform
