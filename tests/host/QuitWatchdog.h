// A watchdog for a wait of the IDE's thread that may never end by itself (a
// run that waits for a halt, a message loop): after its time it posts a quit
// message to the thread that made it, which ends every such wait of the
// library, and fails the test with its message. The quit message it posted
// is taken from the queue again when the watchdog ends.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace tbhost {

class QuitWatchdog {
 public:
  // The exit code of the quit message that it posts.
  static constexpr int kQuitCode = 0x7D06;

  explicit QuitWatchdog(std::string what, std::chrono::seconds after = std::chrono::seconds(20))
      : what_(std::move(what)), thread_(GetCurrentThreadId()) {
    watcher_ = std::thread([this, after] {
      std::unique_lock<std::mutex> hold(lock_);
      if (wake_.wait_for(hold, after, [this] { return done_; })) return;
      fired_ = true;
      ADD_FAILURE() << what_ << " (still waiting after " << after.count() << " s: ended by a quit message)";
      PostThreadMessageA(thread_, WM_QUIT, kQuitCode, 0);
    });
  }
  ~QuitWatchdog() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      done_ = true;
    }
    wake_.notify_all();
    watcher_.join();
    if (fired_) {
      MSG msg;
      PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    }
  }
  QuitWatchdog(const QuitWatchdog&) = delete;
  QuitWatchdog& operator=(const QuitWatchdog&) = delete;

  bool Fired() const { return fired_; }

 private:
  std::string what_;
  DWORD thread_;
  std::thread watcher_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool done_ = false;
  std::atomic<bool> fired_{false};
};

}  // namespace tbhost
