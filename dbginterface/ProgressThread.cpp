#include "dbginterface/ProgressThread.h"

#include <atomic>
#include <vector>

#include "dbginterface/ShortStrings.h"
#include "platform/GuardedRegisterCall.h"
#include "platform/Threads.h"
#include "platform/Timing.h"
#include "support/Exception.h"

namespace {
// The callback's first two arguments.
constexpr uint32_t kProgressValue = 255;
constexpr uint32_t kProgressZero = 0;
// The row of dots grows to this length and then starts again from none.
constexpr std::size_t kMaxDots = 26;
// One cycle's pause: this many steps of kStepMs, each ended early by the stop.
constexpr int kSleepSteps = 10;
constexpr uint32_t kStepMs = 100;
}  // namespace

struct TCallbackHandler::State {
  State(TProgressCallback callback, const std::string& defaultMessage)
      : DefaultMessage(defaultMessage), Callback(callback), StopEvent(platform::Event::Create()) {
    if (!StopEvent) throw Exception("The progress thread could not be created");
  }

  // The thread body: one call of the callback a cycle, until the stop.
  void Execute() noexcept;
  // The top of the message stack, or the default message.
  std::string StatusText();

  const std::string DefaultMessage;
  const TProgressCallback Callback;
  std::vector<std::string> Messages;  // the last line is the top
  platform::CriticalSection Lock;     // guards Messages and nothing else
  std::atomic<bool> Terminated{false};
  std::unique_ptr<platform::Event> StopEvent;  // set with Terminated: ends a pause at once
  std::unique_ptr<platform::Thread> Thread;
};

std::string TCallbackHandler::State::StatusText() {
  platform::CriticalSection::Guard guard(Lock);
  return Messages.empty() ? DefaultMessage : Messages.back();
}

void TCallbackHandler::State::Execute() noexcept {
  // A stop asked for before the thread ran: no call at all.
  if (Terminated.load()) return;
  try {
    std::string dots;
    // The short string lives here, for the length of each call.
    uint8_t text[kShortStringMaxLength + 1];
    do {
      const std::string status = StatusText();
      if (dots.size() >= kMaxDots) {
        dots.clear();
      } else {
        dots += '.';
      }
      WriteShortStringResult(text, status + dots);
      if (Callback != 0) {
        const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text));
        // A callback that raises ends the thread body; the long operation
        // goes on without progress reports.
        if (platform::CallRegisterProcedureGuarded(Callback, kProgressValue, kProgressZero, address).raised) return;
      }
      platform::ProcessMessages();
      for (int step = 0; step < kSleepSteps && !Terminated.load(); ++step) {
        if (StopEvent->WaitPumping(kStepMs)) break;
      }
    } while (!Terminated.load());
  } catch (...) {
    // Out of memory for a text: the body ends, the operation goes on.
  }
}

TCallbackHandler::TCallbackHandler(TProgressCallback Callback, const std::string& DefaultMessage)
    : Impl(std::make_unique<State>(Callback, DefaultMessage)) {
  // Last step of construction: from here on the thread reads the state.
  State* state = Impl.get();
  Impl->Thread = platform::Thread::Start([state] { state->Execute(); });
  if (!Impl->Thread) throw Exception("The progress thread could not be created");
}

TCallbackHandler::~TCallbackHandler() {
  Impl->Terminated.store(true);
  Impl->StopEvent->Set();
  // A running callback is awaited here; only then is the state freed.
  Impl->Thread->Wait();
}

void TCallbackHandler::PushMessage(const std::string& Text) {
  platform::CriticalSection::Guard guard(Impl->Lock);
  Impl->Messages.push_back(Text);
}

void TCallbackHandler::PopMessage() {
  platform::CriticalSection::Guard guard(Impl->Lock);
  if (!Impl->Messages.empty()) Impl->Messages.pop_back();
}
