// A progress callback of the IDE's kind for tests: a register-convention
// procedure (EAX, EDX, ECX; nothing on the stack) that records every call,
// the three registers, the status text at ECX and the calling thread.
// Besides recording it can hold the caller at chosen calls until the test
// resumes it, and raise a structured exception from a chosen call, as a
// host's callback does when it fails.
//
// Each recorder owns one of a few entry points, so several handlers can run
// at once, each with its own recorder.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "dbginterface/ProgressThread.h"

namespace progress_test {

struct ProgressCall {
  uint32_t eax = 0;
  uint32_t edx = 0;
  uint32_t ecx = 0;
  std::string text;  // the short string that ECX points at
  uint32_t threadId = 0;
  std::chrono::steady_clock::time_point at;
};

// The exception code of the host language's own exceptions.
constexpr uint32_t kHostExceptionCode = 0x0EEDFADEu;

class ProgressRecorder {
 public:
  using Clock = std::chrono::steady_clock;

  // Claims a free entry point; std::runtime_error when all are taken.
  ProgressRecorder();
  ~ProgressRecorder();
  ProgressRecorder(const ProgressRecorder&) = delete;
  ProgressRecorder& operator=(const ProgressRecorder&) = delete;

  // The code address to hand to the progress thread.
  TProgressCallback Callback() const;

  std::vector<ProgressCall> Calls() const;
  std::size_t CallCount() const;
  // How many calls have returned to the caller.
  std::size_t ReturnedCount() const;
  // Waits until at least count calls have been recorded.
  bool WaitForCalls(std::size_t count, std::chrono::milliseconds timeout) const;

  // The calls (numbered from 1) at which the callback holds, after
  // recording, until Resume.
  void HoldAt(std::set<std::size_t> calls);
  // Waits until the callback holds at that call.
  bool WaitHeld(std::size_t call, std::chrono::milliseconds timeout) const;
  // Lets a held callback return.
  void Resume();

  // The call (numbered from 1) that raises a structured exception of the
  // code after recording; 0: none. With kRaiseAccessViolation the call
  // writes to an unmapped address instead.
  static constexpr uint32_t kRaiseAccessViolation = 0xC0000005u;
  void RaiseAt(std::size_t call, uint32_t code);

  // From now on every call, after recording, sends its status text to that
  // window (WM_SETTEXT), as an IDE's callback updates its main window from
  // the progress thread, and waits for the window's thread to answer, at
  // most `timeout` (so that a thread that never answers fails a test
  // instead of hanging it). window is an HWND.
  void SendTextTo(void* window, std::chrono::milliseconds timeout);
  // Sends that the window's thread answered, and sends that timed out.
  std::size_t SendsAnswered() const;
  std::size_t SendsTimedOut() const;

  // Called by the entry point; public for it alone. Answers the code to
  // raise, or 0.
  uint32_t Record(uint32_t eax, uint32_t edx, uint32_t ecx);
  void Returned();

 private:
  std::size_t slot_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<ProgressCall> calls_;
  std::size_t returned_ = 0;
  std::set<std::size_t> holdAt_;
  std::size_t held_ = 0;  // the call that holds now, or 0
  bool resume_ = false;
  std::size_t raiseAt_ = 0;
  uint32_t raiseCode_ = 0;
  void* sendTo_ = nullptr;
  std::chrono::milliseconds sendTimeout_{0};
  std::size_t sendsAnswered_ = 0;
  std::size_t sendsTimedOut_ = 0;
};

}  // namespace progress_test
