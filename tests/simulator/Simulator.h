// State machine of the simulated vendor tool: one target per session, its
// memories, a simulated core on a thread of its own, the halt callback, the
// journal of calls and the results that a test forces.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/simulator/SimControl.h"
#include "tests/simulator/SimParts.h"

namespace toolsim {

using HTOOL = uint32_t;
using HaltCallback = int32_t(__cdecl*)(HTOOL Handle, int32_t HaltCode);

constexpr int32_t Code(uint32_t v) { return static_cast<int32_t>(v); }
constexpr int32_t kHaltInstruction = Code(0x02000001);
constexpr int32_t kHaltByDBTHalt = Code(0x02000002);
constexpr int32_t kHaltBreakpoint = Code(0x02000003);
constexpr int32_t kMemoryObjectFailed = Code(0x81000001);
constexpr int32_t kMemoryParameterFailed = Code(0x81000002);
constexpr int32_t kOperationFailed = Code(0x82000001);
constexpr int32_t kInvalidHandle = Code(0x82000003);
constexpr int32_t kAllocationFailed = Code(0x82000004);
constexpr int32_t kUnknownDevice = Code(0x82000006);
constexpr int32_t kToolCreationFailed = Code(0x82000007);
constexpr int32_t kLoadIntoMemoryFailed = Code(0x82000010);
constexpr int32_t kConnectFailed = Code(0x82000012);
constexpr int32_t kSymbolsNotLoaded = Code(0x82000014);
constexpr int32_t kTargetRunning = Code(0x82000016);
constexpr int32_t kNoBreakpointsLeft = Code(0x82000020);
constexpr uint32_t kFlagFirmwareUpdate = 2;
constexpr uint32_t kLoadModeProgram = 0;
constexpr uint32_t kLoadModeVerify = 0x20000000;

enum class Entry {
  DBTInitialize, DBTUninitialize, DBTLoadFile, DBTRun, DBTStep, DBTHalt, DBTReset, DBTGetPC, DBTSetPC,
  DBTSetBreakpoint, DBTClearBreakpoint, DBTReadMemory, DBTWriteMemory, DBTGetMemoryParameters,
  DBTSetOnHaltCallback, DBTGetSymbolAddress, PGMErase, PGMBlankCheck, PGMVerify, Count
};
const char* EntryName(Entry e);
bool EntryFromName(const char* name, Entry& e);

// Exclusive hold of the simulator's SRW lock that can be given up for a wait.
class Lock {
 public:
  explicit Lock(SRWLOCK& m) : m_(m) { AcquireSRWLockExclusive(&m_); }
  ~Lock() {
    if (held_) ReleaseSRWLockExclusive(&m_);
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  void Unlock() {
    ReleaseSRWLockExclusive(&m_);
    held_ = false;
  }
  void Relock() {
    AcquireSRWLockExclusive(&m_);
    held_ = true;
  }
  void Wait(CONDITION_VARIABLE& cv, DWORD ms) { SleepConditionVariableSRW(&cv, &m_, ms, 0); }

 private:
  SRWLOCK& m_;
  bool held_ = true;
};

class Simulator {
 public:
  using Image = std::array<std::vector<uint8_t>, kRegionCount>;
  struct Report {
    HTOOL handle;
    int32_t code;
  };
  struct Session {
    HTOOL handle = 0;
    uint32_t flags = 0;
    uint32_t arg = 0;
    HaltCallback callback = nullptr;
    bool running = false;
    bool stop = false;
    bool started = false;   // the core loop has begun; until then the thread touches nothing of ours
    bool finished = false;  // the core loop has ended; the thread only exits from here on
    uint32_t pc = 0;
    ULONGLONG runStart = 0;
    std::map<uint32_t, int> breakpoints;  // address -> times set
    std::optional<Image> reference;       // for PGMVerify
    std::deque<Report> reports;           // halts waiting for the core thread to report them
    int inFlight = 0;                     // callbacks running now
    HANDLE thread = nullptr;
    DWORD threadId = 0;
  };

  static Simulator& Instance();

  // The vendor entry points.
  int32_t Initialize(const char* processorName, uint32_t flags, uint32_t arg, HTOOL* handleOut);
  int32_t Uninitialize(HTOOL h);
  int32_t LoadFile(HTOOL h, uint32_t mode, const char* fileName);
  int32_t Run(HTOOL h, uint32_t arg);
  int32_t Step(HTOOL h);
  int32_t Halt(HTOOL h, uint32_t arg);
  int32_t Reset(HTOOL h, uint32_t arg);
  int32_t GetPC(HTOOL h, uint32_t* pc);
  int32_t SetPC(HTOOL h, uint32_t pc);
  int32_t SetBreakpoint(HTOOL h, uint32_t address);
  int32_t ClearBreakpoint(HTOOL h, uint32_t address);
  int32_t ReadMemory(HTOOL h, uint32_t memType, uint32_t address, uint32_t count, void* buffer, uint32_t* done);
  int32_t WriteMemory(HTOOL h, uint32_t memType, uint32_t address, uint32_t count, const void* buffer,
                      uint32_t* done);
  int32_t GetMemoryParameters(HTOOL h, uint32_t memType, uint32_t* start, uint32_t* size, uint8_t* b1, uint8_t* b2);
  int32_t SetOnHaltCallback(HTOOL h, HaltCallback callback);
  int32_t GetSymbolAddress(HTOOL h, const char* symbol, uint32_t* address);
  int32_t Erase(HTOOL h, uint32_t arg);
  int32_t BlankCheck(HTOOL h, uint32_t arg);
  int32_t Verify(HTOOL h, uint32_t arg);

  // The control interface of SimControl.h.
  void ResetAll();
  int32_t QueueResult(const char* entryPoint, bool pass, int32_t code);
  int32_t ClearResults(const char* entryPoint);
  void SetNextBytesDone(uint32_t done);
  void SetNextMemorySize(uint32_t size);
  int32_t SetNextDelayMs(const char* entryPoint, uint32_t ms);
  int32_t HoldNext(const char* entryPoint);
  bool WaitHeld(uint32_t timeoutMs);
  void ReleaseHeld();
  void SetNextHaltCode(std::optional<int32_t> code, bool none);
  void SetRunTimeMs(uint32_t ms);
  void SetSynchronousHalts(uint32_t modes);
  bool LastCallbackCounter(int64_t* counter);
  void SetBreakpointLimit(uint32_t count);
  int32_t FireHalt(HTOOL h, int32_t code);
  bool WaitIdle(uint32_t timeoutMs);
  int32_t JournalCount();
  bool JournalEntry(int32_t index, SimJournalRecord& out);
  void JournalClear();
  uint32_t SessionHandle();
  uint32_t SessionFlags();
  uint32_t CoreThreadId();
  bool IsRunning();
  bool HasHaltCallback();
  int32_t CallbackCount();
  uint32_t ProgramCounter();
  int32_t BreakpointCount(uint32_t address);
  int32_t PartName(char* buffer, uint32_t capacity);
  int32_t SelectPart(const char* partName);
  int32_t Region(uint32_t memType, uint32_t* start, uint32_t* size);
  int32_t Peek(uint32_t memType, uint32_t address, uint32_t count, uint8_t* buffer);
  int32_t Poke(uint32_t memType, uint32_t address, uint32_t count, const uint8_t* buffer);

  // Body of a session's core thread.
  // Marks the session's core loop ended (after it returned or raised).
  void CoreEnded(const std::shared_ptr<Session>& s);
  void CoreLoop(const std::shared_ptr<Session>& s);

 private:
  struct Target {
    const PartInfo* part = nullptr;
    Image memory;
  };
  struct Forced {
    bool pass;
    int32_t code;
  };
  struct JournalItem {
    uint32_t sequence;
    DWORD threadId;
    const char* name;
    int32_t result;
    std::vector<uint32_t> args;
    std::vector<uint32_t> outs;
    std::vector<uint8_t> text;
  };
  using Outs = std::vector<uint32_t>;

  Simulator() = default;

  template <class Op>
  int32_t Invoke(Entry e, std::vector<uint32_t> args, std::vector<uint8_t> text, Op op);
  uint32_t Record(const char* name, std::vector<uint32_t> args, std::vector<uint8_t> text);
  void Complete(uint32_t sequence, int32_t result, Outs outs);
  std::optional<Forced> TakeForced(Entry e);

  Session* SessionOf(HTOOL h);
  // Sets s to the session of h and answers 0 when it is stopped; otherwise
  // answers the code that refuses a call needing a stopped target.
  int32_t StoppedSession(HTOOL h, Session*& s);
  void EndSession(Lock& lock);
  void HaltCore(Session& s, int32_t naturalCode);
  // Calls the callback on this thread for the reports that HaltCore queued
  // beyond the first `before` ones, the lock given up around each call.
  void ReportOnThisThread(Lock& lock, const std::shared_ptr<Session>& s, std::size_t before);
  // One call of the session's callback for a report; the lock is given up
  // around it.
  void CallBack(Lock& lock, Session& s, const Report& report);
  void Advance(Session& s);
  void Wake() { WakeAllConditionVariable(&cv_); }
  Image BlankImage(const PartInfo& part) const;
  int32_t Access(Image& memory, const PartInfo& part, uint32_t plainType, uint32_t address, uint32_t count,
                 uint8_t* readInto, const uint8_t* writeFrom, bool checkWritable, uint32_t& done);
  int32_t Transfer(HTOOL h, uint32_t memType, uint32_t address, uint32_t count, uint8_t* readInto,
                   const uint8_t* writeFrom, uint32_t* done, Outs& outs);

  SRWLOCK mu_ = SRWLOCK_INIT;
  CONDITION_VARIABLE cv_ = CONDITION_VARIABLE_INIT;
  std::optional<Target> target_;
  std::shared_ptr<Session> session_;
  HTOOL nextHandle_ = 0x5A000001;
  std::array<std::deque<Forced>, static_cast<std::size_t>(Entry::Count)> forced_;
  std::optional<uint32_t> nextBytesDone_;
  std::optional<uint32_t> nextMemorySize_;
  std::array<uint32_t, static_cast<std::size_t>(Entry::Count)> nextDelayMs_{};
  // The entry point whose next call is held, whether a call is held now,
  // and whether the test has let it go.
  std::optional<Entry> holdNext_;
  bool holding_ = false;
  bool released_ = false;
  std::optional<int32_t> nextHaltCode_;
  bool nextHaltNone_ = false;
  uint32_t runTimeMs_ = 0;
  uint32_t syncModes_ = 0;
  std::optional<int64_t> lastCallbackCounter_;
  uint32_t breakpointLimit_ = 0;
  int32_t callbackCount_ = 0;
  std::vector<JournalItem> journal_;
  uint32_t nextSequence_ = 1;
};

}  // namespace toolsim
