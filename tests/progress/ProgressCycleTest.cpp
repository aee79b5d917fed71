// One progress thread at its real cadence for a whole cycle of the dots
// (28 calls, about 27 seconds): the dot count, the message stack as the IDE's
// thread pushes and pops while the thread runs, the cut to 255 characters,
// and what arrives in the callback's registers and on which thread.
//
// The callback holds at the calls after which the test changes the stack, so
// every change lands between two known calls whatever the machine's load.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dbginterface/ProgressThread.h"
#include "tests/progress/ProgressRecorder.h"

namespace {

using namespace std::chrono_literals;
using progress_test::ProgressCall;
using progress_test::ProgressRecorder;

constexpr std::size_t kCalls = 28;
const std::string kDefault = "Downloading";
const std::string kLong(240, 'L');

std::string Dots(std::size_t n) { return std::string(n, '.'); }

TEST(ProgressCycle, TwentyEightCallsWithPushesPopsAndTheCut) {
  ProgressRecorder recorder;
  TCallbackHandler* handler = nullptr;
  // What the IDE's thread does to the message stack after each of these calls.
  const std::map<std::size_t, std::function<void()>> after = {
      {3, [&] { handler->PushMessage("Connecting"); }},
      {5, [&] { handler->PushMessage("Erasing"); }},
      {6, [&] { handler->PopMessage(); }},
      {7, [&] { handler->PopMessage(); }},
      {8, [&] { handler->PopMessage(); }},  // on the empty stack
      {19, [&] { handler->PushMessage(kLong); }},
      {20, [&] { handler->PopMessage(); }},
  };
  std::set<std::size_t> holds;
  for (const auto& a : after) holds.insert(a.first);
  recorder.HoldAt(holds);

  std::vector<ProgressCall> calls;
  {
    TCallbackHandler owned(recorder.Callback(), kDefault);
    handler = &owned;
    std::size_t last = 0;
    for (const auto& a : after) {
      // About a second a call, and a generous margin for a loaded machine.
      const auto timeout = std::chrono::seconds(a.first - last + 5);
      last = a.first;
      ASSERT_TRUE(recorder.WaitHeld(a.first, timeout)) << "call " << a.first << " never came";
      a.second();
      recorder.Resume();
    }
    ASSERT_TRUE(recorder.WaitForCalls(kCalls, std::chrono::seconds(kCalls - last + 5)));
    calls = recorder.Calls();
  }
  ASSERT_GE(calls.size(), kCalls);

  // The status text of each call, from the first call that shows it.
  const std::map<std::size_t, std::string> status = {
      {1, kDefault},
      {4, "Connecting"},
      {6, "Erasing"},
      {7, "Connecting"},  // two pushes, one pop: the first pushed text
      {8, kDefault},      // the matching pop; the pop on the empty stack after 8 changes nothing
      {20, kLong},
      {21, kDefault},
  };
  for (std::size_t n = 1; n <= kCalls; ++n) {
    SCOPED_TRACE("call " + std::to_string(n));
    const ProgressCall& call = calls[n - 1];
    EXPECT_EQ(call.eax, 255u);
    EXPECT_EQ(call.edx, 0u);
    EXPECT_NE(call.ecx, 0u);
    EXPECT_NE(call.threadId, GetCurrentThreadId());
    EXPECT_EQ(call.threadId, calls[0].threadId);
    // Call n carries n mod 27 dots (1 to 26, then none, then one again),
    // whatever the status text did meanwhile.
    const std::string& text = std::prev(status.upper_bound(n))->second;
    EXPECT_EQ(call.text, (text + Dots(n % 27)).substr(0, 255));
    // The cadence: about once a second (the pauses are never shorter).
    if (n > 1) {
      EXPECT_GE(call.at - calls[n - 2].at, 900ms);
    }
  }
  // The cases spelt out.
  EXPECT_EQ(calls[4 - 1].text, "Connecting....");
  EXPECT_EQ(calls[20 - 1].text, kLong + "...............");  // 240 + 20 dots cut to 255
  EXPECT_EQ(calls[26 - 1].text, kDefault + std::string(26, '.'));
  EXPECT_EQ(calls[27 - 1].text, "Downloading");
  EXPECT_EQ(calls[28 - 1].text, "Downloading.");
}

}  // namespace
