// The progress thread's life: a callback that raises, destruction while the
// callback runs, and a stop that ends the pause. Each test waits for few
// calls; handlers that wait for the same thing run side by side.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "dbginterface/ProgressThread.h"
#include "dbginterface/RegisterConvention.h"
#include "tests/dialogs/DialogDriver.h"
#include "tests/progress/ProgressRecorder.h"

namespace {

using namespace std::chrono_literals;
using progress_test::kHostExceptionCode;
using progress_test::ProgressRecorder;
using Clock = std::chrono::steady_clock;

// A callback with a structured-exception frame of its own (as a host's
// try/finally makes one) that raises through it: the frame must see the
// search pass and then the unwinding before the progress thread goes on.
struct SehRecord {
  void* next;
  void* handler;
};
std::atomic<int> g_ownFrameCalls{0};
std::atomic<int> g_ownFrameSearches{0};
std::atomic<int> g_ownFrameUnwinds{0};

extern "C" EXCEPTION_DISPOSITION OwnFrameHandler(EXCEPTION_RECORD* exception, void*, CONTEXT*, void*) {
  if (exception->ExceptionFlags & EXCEPTION_UNWINDING) {
    ++g_ownFrameUnwinds;
  } else {
    ++g_ownFrameSearches;
  }
  return ExceptionContinueSearch;
}

TB_REGISTER void RaisingThroughOwnFrame(uint32_t, uint32_t, uint32_t) {
  ++g_ownFrameCalls;
  SehRecord record;
  __asm__ volatile("movl %%fs:0, %0" : "=r"(record.next));
  record.handler = reinterpret_cast<void*>(&OwnFrameHandler);
  __asm__ volatile("movl %0, %%fs:0" : : "r"(&record) : "memory");
  RaiseException(kHostExceptionCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  // Never reached: the unwinding leaves this frame.
  __asm__ volatile("movl %0, %%fs:0" : : "r"(record.next) : "memory");
}

TEST(ProgressThread, ARaisingCallbackEndsTheBodyAndNothingElse) {
  // A host-language exception and an access violation, each in the second
  // call, and a raise through the callback's own frame in the first.
  ProgressRecorder hostException;
  ProgressRecorder accessViolation;
  hostException.RaiseAt(2, kHostExceptionCode);
  accessViolation.RaiseAt(2, ProgressRecorder::kRaiseAccessViolation);
  {
    TCallbackHandler first(hostException.Callback(), "Verifying Target Blank");
    TCallbackHandler second(accessViolation.Callback(), "Uploading from target");
    TCallbackHandler third(static_cast<TProgressCallback>(reinterpret_cast<uintptr_t>(&RaisingThroughOwnFrame)),
                           "Downloading");
    ASSERT_TRUE(hostException.WaitForCalls(2, 5s));
    ASSERT_TRUE(accessViolation.WaitForCalls(2, 5s));
    // A whole cadence later none of them has been called again.
    EXPECT_FALSE(hostException.WaitForCalls(3, 1500ms));
    EXPECT_EQ(accessViolation.CallCount(), 2u);
    EXPECT_EQ(g_ownFrameCalls.load(), 1);
    // The handlers still take pushes and pops, and go away as usual.
    first.PushMessage("Connecting");
    first.PopMessage();
    first.PopMessage();
  }
  EXPECT_EQ(hostException.ReturnedCount(), 1u);  // the first call returned, the second raised
  EXPECT_EQ(accessViolation.ReturnedCount(), 1u);
  EXPECT_EQ(hostException.Calls()[1].text, "Verifying Target Blank..");
  EXPECT_EQ(g_ownFrameSearches.load(), 1);
  EXPECT_EQ(g_ownFrameUnwinds.load(), 1);
}

TEST(ProgressThread, DestructionAwaitsARunningCallback) {
  ProgressRecorder recorder;
  recorder.HoldAt({1});
  auto handler = std::make_unique<TCallbackHandler>(recorder.Callback(), "Downloading");
  ASSERT_TRUE(recorder.WaitHeld(1, 5s));
  // The stack's lock is not held during the callback.
  auto pushed = std::async(std::launch::async, [&] {
    handler->PushMessage("Connecting");
    handler->PopMessage();
  });
  ASSERT_EQ(pushed.wait_for(5s), std::future_status::ready);

  auto destroyed = std::async(std::launch::async, [&] { handler.reset(); });
  EXPECT_EQ(destroyed.wait_for(300ms), std::future_status::timeout) << "the destructor did not wait for the callback";
  EXPECT_EQ(recorder.ReturnedCount(), 0u);
  recorder.Resume();
  ASSERT_EQ(destroyed.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(recorder.ReturnedCount(), 1u);
  EXPECT_EQ(recorder.CallCount(), 1u);  // no call after the stop
}

// Waits until the recorder's first call has returned to the progress thread.
bool WaitFirstReturned(const ProgressRecorder& recorder) {
  const Clock::time_point until = Clock::now() + 5s;
  while (recorder.ReturnedCount() == 0) {
    if (Clock::now() > until) return false;
    Sleep(1);
  }
  return true;
}

TEST(ProgressThread, AStopEndsThePauseAtOnce) {
  // Freed some way into the first of the pause's 100 ms steps: the stop ends
  // the step at once, where a plain sleep would run it out. A sleep can only
  // take longer on a loaded machine, so the quickest of three stops tells.
  Clock::duration quickest = Clock::duration::max();
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE(trial);
    ProgressRecorder recorder;
    auto handler = std::make_unique<TCallbackHandler>(recorder.Callback(), "Downloading");
    ASSERT_TRUE(recorder.WaitForCalls(1, 5s));
    ASSERT_TRUE(WaitFirstReturned(recorder));
    Sleep(20);  // inside the pause now
    const Clock::time_point start = Clock::now();
    handler.reset();
    quickest = std::min(quickest, Clock::now() - start);
    EXPECT_EQ(recorder.CallCount(), 1u);
    const progress_test::ProgressCall call = recorder.Calls()[0];
    EXPECT_EQ(call.text, "Downloading.");
    EXPECT_EQ(call.eax, 255u);
    EXPECT_EQ(call.edx, 0u);
    EXPECT_NE(call.threadId, GetCurrentThreadId());
  }
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(quickest).count(), 50)
      << "the stop waited for the pause's step to run out (milliseconds of the quickest stop)";
}

TEST(ProgressThread, ImmediateDestructionMakesAtMostOneCall) {
  // Destroyed before or just after the thread body starts: either no call or
  // the first one, never more, and never a call after the handler is gone.
  // A stop that comes before the body has started makes no call at all, and
  // new threads start late enough that some of these stops come first.
  int withoutCall = 0;
  for (int i = 0; i < 50; ++i) {
    ProgressRecorder recorder;
    { TCallbackHandler handler(recorder.Callback(), "Downloading"); }
    const std::size_t calls = recorder.CallCount();
    EXPECT_LE(calls, 1u);
    EXPECT_EQ(recorder.ReturnedCount(), calls);
    if (calls == 0) ++withoutCall;
  }
  EXPECT_GT(withoutCall, 0) << "every stop before the start still made a call";
}

// The callback shows its text in a window of the thread that made the
// handler (which is busy in the export meanwhile) and waits for the answer:
// the destruction delivers it, so both ends. The callback's send gives up
// after 20 s, so that a destructor that delivers nothing fails here.
TEST(ProgressThread, DestructionLetsACallbackSendToTheCreatorsWindow) {
  dialog_test::CountingWindow window;
  ASSERT_TRUE(window.Handle());
  ProgressRecorder recorder;
  recorder.SendTextTo(window.Handle(), 20s);
  auto handler = std::make_unique<TCallbackHandler>(recorder.Callback(), "Downloading");
  ASSERT_TRUE(recorder.WaitForCalls(1, 5s));
  const Clock::time_point start = Clock::now();
  handler.reset();
  EXPECT_LT(Clock::now() - start, 10s);
  EXPECT_EQ(recorder.SendsTimedOut(), 0u) << "the destructor's wait did not deliver the callback's message";
  EXPECT_EQ(recorder.SendsAnswered(), 1u);
  EXPECT_EQ(recorder.ReturnedCount(), 1u);
  char text[64] = {};
  GetWindowTextA(window.Handle(), text, sizeof text);
  EXPECT_STREQ(text, "Downloading.");
}

}  // namespace
