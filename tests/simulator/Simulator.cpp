/*
 * Simulates the entry points of a debug tool on in-memory images of a part's memories and journals
 * the calls for tests. Each entry point runs its body through Invoke, which applies any arranged
 * delay, hold or forced result under the lock mu_. An open session has a core thread that moves
 * the program counter while the target runs and hands queued halt reports to the host's callback
 * with the lock released. The control methods at the end arrange coming behaviour and expose
 * state. The target's memory belongs to the simulator, not to the session, so it outlives one.
 */
#include "tests/simulator/Simulator.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "tests/simulator/SimHexParser.h"

namespace toolsim {

namespace {

// The table is indexed by the value of Entry, so its order must follow the enum. The assertion
// below checks only the number of names.
const char* const kEntryNames[] = {
    "DBTInitialize",      "DBTUninitialize",  "DBTLoadFile",         "DBTRun",
    "DBTStep",            "DBTHalt",          "DBTReset",            "DBTGetPC",
    "DBTSetPC",           "DBTSetBreakpoint", "DBTClearBreakpoint",  "DBTReadMemory",
    "DBTWriteMemory",     "DBTGetMemoryParameters", "DBTSetOnHaltCallback", "DBTGetSymbolAddress",
    "PGMErase",           "PGMBlankCheck",    "PGMVerify"};
static_assert(sizeof kEntryNames / sizeof kEntryNames[0] == static_cast<std::size_t>(Entry::Count), "names");

const char kCallbackName[] = "HaltCallback";
constexpr std::size_t kJournalLimit = 100000;  // calls kept; later ones are not recorded
constexpr ULONGLONG kHoldLimitMs = 60000;       // a held call goes on by itself after this
constexpr int kInstructionsPerTick = 1024;
constexpr DWORD kTickMs = 1;
constexpr std::size_t kHexFileLimit = 64u << 20;

// Pointers are cut to 32 bits here, which is enough for the journal. The result is only recorded
// and never turned back into a pointer.
uint32_t Arg(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Whether the byte at p may be read without a fault.
bool Readable(const void* p) {
  MEMORY_BASIC_INFORMATION mbi;
  if (VirtualQuery(p, &mbi, sizeof mbi) == 0) return false;
  if (mbi.State != MEM_COMMIT) return false;
  // The first touch of a guard page raises an exception, so such a page counts as unreadable
  // although it is committed.
  if (mbi.Protect & (PAGE_NOACCESS | PAGE_GUARD)) return false;
  return true;
}

// The bytes of a string argument: its characters, the terminating NUL and
// the NULs that follow it directly (so that a caller's extra NULs show).
std::vector<uint8_t> StringBytes(const char* p) {
  std::vector<uint8_t> bytes;
  if (!p) return bytes;
  const std::size_t n = std::strlen(p);
  // Long text is clipped to leave room for the NULs recorded after it. The search for extra NULs
  // below still starts from the real end, p + n.
  const std::size_t keep = std::min<std::size_t>(n, SIM_JOURNAL_TEXT_MAX - SIM_MAX_RECORDED_NULS);
  bytes.assign(reinterpret_cast<const uint8_t*>(p), reinterpret_cast<const uint8_t*>(p) + keep);
  bytes.push_back(0);
  for (int k = 1; k < SIM_MAX_RECORDED_NULS; ++k) {
    // Each byte is checked before it is read, because the string may end right at the edge of its
    // readable memory.
    const char* q = p + n + k;
    if (!Readable(q) || *q != 0) break;
    bytes.push_back(0);
  }
  return bytes;
}

bool ReadWholeFile(const char* path, std::string& text) {
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  bool ok = false;
  LARGE_INTEGER size;
  // The size limit also keeps the casts to size_t and DWORD below free of loss.
  if (GetFileSizeEx(f, &size) && size.QuadPart >= 0 && static_cast<unsigned long long>(size.QuadPart) <= kHexFileLimit) {
    text.assign(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    // An empty file succeeds without a read, and the HEX parser then reports the missing end
    // record. A short read counts as a failure.
    ok = text.empty() || (ReadFile(f, &text[0], static_cast<DWORD>(text.size()), &got, nullptr) && got == text.size());
  }
  CloseHandle(f);
  return ok;
}

// Byte offset of an address in a region; false when the address lies outside.
bool Locate(const RegionLayout& r, uint32_t address, uint32_t& offset) {
  const uint32_t units = r.Units();
  uint32_t unit;
  // The address is compared with start before the subtraction, so the difference cannot wrap. For
  // the PIC18F452 EEPROM, 0xF00010 matches here and 0x10 matches the relative form below; both
  // give offset 0x10.
  if (address >= r.start && address - r.start < units)
    unit = address - r.start;
  else if (r.relativeAddresses && address < units)
    unit = address;
  else
    return false;
  // Units become bytes here: 0xF80002 in a region that starts at 0xF80000 with 2 bytes per unit is
  // unit 2, offset 4.
  offset = unit * r.unitBytes;
  return true;
}

// Puts the data of a HEX file into an image of the part's memories.
bool ApplyHex(const PartInfo& part, const std::vector<HexChunk>& chunks, Simulator::Image& image) {
  for (const HexChunk& c : chunks) {
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
      const uint32_t h = c.address + static_cast<uint32_t>(i);
      bool placed = false;
      for (std::size_t r = 0; r < part.regions.size() && !placed; ++r) {
        const RegionLayout& reg = part.regions[r];
        if (!reg.inHexFile || h < reg.hexBase) continue;
        // For the PIC16F877A, HEX address 0x4206 gives rel 6 and so EEPROM byte 3. 0x4207 is the
        // pad byte after it: it counts as placed but is not stored.
        const uint32_t rel = h - reg.hexBase;
        if (rel / reg.hexStride >= reg.size) continue;
        placed = true;
        if (rel % reg.hexStride == 0) image[r][rel / reg.hexStride] = c.bytes[i];  // pad bytes are dropped
      }
      // One byte outside the part's HEX regions rejects the file. The image may be partly filled
      // by then, so the caller must throw it away.
      if (!placed) return false;
    }
  }
  return true;
}

DWORD WINAPI CoreThreadProc(LPVOID param);

// What a new core thread receives through its raw parameter. Its share of the session keeps that
// object alive after EndSession has dropped the simulator's own, and module is the DLL reference
// the thread gives back at its exit.
struct CoreStart {
  Simulator* sim;
  std::shared_ptr<Simulator::Session> session;
  HMODULE module;
};

DWORD WINAPI CoreThreadProc(LPVOID param) {
  HMODULE module = nullptr;
  {
    // Takes over the object that Initialize released. The inner block makes its destructor run
    // before FreeLibraryAndExitThread, which does not return and would leave the session share
    // undropped.
    std::unique_ptr<CoreStart> start(static_cast<CoreStart*>(param));
    module = start->module;
    try {
      start->sim->CoreLoop(start->session);
    } catch (...) {
      // Nothing may leave the thread procedure; the session's thread just ends.
    }
    // Stands after the catch so that the session is marked finished even when the loop ended by an
    // exception; EndSession waits for that mark.
    start->sim->CoreEnded(start->session);
  }
  // The thread holds a reference to this DLL, so that the module cannot be
  // unloaded while its code still runs here.
  FreeLibraryAndExitThread(module, 0);
  return 0;
}

}  // namespace

const char* EntryName(Entry e) { return kEntryNames[static_cast<std::size_t>(e)]; }

// The match is exact and case-sensitive. On failure e is left unset, so callers must test the
// result before using it.
bool EntryFromName(const char* name, Entry& e) {
  if (!name) return false;
  for (std::size_t i = 0; i < static_cast<std::size_t>(Entry::Count); ++i)
    if (std::strcmp(name, kEntryNames[i]) == 0) {
      e = static_cast<Entry>(i);
      return true;
    }
  return false;
}

Simulator& Simulator::Instance() {
  static Simulator sim;
  return sim;
}

// ---------------------------------------------------------------------------
// Journal and forced results

uint32_t Simulator::Record(const char* name, std::vector<uint32_t> args, std::vector<uint8_t> text) {
  // The number is used up even when the journal is full. Complete then finds no item with it and
  // changes nothing.
  const uint32_t seq = nextSequence_++;
  if (journal_.size() < kJournalLimit)
    journal_.push_back(JournalItem{seq, GetCurrentThreadId(), name, 0, std::move(args), {}, std::move(text)});
  return seq;
}

// Fills in the result of an item made by Record. The search runs from the newest item backwards,
// since other calls may have been recorded while this one had the lock released. Sequences rise
// through the journal, so a smaller one proves that the item is gone, for example after
// JournalClear.
void Simulator::Complete(uint32_t sequence, int32_t result, Outs outs) {
  for (auto it = journal_.rbegin(); it != journal_.rend(); ++it) {
    if (it->sequence == sequence) {
      it->result = result;
      it->outs = std::move(outs);
      return;
    }
    if (it->sequence < sequence) return;
  }
}

// Takes the oldest queued result for this entry point, so each queued item affects one call.
std::optional<Simulator::Forced> Simulator::TakeForced(Entry e) {
  auto& q = forced_[static_cast<std::size_t>(e)];
  if (q.empty()) return std::nullopt;
  Forced f = q.front();
  q.pop_front();
  return f;
}

// The common path of the entry points: delay, hold, journal, forced result, body, completion. The
// body op runs with the lock held and receives it, so that it can wait or call back. What it puts
// in outs goes into the journal together with the result.
template <class Op>
int32_t Simulator::Invoke(Entry e, std::vector<uint32_t> args, std::vector<uint8_t> text, Op op) {
  Lock lock(mu_);
  // The exchange clears the delay while the lock is held, so only one call is slowed down by it.
  if (const uint32_t delay = std::exchange(nextDelayMs_[static_cast<std::size_t>(e)], 0u)) {
    lock.Unlock();  // a slow tool: others may call meanwhile
    Sleep(delay);
    lock.Relock();
  }
  if (holdNext_ == e) {
    holdNext_.reset();
    holding_ = true;
    // Clears an earlier release, which would otherwise let this hold end at once.
    released_ = false;
    // Wakes a test that waits in WaitHeld for holding_.
    Wake();
    // Not locked while held: the test and others call meanwhile.
    const ULONGLONG giveUpAt = GetTickCount64() + kHoldLimitMs;
    // Other events wake the same condition variable, so both the flag and the time are checked
    // again after each wake.
    while (!released_) {
      const ULONGLONG now = GetTickCount64();
      if (now >= giveUpAt) break;
      lock.Wait(cv_, static_cast<DWORD>(giveUpAt - now));
    }
    holding_ = false;
  }
  // Recorded only after the delay and the hold, so the sequence shows the order in which calls
  // began their work, not the order in which they arrived.
  const uint32_t seq = Record(EntryName(e), std::move(args), std::move(text));
  const std::optional<Forced> forced = TakeForced(e);
  Outs outs;
  int32_t result;
  // A forced negative code skips the body, so the call has no effect on the target. A forced code
  // of 0 or more lets the body run and then replaces its result. A pass item just uses up its
  // place: after a pass and then -5 are queued, the first call behaves normally and the second
  // returns -5.
  if (forced && !forced->pass && forced->code < 0) {
    result = forced->code;
  } else {
    result = op(lock, outs);
    if (forced && !forced->pass) result = forced->code;
  }
  Complete(seq, result, std::move(outs));
  return result;
}

// ---------------------------------------------------------------------------
// Sessions and the core

Simulator::Session* Simulator::SessionOf(HTOOL h) {
  return session_ && session_->handle == h && h != 0 ? session_.get() : nullptr;
}

// The shared precondition of calls that need a halted target. It returns 0 when the call may go
// on, else the code to return. On a bad handle s becomes null.
int32_t Simulator::StoppedSession(HTOOL h, Session*& s) {
  s = SessionOf(h);
  if (!s) return kInvalidHandle;
  return s->running ? kTargetRunning : 0;
}

// Detaches the session and waits for its core loop to end. The caller must hold the lock, which is
// released during the wait. The session leaves session_ first, so calls that get in meanwhile
// already find none.
void Simulator::EndSession(Lock& lock) {
  std::shared_ptr<Session> s = std::move(session_);
  session_.reset();
  if (!s) return;
  s->stop = true;
  s->running = false;
  // Reports still waiting are dropped and never reach the callback.
  s->reports.clear();
  s->callback = nullptr;
  // The core thread may be in a wait without limit and needs this wake to notice stop.
  Wake();
  HANDLE thread = s->thread;
  s->thread = nullptr;
  if (!thread) return;
  if (s->threadId == GetCurrentThreadId()) {
    // Called from the halt callback: the thread ends by itself once the
    // callback returns.
    CloseHandle(thread);
    return;
  }
  // Waits for the end of the core loop, not of the thread: a thread's exit
  // needs the loader's lock, which the caller may hold (a host library that
  // ends its session while it is being unloaded). After the loop the thread
  // touches nothing of ours; its reference to this DLL keeps the code alive.
  // A thread that has not reached its loop yet may be held up by that same
  // lock at its start: it is not waited for. When it does start it finds the
  // session stopped and leaves at once, holding its own share of it.
  while (s->started && !s->finished) lock.Wait(cv_, INFINITE);
  CloseHandle(thread);
}

// Stops the target and queues the report of the halt. It does not call the host: the core loop
// does that later, or ReportOnThisThread does it for synchronous halts.
void Simulator::HaltCore(Session& s, int32_t naturalCode) {
  s.running = false;
  Wake();
  // A suppressed report takes precedence over a replaced code. A replacement that is also set
  // stays for the halt after this one.
  if (nextHaltNone_) {
    nextHaltNone_ = false;
    return;
  }
  int32_t code = naturalCode;
  if (nextHaltCode_) {
    code = *nextHaltCode_;
    nextHaltCode_.reset();
  }
  s.reports.push_back({s.handle, code});
}

// Delivers one report. The lock is released around the host's function, so that the host can call
// entry points from inside it. The session may therefore have ended by the return, and the caller
// must hold a share of it.
void Simulator::CallBack(Lock& lock, Session& s, const Report& report) {
  // A local copy, because the field can change once the lock is released.
  const HaltCallback callback = s.callback;
  if (!callback) return;
  // Journaled before the call, so that entry points used inside the callback appear after it. The
  // answer is filled in on return.
  const uint32_t seq = Record(kCallbackName, {report.handle, static_cast<uint32_t>(report.code)}, {});
  ++s.inFlight;  // after the only step that can throw, so that it cannot stay raised
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  lastCallbackCounter_ = now.QuadPart;
  lock.Unlock();
  const int32_t answer = callback(report.handle, report.code);
  lock.Relock();
  Complete(seq, answer, {});
  ++callbackCount_;
  --s.inFlight;
}

// Delivers the reports queued since the queue had length before, on the calling thread. With one
// older report waiting, before is 1: that report stays for the core thread and only the newer ones
// are taken. The lock must not be released between reading the length and this call.
void Simulator::ReportOnThisThread(Lock& lock, const std::shared_ptr<Session>& s, std::size_t before) {
  // Taken from the queue while the lock is held, so the core thread cannot
  // report them too.
  std::vector<Report> mine(s->reports.begin() + static_cast<std::ptrdiff_t>(before), s->reports.end());
  s->reports.resize(before);
  for (const Report& report : mine) {
    if (s->stop) break;  // the session ended inside an earlier callback
    CallBack(lock, *s, report);
  }
  // Tells waiting threads that the callbacks are done and inFlight has dropped.
  Wake();
}

// Runs one tick's worth of instructions, or fewer if a breakpoint is hit. The caller must hold the
// lock.
void Simulator::Advance(Session& s) {
  const PartInfo& part = *target_->part;
  const uint32_t range = part.regions[0].Units();
  for (int i = 0; i < kInstructionsPerTick; ++i) {
    // The counter moves before the breakpoint test, so a run that starts on a breakpoint leaves it
    // first. It wraps at the end of program memory: with 0x8000 units and step 2, 0x7FFE is
    // followed by 0.
    s.pc = (s.pc + part.pcStep) % range;
    if (s.breakpoints.count(s.pc)) {
      HaltCore(s, kHaltBreakpoint);
      return;
    }
  }
  // The time limit is looked at once per tick, so a run can last slightly longer. Reaching it is
  // reported as a breakpoint halt; a limit of 0 means none.
  if (runTimeMs_ != 0 && GetTickCount64() - s.runStart >= runTimeMs_) HaltCore(s, kHaltBreakpoint);
}

// The body of the core thread. Queued reports go before execution, one per pass, so that stop is
// checked again after each callback. It holds the lock except while it waits or calls back.
void Simulator::CoreLoop(const std::shared_ptr<Session>& s) {
  Lock lock(mu_);
  // From here on EndSession waits for this thread to finish.
  s->started = true;
  while (!s->stop) {
    if (!s->reports.empty()) {
      // Copied and removed before the callback, since the queue can change while the lock is
      // released.
      const Report report = s->reports.front();
      s->reports.pop_front();
      CallBack(lock, *s, report);
      Wake();
      continue;
    }
    if (s->running) {
      Advance(*s);
      // The wait releases the lock between ticks, which lets Halt and other calls in while the
      // target runs.
      if (s->running) lock.Wait(cv_, kTickMs);
      continue;
    }
    lock.Wait(cv_, INFINITE);
  }
  Wake();
}

void Simulator::CoreEnded(const std::shared_ptr<Session>& s) {
  Lock lock(mu_);
  s->finished = true;
  Wake();
}

// Builds the unprogrammed state of a part, with one byte vector for each region at the same index.
Simulator::Image Simulator::BlankImage(const PartInfo& part) const {
  Image image;
  for (std::size_t r = 0; r < part.regions.size(); ++r) {
    const RegionLayout& reg = part.regions[r];
    image[r].assign(reg.size, reg.blankIsFF ? 0xFF : 0x00);
  }
  const int id = RegionIndex(part, kTypeDeviceId);
  if (id >= 0) {
    auto& bytes = image[static_cast<std::size_t>(id)];
    // The ID is stored low byte first: 0x0E23 becomes 23 0E. Bytes from the fifth on are 0,
    // because a shift by 32 or more is undefined for a 32-bit value.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = i < 4 ? static_cast<uint8_t>(part.deviceId >> (8 * i)) : 0;
  }
  return image;
}

// ---------------------------------------------------------------------------
// Entry points

int32_t Simulator::Initialize(const char* processorName, uint32_t flags, uint32_t arg, HTOOL* handleOut) {
  return Invoke(Entry::DBTInitialize, {Arg(processorName), flags, arg, Arg(handleOut)}, StringBytes(processorName),
                [&](Lock&, Outs& outs) -> int32_t {
                  // The name is checked before the open session, so an unknown part is reported as
                  // such even while a session exists.
                  const PartInfo* part = processorName ? FindPart(processorName) : nullptr;
                  if (!part) return kUnknownDevice;
                  if (session_) return kConnectFailed;
                  if (!handleOut) {
                    // The firmware-update form gives no place for a handle: the
                    // update is done and no session opens. Without flag 2 there
                    // is nowhere to put the new session's handle.
                    return (flags & kFlagFirmwareUpdate) ? 0 : kOperationFailed;
                  }
                  // Opening the same part again keeps its memory from the earlier session. Another
                  // part starts blank.
                  if (!target_ || target_->part != part) target_ = Target{part, BlankImage(*part)};
                  auto s = std::make_shared<Session>();
                  s->handle = nextHandle_++;
                  // When the counter wraps it skips 0, which SessionOf treats as no handle.
                  if (nextHandle_ == 0) nextHandle_ = 1;
                  s->flags = flags;
                  s->arg = arg;
                  HMODULE module = nullptr;
                  // Without the UNCHANGED_REFCOUNT flag this call adds a reference to the DLL. The
                  // new thread gives it back at its exit, or FreeLibrary does below if no thread
                  // could be created.
                  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                          reinterpret_cast<LPCWSTR>(&CoreThreadProc), &module))
                    return kToolCreationFailed;
                  auto start = std::make_unique<CoreStart>(CoreStart{this, s, module});
                  DWORD tid = 0;
                  // The thread may start at once, but CoreLoop blocks on the lock that this call
                  // holds. By the time it gets the lock, threadId and session_ are set.
                  HANDLE thread = CreateThread(nullptr, 0, CoreThreadProc, start.get(), 0, &tid);
                  if (!thread) {
                    FreeLibrary(module);
                    return kToolCreationFailed;
                  }
                  start.release();  // the thread owns it now
                  s->thread = thread;
                  s->threadId = tid;
                  session_ = s;
                  *handleOut = s->handle;
                  outs = {s->handle};
                  return 0;
                });
}

int32_t Simulator::Uninitialize(HTOOL h) {
  return Invoke(Entry::DBTUninitialize, {h}, {}, [&](Lock& lock, Outs&) -> int32_t {
    if (!SessionOf(h)) return kInvalidHandle;
    // Only the session goes. target_ stays, so Peek and a later session still see the memory.
    EndSession(lock);
    return 0;
  });
}

// Reads, parses and places the whole file in a fresh image before it touches anything, so a load
// that fails on the way leaves the target and the reference as they were.
int32_t Simulator::LoadFile(HTOOL h, uint32_t mode, const char* fileName) {
  return Invoke(Entry::DBTLoadFile, {h, mode, Arg(fileName)}, StringBytes(fileName), [&](Lock&, Outs&) -> int32_t {
    Session* s = nullptr;
    if (const int32_t refused = StoppedSession(h, s)) return refused;
    if (mode != kLoadModeProgram && mode != kLoadModeVerify) return kOperationFailed;
    std::string text;
    if (!fileName || !ReadWholeFile(fileName, text)) return kFileReadError;
    const HexParseResult parsed = ParseIntelHex(text);
    if (parsed.code != 0) return parsed.code;
    const PartInfo& part = *target_->part;
    // Starting from a blank image means that bytes the file does not mention end up as 0xFF, as
    // after an erase.
    Image image = BlankImage(part);
    if (!ApplyHex(part, parsed.chunks, image)) return kLoadIntoMemoryFailed;
    if (mode == kLoadModeVerify) {
      // Verify mode leaves the target alone and only keeps the image, which Verify compares later
      // in the same session.
      s->reference = std::move(image);
    } else {
      // RAM and the device ID are not part of HEX files and keep their contents.
      for (std::size_t r = 0; r < part.regions.size(); ++r)
        if (part.regions[r].inHexFile) target_->memory[r] = std::move(image[r]);
    }
    return 0;
  });
}

// Starts the target and returns at once, leaving the core thread to move it on. In synchronous
// mode it does the whole run itself, and the callback has returned before Run does.
int32_t Simulator::Run(HTOOL h, uint32_t arg) {
  return Invoke(Entry::DBTRun, {h, arg}, {}, [&](Lock& lock, Outs&) -> int32_t {
    Session* s = nullptr;
    if (const int32_t refused = StoppedSession(h, s)) return refused;
    s->running = true;
    s->runStart = GetTickCount64();
    if (syncModes_ & SIM_SYNC_RUN) {
      // The callback may end the session, so this share keeps the object alive until the reports
      // are done.
      const std::shared_ptr<Session> keep = session_;
      const std::size_t before = s->reports.size();
      const PartInfo& part = *target_->part;
      const uint32_t range = part.regions[0].Units();
      bool atBreakpoint = false;
      // At most one round of program memory, so the loop ends without any breakpoint too; the
      // counter is then back where it started. The lock is held throughout, so the core thread
      // cannot advance it as well.
      for (uint32_t i = 0; i < range && !atBreakpoint; i += part.pcStep) {
        s->pc = (s->pc + part.pcStep) % range;
        atBreakpoint = s->breakpoints.count(s->pc) != 0;
      }
      HaltCore(*s, kHaltBreakpoint);
      ReportOnThisThread(lock, keep, before);
      return 0;
    }
    Wake();
    return 0;
  });
}

// Moves on by one instruction, without a breakpoint test. A halt report is made only in
// synchronous step mode; otherwise the return value is the only sign that the step is done.
int32_t Simulator::Step(HTOOL h) {
  return Invoke(Entry::DBTStep, {h}, {}, [&](Lock& lock, Outs&) -> int32_t {
    Session* s = nullptr;
    if (const int32_t refused = StoppedSession(h, s)) return refused;
    const PartInfo& part = *target_->part;
    s->pc = (s->pc + part.pcStep) % part.regions[0].Units();
    if (syncModes_ & SIM_SYNC_STEP) {
      const std::shared_ptr<Session> keep = session_;
      const std::size_t before = s->reports.size();
      HaltCore(*s, kHaltInstruction);
      ReportOnThisThread(lock, keep, before);
    }
    return 0;
  });
}

int32_t Simulator::Halt(HTOOL h, uint32_t arg) {
  return Invoke(Entry::DBTHalt, {h, arg}, {}, [&](Lock& lock, Outs&) -> int32_t {
    Session* s = SessionOf(h);
    if (!s) return kInvalidHandle;
    // Halting a stopped target succeeds but makes no report.
    if (!s->running) return 0;
    const std::shared_ptr<Session> keep = session_;
    const std::size_t before = s->reports.size();
    // Outside synchronous mode the report stays queued, and the core thread delivers it after this
    // call has released the lock.
    HaltCore(*s, kHaltByDBTHalt);
    if (syncModes_ & SIM_SYNC_HALT) ReportOnThisThread(lock, keep, before);
    return 0;
  });
}

int32_t Simulator::Reset(HTOOL h, uint32_t arg) {
  return Invoke(Entry::DBTReset, {h, arg}, {}, [&](Lock&, Outs&) -> int32_t {
    Session* s = nullptr;
    if (const int32_t refused = StoppedSession(h, s)) return refused;
    // Only the program counter changes; breakpoints and memory stay.
    s->pc = 0;
    return 0;
  });
}

int32_t Simulator::GetPC(HTOOL h, uint32_t* pc) {
  return Invoke(Entry::DBTGetPC, {h, Arg(pc)}, {}, [&](Lock&, Outs& outs) -> int32_t {
    Session* s = nullptr;
    if (const int32_t refused = StoppedSession(h, s)) return refused;
    if (!pc) return kOperationFailed;
    *pc = s->pc;
    outs = {s->pc};
    return 0;
  });
}

int32_t Simulator::SetPC(HTOOL h, uint32_t pc) {
  return Invoke(Entry::DBTSetPC, {h, pc}, {}, [&](Lock&, Outs&) -> int32_t {
    Session* s = nullptr;
    if (const int32_t refused = StoppedSession(h, s)) return refused;
    const PartInfo& part = *target_->part;
    // The counter must lie in program memory and on an instruction boundary: with a step of 2,
    // 0x101 is refused.
    if (pc >= part.regions[0].Units() || pc % part.pcStep != 0) return kOperationFailed;
    s->pc = pc;
    return 0;
  });
}

int32_t Simulator::SetBreakpoint(HTOOL h, uint32_t address) {
  return Invoke(Entry::DBTSetBreakpoint, {h, address}, {}, [&](Lock&, Outs&) -> int32_t {
    Session* s = SessionOf(h);
    if (!s) return kInvalidHandle;
    // The limit counts different addresses. With a limit of 1, setting 0x10 twice succeeds and
    // raises its count to 2, but 0x20 is then refused.
    if (breakpointLimit_ != 0 && !s->breakpoints.count(address) && s->breakpoints.size() >= breakpointLimit_)
      return kNoBreakpointsLeft;
    ++s->breakpoints[address];
    return 0;
  });
}

int32_t Simulator::ClearBreakpoint(HTOOL h, uint32_t address) {
  return Invoke(Entry::DBTClearBreakpoint, {h, address}, {}, [&](Lock&, Outs&) -> int32_t {
    Session* s = SessionOf(h);
    if (!s) return kInvalidHandle;
    auto it = s->breakpoints.find(address);
    // Each clear undoes one set, and the breakpoint goes when its count reaches 0. Clearing an
    // address that has none also succeeds.
    if (it != s->breakpoints.end() && --it->second == 0) s->breakpoints.erase(it);
    return 0;
  });
}

// Copies bytes between a buffer and one region, for the memory entry points as well as Peek and
// Poke. A non-null readInto makes it a read; otherwise writeFrom is the source. checkWritable
// decides whether read-only regions refuse writes, and done is the number of bytes really copied.
int32_t Simulator::Access(Image& memory, const PartInfo& part, uint32_t plainType, uint32_t address, uint32_t count,
                          uint8_t* readInto, const uint8_t* writeFrom, bool checkWritable, uint32_t& done) {
  done = 0;
  const int r = RegionIndex(part, plainType);
  if (r < 0) return kMemoryObjectFailed;
  const RegionLayout& reg = part.regions[static_cast<std::size_t>(r)];
  if (writeFrom && checkWritable && !reg.writable) return kOperationFailed;
  if (count != 0 && !readInto && !writeFrom) return kOperationFailed;
  // An empty transfer succeeds at any address, though the memory type must still exist.
  if (count == 0) return 0;
  uint32_t offset = 0;
  if (!Locate(reg, address, offset) || offset >= reg.size) return kOperationFailed;
  // A transfer that runs past the end is cut, not refused: 0x20 bytes at 0xF0 of a 0x100-byte
  // EEPROM copy 0x10 and still return 0.
  const uint32_t n = std::min(count, reg.size - offset);
  auto& bytes = memory[static_cast<std::size_t>(r)];
  if (readInto)
    std::memcpy(readInto, bytes.data() + offset, n);
  else
    std::memcpy(bytes.data() + offset, writeFrom, n);
  done = n;
  return 0;
}

// The common part of ReadMemory and WriteMemory. A null writeFrom marks a read, so a write must
// pass some pointer even when it is empty. Once the session and done have been accepted, *done is
// set even if the transfer fails.
int32_t Simulator::Transfer(HTOOL h, uint32_t memType, uint32_t address, uint32_t count, uint8_t* readInto,
                            const uint8_t* writeFrom, uint32_t* done, Outs& outs) {
  Session* s = nullptr;
  if (const int32_t refused = StoppedSession(h, s)) return refused;
  if (!done) return kOperationFailed;
  const bool reading = writeFrom == nullptr;
  int32_t result;
  uint32_t n = 0;
  if (((memType & kReadFlag) != 0) != reading) {
    result = kOperationFailed;  // reads carry the read flag, writes do not
  } else if (count != 0 && !readInto && !writeFrom) {
    result = kOperationFailed;
  } else {
    result = Access(target_->memory, *target_->part, memType & ~kReadFlag, address, count, readInto, writeFrom, true, n);
  }
  // Replaces only the reported count, after the real copy, and is used up by a failed transfer
  // too.
  if (nextBytesDone_) {
    n = *nextBytesDone_;
    nextBytesDone_.reset();
  }
  *done = n;
  outs = {n};
  return result;
}

int32_t Simulator::ReadMemory(HTOOL h, uint32_t memType, uint32_t address, uint32_t count, void* buffer,
                              uint32_t* done) {
  return Invoke(Entry::DBTReadMemory, {h, memType, address, count, Arg(buffer), Arg(done)}, {},
                [&](Lock&, Outs& outs) -> int32_t {
                  // A read without a buffer is refused in Transfer (no write source either).
                  return Transfer(h, memType, address, count, static_cast<uint8_t*>(buffer), nullptr, done, outs);
                });
}

int32_t Simulator::WriteMemory(HTOOL h, uint32_t memType, uint32_t address, uint32_t count, const void* buffer,
                               uint32_t* done) {
  return Invoke(Entry::DBTWriteMemory, {h, memType, address, count, Arg(buffer), Arg(done)}, {},
                [&](Lock&, Outs& outs) -> int32_t {
                  static const uint8_t kNothing = 0;
                  const uint8_t* from = static_cast<const uint8_t*>(buffer);
                  if (!from) {
                    if (count != 0) {
                      // Checks in the same order as Transfer, so a missing buffer gives way to a
                      // bad handle or a running target.
                      Session* s = nullptr;
                      if (const int32_t refused = StoppedSession(h, s)) return refused;
                      if (!done) return kOperationFailed;
                      *done = 0;
                      outs = {0};
                      return kOperationFailed;
                    }
                    from = &kNothing;  // an empty write needs no buffer
                  }
                  return Transfer(h, memType, address, count, nullptr, from, done, outs);
                });
}

// Answers while the target runs too, since it needs only a valid handle. b1 and b2 are optional
// and receive the bytes per address unit and the writable flag.
int32_t Simulator::GetMemoryParameters(HTOOL h, uint32_t memType, uint32_t* start, uint32_t* size, uint8_t* b1,
                                       uint8_t* b2) {
  return Invoke(Entry::DBTGetMemoryParameters, {h, memType, Arg(start), Arg(size), Arg(b1), Arg(b2)}, {},
                [&](Lock&, Outs& outs) -> int32_t {
                  if (!SessionOf(h)) return kInvalidHandle;
                  // Here the type must be plain; one with the read flag is treated as unknown.
                  const RegionLayout* reg = (memType & kReadFlag) ? nullptr : FindRegion(*target_->part, memType);
                  if (!reg) return kMemoryParameterFailed;
                  if (!start || !size) return kOperationFailed;
                  *start = reg->start;
                  *size = reg->size;
                  // Changes the reported size once. The region itself keeps its real size.
                  if (nextMemorySize_) {
                    *size = *nextMemorySize_;
                    nextMemorySize_.reset();
                  }
                  const uint8_t unit = static_cast<uint8_t>(reg->unitBytes), writable = reg->writable ? 1 : 0;
                  if (b1) *b1 = unit;
                  if (b2) *b2 = writable;
                  outs = {reg->start, *size, unit, writable};
                  return 0;
                });
}

int32_t Simulator::SetOnHaltCallback(HTOOL h, HaltCallback callback) {
  return Invoke(Entry::DBTSetOnHaltCallback, {h, Arg(reinterpret_cast<const void*>(callback))}, {},
                [&](Lock& lock, Outs&) -> int32_t {
                  Session* s = SessionOf(h);
                  if (!s) return kInvalidHandle;
                  // Reports already queued go to the new callback, because CallBack looks it up at
                  // delivery.
                  s->callback = callback;
                  if (!callback) {
                    // After the removal no call of the old callback may still run.
                    std::shared_ptr<Session> keep = session_;
                    while (keep->inFlight > 0 && keep->threadId != GetCurrentThreadId()) lock.Wait(cv_, INFINITE);
                  }
                  return 0;
                });
}

// No symbols exist here, so a valid handle gives kSymbolsNotLoaded and address is never written.
int32_t Simulator::GetSymbolAddress(HTOOL h, const char* symbol, uint32_t* address) {
  return Invoke(Entry::DBTGetSymbolAddress, {h, Arg(symbol), Arg(address)}, StringBytes(symbol),
                [&](Lock&, Outs&) -> int32_t { return SessionOf(h) ? kSymbolsNotLoaded : kInvalidHandle; });
}

int32_t Simulator::Erase(HTOOL h, uint32_t arg) {
  return Invoke(Entry::PGMErase, {h, arg}, {}, [&](Lock&, Outs&) -> int32_t {
    Session* s = nullptr;
    if (const int32_t refused = StoppedSession(h, s)) return refused;
    const PartInfo& part = *target_->part;
    // Clears program, EEPROM and configuration memory; RAM and the device ID keep their contents.
    for (std::size_t r = 0; r < part.regions.size(); ++r)
      if (part.regions[r].inHexFile) std::fill(target_->memory[r].begin(), target_->memory[r].end(), 0xFF);
    return 0;
  });
}

int32_t Simulator::BlankCheck(HTOOL h, uint32_t arg) {
  return Invoke(Entry::PGMBlankCheck, {h, arg}, {}, [&](Lock&, Outs&) -> int32_t {
    Session* s = nullptr;
    if (const int32_t refused = StoppedSession(h, s)) return refused;
    const PartInfo& part = *target_->part;
    for (std::size_t r = 0; r < part.regions.size(); ++r) {
      if (!part.regions[r].inHexFile) continue;
      const auto& bytes = target_->memory[r];
      // A result of 1 means not blank, which keeps it apart from the refusal codes returned above.
      if (std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0xFF; })) return 1;
    }
    return 0;
  });
}

int32_t Simulator::Verify(HTOOL h, uint32_t arg) {
  return Invoke(Entry::PGMVerify, {h, arg}, {}, [&](Lock&, Outs&) -> int32_t {
    Session* s = nullptr;
    if (const int32_t refused = StoppedSession(h, s)) return refused;
    // The reference comes from a LoadFile in verify mode and is lost with the session.
    if (!s->reference) return kOperationFailed;
    const PartInfo& part = *target_->part;
    // Whole regions are compared, so a target byte that the file does not mention must still be
    // 0xFF to match.
    for (std::size_t r = 0; r < part.regions.size(); ++r)
      if (part.regions[r].inHexFile && target_->memory[r] != (*s->reference)[r]) return 1;
    return 0;
  });
}

// ---------------------------------------------------------------------------
// Control interface

void Simulator::ResetAll() {
  // The session is ended in a loop because EndSession can release the lock while it waits, and
  // another thread may open a new session then.
  Lock lock(mu_);
  while (session_) EndSession(lock);
  target_.reset();
  for (auto& q : forced_) q.clear();
  nextBytesDone_.reset();
  nextMemorySize_.reset();
  nextDelayMs_.fill(0);
  holdNext_.reset();
  // Lets a call that is being held go on.
  released_ = true;
  Wake();
  nextHaltCode_.reset();
  nextHaltNone_ = false;
  runTimeMs_ = 0;
  syncModes_ = 0;
  lastCallbackCounter_.reset();
  breakpointLimit_ = 0;
  callbackCount_ = 0;
  // nextSequence_ is not restarted, so a call still under way cannot write its result into a newer
  // item.
  journal_.clear();
}

// Adds one result to the entry point's queue. Several calls build up a script that is used in
// order.
int32_t Simulator::QueueResult(const char* entryPoint, bool pass, int32_t code) {
  Entry e;
  if (!EntryFromName(entryPoint, e)) return -1;
  Lock lock(mu_);
  forced_[static_cast<std::size_t>(e)].push_back(Forced{pass, code});
  return 0;
}

int32_t Simulator::ClearResults(const char* entryPoint) {
  Lock lock(mu_);
  // A null name clears the queues of all entry points, whereas an unknown name is an error.
  if (!entryPoint) {
    for (auto& q : forced_) q.clear();
    return 0;
  }
  Entry e;
  if (!EntryFromName(entryPoint, e)) return -1;
  forced_[static_cast<std::size_t>(e)].clear();
  return 0;
}

void Simulator::SetNextBytesDone(uint32_t done) {
  Lock lock(mu_);
  // Waits for the next transfer that gets past the session checks in Transfer; a second call
  // before that replaces the value.
  nextBytesDone_ = done;
}

void Simulator::SetNextMemorySize(uint32_t size) {
  Lock lock(mu_);
  nextMemorySize_ = size;
}

int32_t Simulator::SetNextDelayMs(const char* entryPoint, uint32_t ms) {
  Entry e;
  if (!EntryFromName(entryPoint, e)) return -1;
  Lock lock(mu_);
  nextDelayMs_[static_cast<std::size_t>(e)] = ms;
  return 0;
}

int32_t Simulator::HoldNext(const char* entryPoint) {
  Entry e;
  if (!EntryFromName(entryPoint, e)) return -1;
  Lock lock(mu_);
  // There is one slot for all entry points, so a new hold replaces one that has not been reached
  // yet.
  holdNext_ = e;
  return 0;
}

// Returns true at once if a call is already held. Otherwise it waits only for what is left of the
// timeout after each wake.
bool Simulator::WaitHeld(uint32_t timeoutMs) {
  Lock lock(mu_);
  const ULONGLONG giveUpAt = GetTickCount64() + timeoutMs;
  while (!holding_) {
    const ULONGLONG now = GetTickCount64();
    if (now >= giveUpAt) return false;
    lock.Wait(cv_, static_cast<DWORD>(giveUpAt - now));
  }
  return true;
}

void Simulator::ReleaseHeld() {
  Lock lock(mu_);
  // Also cancels a hold that no call has reached yet.
  holdNext_.reset();
  released_ = true;
  Wake();
}

void Simulator::SetNextHaltCode(std::optional<int32_t> code, bool none) {
  Lock lock(mu_);
  nextHaltCode_ = code;
  nextHaltNone_ = none;
}

void Simulator::SetRunTimeMs(uint32_t ms) {
  Lock lock(mu_);
  // Advance reads this on each tick, so it affects a run already in progress too.
  runTimeMs_ = ms;
}

void Simulator::SetSynchronousHalts(uint32_t modes) {
  Lock lock(mu_);
  syncModes_ = modes;
}

bool Simulator::LastCallbackCounter(int64_t* counter) {
  Lock lock(mu_);
  if (!lastCallbackCounter_ || !counter) return false;
  *counter = *lastCallbackCounter_;
  return true;
}

void Simulator::SetBreakpointLimit(uint32_t count) {
  Lock lock(mu_);
  // Breakpoints already set stay, even if there are more of them than the new limit.
  breakpointLimit_ = count;
}

// Queues a report without stopping or starting the target. The handle is passed on as given and is
// not compared with the session's, so the callback can receive any value. The core thread delivers
// it.
int32_t Simulator::FireHalt(HTOOL h, int32_t code) {
  Lock lock(mu_);
  if (!session_) return kInvalidHandle;
  session_->reports.push_back({h, code});
  Wake();
  return 0;
}

bool Simulator::WaitIdle(uint32_t timeoutMs) {
  Lock lock(mu_);
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    Session* s = session_.get();
    // A stopped target is not enough: a report may still be queued or its callback may be running.
    if (!s || (!s->running && s->reports.empty() && s->inFlight == 0)) return true;
    if (s->threadId == GetCurrentThreadId()) return false;  // inside the callback: never idle
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    lock.Wait(cv_, static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 1000)));
  }
}

int32_t Simulator::JournalCount() {
  Lock lock(mu_);
  return static_cast<int32_t>(journal_.size());
}

bool Simulator::JournalEntry(int32_t index, SimJournalRecord& out) {
  Lock lock(mu_);
  if (index < 0 || static_cast<std::size_t>(index) >= journal_.size()) return false;
  const JournalItem& item = journal_[static_cast<std::size_t>(index)];
  // The zeroes end the name that strncpy may have cut and fill the unused slots. A call still
  // under way shows result 0.
  std::memset(&out, 0, sizeof out);
  out.sequence = item.sequence;
  out.threadId = item.threadId;
  std::strncpy(out.entryPoint, item.name, SIM_ENTRY_NAME_MAX - 1);
  out.result = item.result;
  // The counts are clipped to the arrays of the record, and the copies below rely on that.
  out.argCount = static_cast<uint32_t>(std::min<std::size_t>(item.args.size(), SIM_JOURNAL_ARGS_MAX));
  std::copy(item.args.begin(), item.args.begin() + out.argCount, out.args);
  out.outCount = static_cast<uint32_t>(std::min<std::size_t>(item.outs.size(), SIM_JOURNAL_OUTS_MAX));
  std::copy(item.outs.begin(), item.outs.begin() + out.outCount, out.outs);
  out.textLength = static_cast<uint32_t>(std::min<std::size_t>(item.text.size(), SIM_JOURNAL_TEXT_MAX));
  std::copy(item.text.begin(), item.text.begin() + out.textLength, out.text);
  return true;
}

void Simulator::JournalClear() {
  Lock lock(mu_);
  journal_.clear();
}

uint32_t Simulator::SessionHandle() {
  Lock lock(mu_);
  return session_ ? session_->handle : 0;
}

uint32_t Simulator::SessionFlags() {
  Lock lock(mu_);
  return session_ ? session_->flags : 0;
}

uint32_t Simulator::CoreThreadId() {
  Lock lock(mu_);
  return session_ ? session_->threadId : 0;
}

bool Simulator::IsRunning() {
  Lock lock(mu_);
  return session_ && session_->running;
}

bool Simulator::HasHaltCallback() {
  Lock lock(mu_);
  return session_ && session_->callback;
}

int32_t Simulator::CallbackCount() {
  Lock lock(mu_);
  return callbackCount_;
}

uint32_t Simulator::ProgramCounter() {
  Lock lock(mu_);
  return session_ ? session_->pc : 0;
}

// Adds up the counts of sets, not the addresses: 0x10 set twice gives 2. The address 0xFFFFFFFF
// stands for all breakpoints.
int32_t Simulator::BreakpointCount(uint32_t address) {
  Lock lock(mu_);
  if (!session_) return 0;
  int32_t n = 0;
  for (const auto& bp : session_->breakpoints)
    if (address == 0xFFFFFFFF || bp.first == address) n += bp.second;
  return n;
}

int32_t Simulator::PartName(char* buffer, uint32_t capacity) {
  Lock lock(mu_);
  const std::string name = target_ ? target_->part->name : "";
  // The buffer must hold the name and its NUL, but the value returned leaves the NUL out. Without
  // a target the name is empty and the result is 0.
  if (!buffer || name.size() + 1 > capacity) return -1;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return static_cast<int32_t>(name.size());
}

int32_t Simulator::SelectPart(const char* partName) {
  const PartInfo* part = partName ? FindPart(partName) : nullptr;
  if (!part) return kUnknownDevice;
  Lock lock(mu_);
  if (session_) return kConnectFailed;
  // Blanks the memory even if the part is unchanged, unlike Initialize.
  target_ = Target{part, BlankImage(*part)};
  return 0;
}

// Needs a target but no session, and reports the real size, whatever SetNextMemorySize has
// arranged.
int32_t Simulator::Region(uint32_t memType, uint32_t* start, uint32_t* size) {
  Lock lock(mu_);
  if (!target_ || !start || !size) return kOperationFailed;
  const RegionLayout* reg = FindRegion(*target_->part, memType);
  if (!reg) return kMemoryParameterFailed;
  *start = reg->start;
  *size = reg->size;
  return 0;
}

// Reads memory for a test without a journal item, a session or a halted target. It returns the
// number of bytes copied, which is smaller than count at the end of a region, or a negative code.
int32_t Simulator::Peek(uint32_t memType, uint32_t address, uint32_t count, uint8_t* buffer) {
  Lock lock(mu_);
  if (!target_ || (count != 0 && !buffer)) return kOperationFailed;
  uint32_t done = 0;
  const int32_t r = Access(target_->memory, *target_->part, memType, address, count, buffer, nullptr, false, done);
  return r < 0 ? r : static_cast<int32_t>(done);
}

// The counterpart of Peek. It skips the writable check, so a test can change the device ID as
// well.
int32_t Simulator::Poke(uint32_t memType, uint32_t address, uint32_t count, const uint8_t* buffer) {
  Lock lock(mu_);
  if (!target_ || (count != 0 && !buffer)) return kOperationFailed;
  // Access needs a non-null source to see a write, so an empty one without a buffer points here.
  static const uint8_t kNothing = 0;
  uint32_t done = 0;
  const int32_t r = Access(target_->memory, *target_->part, memType, address, count, nullptr,
                           buffer ? buffer : &kNothing, false, done);
  return r < 0 ? r : static_cast<int32_t>(done);
}

}  // namespace toolsim
