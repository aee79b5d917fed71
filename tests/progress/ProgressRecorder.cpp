#include "tests/progress/ProgressRecorder.h"

#include <windows.h>

#include <array>
#include <stdexcept>
#include <utility>

#include "dbginterface/RegisterConvention.h"

namespace progress_test {

namespace {

constexpr std::size_t kEntryPoints = 4;
std::mutex g_slotsMutex;
std::array<ProgressRecorder*, kEntryPoints> g_slots{};

// Writes to an address that is never mapped, for a real access violation.
void FaultOnPurpose() {
  volatile uintptr_t address = 0x10;
  *reinterpret_cast<volatile uint32_t*>(address) = 0;
}

// The entry point of slot N, of the IDE's register kind. Holds no object with
// a destructor where it raises: a structured exception unwinds this frame
// without running C++ destructors.
template <std::size_t N>
TB_REGISTER void Entry(uint32_t eax, uint32_t edx, uint32_t ecx) {
  ProgressRecorder* recorder = g_slots[N];
  const uint32_t raise = recorder->Record(eax, edx, ecx);
  if (raise == ProgressRecorder::kRaiseAccessViolation) {
    FaultOnPurpose();
  } else if (raise != 0) {
    const ULONG_PTR info[1] = {0x1234};
    RaiseException(raise, EXCEPTION_NONCONTINUABLE, 1, info);
  }
  recorder->Returned();
}

const std::array<uintptr_t, kEntryPoints> kEntries = {
    reinterpret_cast<uintptr_t>(&Entry<0>), reinterpret_cast<uintptr_t>(&Entry<1>),
    reinterpret_cast<uintptr_t>(&Entry<2>), reinterpret_cast<uintptr_t>(&Entry<3>)};

}  // namespace

ProgressRecorder::ProgressRecorder() {
  std::lock_guard<std::mutex> lock(g_slotsMutex);
  for (slot_ = 0; slot_ < kEntryPoints; ++slot_) {
    if (!g_slots[slot_]) {
      g_slots[slot_] = this;
      return;
    }
  }
  throw std::runtime_error("every progress recorder entry point is taken");
}

ProgressRecorder::~ProgressRecorder() {
  std::lock_guard<std::mutex> lock(g_slotsMutex);
  g_slots[slot_] = nullptr;
}

TProgressCallback ProgressRecorder::Callback() const {
  return static_cast<TProgressCallback>(kEntries[slot_]);
}

std::vector<ProgressCall> ProgressRecorder::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::size_t ProgressRecorder::CallCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_.size();
}

std::size_t ProgressRecorder::ReturnedCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return returned_;
}

bool ProgressRecorder::WaitForCalls(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
}

void ProgressRecorder::HoldAt(std::set<std::size_t> calls) {
  std::lock_guard<std::mutex> lock(mutex_);
  holdAt_ = std::move(calls);
}

bool ProgressRecorder::WaitHeld(std::size_t call, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return held_ == call; });
}

void ProgressRecorder::Resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  resume_ = true;
  changed_.notify_all();
}

void ProgressRecorder::RaiseAt(std::size_t call, uint32_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  raiseAt_ = call;
  raiseCode_ = code;
}

uint32_t ProgressRecorder::Record(uint32_t eax, uint32_t edx, uint32_t ecx) {
  ProgressCall call;
  call.eax = eax;
  call.edx = edx;
  call.ecx = ecx;
  if (const auto* text = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(ecx))) {
    call.text.assign(reinterpret_cast<const char*>(text + 1), text[0]);
  }
  call.threadId = GetCurrentThreadId();
  call.at = Clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  calls_.push_back(std::move(call));
  const std::size_t number = calls_.size();
  changed_.notify_all();
  if (holdAt_.count(number)) {
    held_ = number;
    resume_ = false;
    changed_.notify_all();
    changed_.wait(lock, [&] { return resume_; });
    held_ = 0;
  }
  const uint32_t raise = number == raiseAt_ ? raiseCode_ : 0;
  if (void* window = sendTo_) {
    const std::string text = calls_.back().text;
    const auto timeout = static_cast<UINT>(sendTimeout_.count());
    lock.unlock();
    DWORD_PTR answer = 0;
    const bool answered = SendMessageTimeoutA(static_cast<HWND>(window), WM_SETTEXT, 0,
                                              reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL, timeout,
                                              &answer) != 0;
    lock.lock();
    ++(answered ? sendsAnswered_ : sendsTimedOut_);
    changed_.notify_all();
  }
  return raise;
}

void ProgressRecorder::SendTextTo(void* window, std::chrono::milliseconds timeout) {
  std::lock_guard<std::mutex> lock(mutex_);
  sendTo_ = window;
  sendTimeout_ = timeout;
}

std::size_t ProgressRecorder::SendsAnswered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sendsAnswered_;
}

std::size_t ProgressRecorder::SendsTimedOut() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sendsTimedOut_;
}

void ProgressRecorder::Returned() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++returned_;
  changed_.notify_all();
}

}  // namespace progress_test
