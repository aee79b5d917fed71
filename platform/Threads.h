// Threads, critical sections and stop events behind the platform boundary.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// A Windows thread running one body. Destroying the object waits until the
// body has returned; the body itself must let no C++ exception out (one that
// does is swallowed at the thread's edge and ends the body).
class Thread {
 public:
  // Starts a thread that runs body at once; nullptr when the system cannot
  // create one.
  static std::unique_ptr<Thread> Start(std::function<void()> body);
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Waits until the body has returned (at once when it has). Messages that
  // other threads send to the waiting thread meanwhile are delivered, so a
  // body that sends to one of its windows can finish; posted messages stay
  // in the queue.
  void Wait();
  uint32_t Id() const { return id_; }

 private:
  struct Key {};  // only Start makes one

 public:
  Thread(Key, std::function<void()> body) : body_(std::move(body)) {}

 private:
  static unsigned __stdcall Run(void* self);

  std::function<void()> body_;
  void* handle_ = nullptr;  // HANDLE
  uint32_t id_ = 0;
};

// A critical section; Guard holds it for one scope.
class CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter();
  void Leave();

  class Guard {
   public:
    explicit Guard(CriticalSection& section) : section_(section) { section_.Enter(); }
    ~Guard() { section_.Leave(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    CriticalSection& section_;
  };

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A manual-reset event: once set it stays set.
class Event {
 public:
  // nullptr when the system cannot create one.
  static std::unique_ptr<Event> Create();
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  // Waits up to ms milliseconds for the event. Window messages that reach the
  // calling thread's queue meanwhile are dispatched, and the wait goes on for
  // the rest of its time. True when the event is set.
  bool WaitPumping(uint32_t ms);

 private:
  struct Key {};

 public:
  Event(Key, void* handle) : handle_(handle) {}

 private:
  void* handle_;  // HANDLE
};

}  // namespace platform
