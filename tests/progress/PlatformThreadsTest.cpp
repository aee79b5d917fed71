// The platform pieces under the progress thread: the guarded register call,
// the stop event's pumping wait and the thread object.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

#include "dbginterface/RegisterConvention.h"
#include "platform/GuardedRegisterCall.h"
#include "platform/Threads.h"
#include "tests/dialogs/DialogDriver.h"
#include "tests/progress/ProgressRecorder.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void* SehHead() {
  void* head;
  __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}

// What the procedure received, and how it ends.
uint32_t g_eax, g_edx, g_ecx;
uint32_t g_raise;
TB_REGISTER void Procedure(uint32_t eax, uint32_t edx, uint32_t ecx) {
  g_eax = eax;
  g_edx = edx;
  g_ecx = ecx;
  if (g_raise == EXCEPTION_ACCESS_VIOLATION) {
    volatile uintptr_t address = 0x10;
    *reinterpret_cast<volatile uint32_t*>(address) = 0;
  } else if (g_raise != 0) {
    RaiseException(g_raise, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  }
}

TEST(GuardedRegisterCall, PassesTheRegistersAndCatchesWhatTheProcedureRaises) {
  const uint32_t procedure = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&Procedure));
  const uint32_t kinds[] = {0, progress_test::kHostExceptionCode, EXCEPTION_ACCESS_VIOLATION};
  for (uint32_t kind : kinds) {
    SCOPED_TRACE(kind);
    g_raise = kind;
    g_eax = g_edx = g_ecx = 0;
    void* headBefore = SehHead();
    const platform::GuardedCallResult result =
        platform::CallRegisterProcedureGuarded(procedure, 0x11111111u, 0x22222222u, 0x33333333u);
    // Our record is gone from the chain on both ways out.
    EXPECT_EQ(SehHead(), headBefore);
    EXPECT_EQ(g_eax, 0x11111111u);
    EXPECT_EQ(g_edx, 0x22222222u);
    EXPECT_EQ(g_ecx, 0x33333333u);
    EXPECT_EQ(result.raised, kind != 0);
    EXPECT_EQ(result.exceptionCode, kind);
  }
}

TEST(StopEvent, AWaitDispatchesMessagesAndGoesOnUntilItsTimeOrTheEvent) {
  dialog_test::CountingWindow window;
  ASSERT_TRUE(window.Handle());
  auto event = platform::Event::Create();
  ASSERT_TRUE(event);

  // A message arrives during the wait: dispatched, and the wait runs on. The
  // poster starts once the wait is about to begin and posts 50 ms later, so
  // the message lands inside the wait unless the poster is held up for most
  // of a second.
  auto ready = platform::Event::Create();
  ASSERT_TRUE(ready);
  auto poster = platform::Thread::Start([&window, &ready] {
    ready->WaitPumping(10000);
    Sleep(50);
    window.Post();
  });
  ready->Set();
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(event->WaitPumping(1000));
  EXPECT_GE(Clock::now() - start, 980ms);
  poster.reset();
  EXPECT_EQ(window.Dispatched(), 1);

  // Set from another thread: the wait ends with true, and a set event stays set.
  auto setter = platform::Thread::Start([&event] {
    Sleep(50);
    event->Set();
  });
  EXPECT_TRUE(event->WaitPumping(10000));
  EXPECT_TRUE(event->WaitPumping(0));
}

TEST(Thread, RunsItsBodyElsewhereAndIsAwaitedByItsEnd) {
  std::atomic<DWORD> bodyThread{0};
  std::atomic<bool> finished{false};
  uint32_t id = 0;
  {
    auto thread = platform::Thread::Start([&] {
      bodyThread = GetCurrentThreadId();
      Sleep(100);
      finished = true;
    });
    ASSERT_TRUE(thread);
    id = thread->Id();
  }
  EXPECT_TRUE(finished.load());  // the destructor waited
  EXPECT_EQ(bodyThread.load(), id);
  EXPECT_NE(id, GetCurrentThreadId());

  // A body that lets an exception out ends there, and nothing else happens.
  auto throwing = platform::Thread::Start([] { throw std::runtime_error("out of the body"); });
  ASSERT_TRUE(throwing);
  throwing->Wait();
}

// The body sends to a window of the waiting thread, as an IDE's progress
// callback updates its main window, and cannot end before the answer: the
// wait (by Wait and by the destructor) delivers the sent message, and leaves
// a posted one queued for the thread's own loop. The send gives up after
// 20 s, so that a wait that delivers nothing fails here instead of hanging.
TEST(Thread, TheWaitDeliversMessagesSentToTheWaitingThreadOnly) {
  dialog_test::CountingWindow window;
  ASSERT_TRUE(window.Handle());
  for (const bool byDestructor : {false, true}) {
    SCOPED_TRACE(byDestructor ? "the destructor" : "Wait");
    const int dispatchedBefore = window.Dispatched();
    window.Post();
    std::atomic<bool> answered{false};
    const Clock::time_point start = Clock::now();
    {
      auto thread = platform::Thread::Start([&] {
        Sleep(50);  // the waiting thread is inside the wait by now
        DWORD_PTR answer = 0;
        answered = SendMessageTimeoutA(window.Handle(), WM_APP, 0, 0, SMTO_NORMAL, 20000, &answer) != 0;
      });
      ASSERT_TRUE(thread);
      if (!byDestructor) thread->Wait();
    }
    EXPECT_TRUE(answered.load()) << "the sent message was not delivered while the thread was waited for";
    EXPECT_LT(Clock::now() - start, 10s);
    EXPECT_EQ(window.Dispatched(), dispatchedBefore + 1) << "the sent message alone";
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, window.Handle(), WM_APP, WM_APP, PM_REMOVE)) << "the posted message left the queue";
    EXPECT_FALSE(PeekMessageA(&msg, window.Handle(), WM_APP, WM_APP, PM_REMOVE));
  }
}

}  // namespace
