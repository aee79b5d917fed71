// The exported functions of the simulated vendor DLL: the 19 vendor entry
// points and the control interface of SimControl.h. Which of them a built
// file exports is decided by its .def file; none is marked dllexport, so that
// a variant's export table holds exactly the names of its .def file.
#include <new>

#include "tests/simulator/SimControl.h"
#include "tests/simulator/Simulator.h"

using toolsim::HaltCallback;
using toolsim::HTOOL;
using toolsim::Simulator;

namespace {

// Each export below reaches the simulator through this one accessor, so vendor calls and control
// calls act on the same instance: what a test sets through a Sim function is seen by the DBT and
// PGM calls of the code under test. It is called inside the guarded lambdas, so an exception
// thrown by Instance() itself is also turned into a result code.
Simulator& Sim() { return Simulator::Instance(); }

// No exception leaves the DLL: a failed allocation becomes the vendor's
// allocation code, anything else the general failure.
template <class F>
int32_t Guard(F f) noexcept {
  // The handler for std::bad_alloc has to stay ahead of the catch-all, which must come last.
  // Because the function is noexcept, an exception that got past both would end the process
  // instead of reaching the caller.
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return toolsim::kAllocationFailed;
  } catch (...) {
    return toolsim::kOperationFailed;
  }
}

// Counterpart of Guard for exports that return void. With no result to carry a code, an exception
// is swallowed and the caller gets no sign that the request failed.
template <class F>
void GuardVoid(F f) noexcept {
  try {
    f();
  } catch (...) {
  }
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Vendor entry points

int32_t __cdecl DBTInitialize(const char* processorName, uint32_t flags, uint32_t arg, HTOOL* handleOut) {
  // Capturing by reference is enough here and below, because Guard runs the lambda before it
  // returns, while the parameters still exist. This holds even if the call blocks for a long time
  // inside the simulator.
  return Guard([&] { return Sim().Initialize(processorName, flags, arg, handleOut); });
}
// Handles and pointers are handed on as received; this layer does no checking of its own for the
// vendor calls, so whatever a bad handle or null pointer yields is decided in Simulator.
int32_t __cdecl DBTUninitialize(HTOOL h) {
  return Guard([&] { return Sim().Uninitialize(h); });
}
int32_t __cdecl DBTLoadFile(HTOOL h, uint32_t mode, const char* fileName) {
  return Guard([&] { return Sim().LoadFile(h, mode, fileName); });
}
int32_t __cdecl DBTRun(HTOOL h, uint32_t arg) {
  return Guard([&] { return Sim().Run(h, arg); });
}
int32_t __cdecl DBTStep(HTOOL h) {
  return Guard([&] { return Sim().Step(h); });
}
int32_t __cdecl DBTHalt(HTOOL h, uint32_t arg) {
  return Guard([&] { return Sim().Halt(h, arg); });
}
int32_t __cdecl DBTReset(HTOOL h, uint32_t arg) {
  return Guard([&] { return Sim().Reset(h, arg); });
}
int32_t __cdecl DBTGetPC(HTOOL h, uint32_t* pc) {
  return Guard([&] { return Sim().GetPC(h, pc); });
}
int32_t __cdecl DBTSetPC(HTOOL h, uint32_t pc) {
  return Guard([&] { return Sim().SetPC(h, pc); });
}
int32_t __cdecl DBTSetBreakpoint(HTOOL h, uint32_t address) {
  return Guard([&] { return Sim().SetBreakpoint(h, address); });
}
int32_t __cdecl DBTClearBreakpoint(HTOOL h, uint32_t address) {
  return Guard([&] { return Sim().ClearBreakpoint(h, address); });
}
int32_t __cdecl DBTReadMemory(HTOOL h, uint32_t memType, uint32_t address, uint32_t count, void* buffer,
                              uint32_t* done) {
  return Guard([&] { return Sim().ReadMemory(h, memType, address, count, buffer, done); });
}
int32_t __cdecl DBTWriteMemory(HTOOL h, uint32_t memType, uint32_t address, uint32_t count, const void* buffer,
                               uint32_t* done) {
  return Guard([&] { return Sim().WriteMemory(h, memType, address, count, buffer, done); });
}
int32_t __cdecl DBTGetMemoryParameters(HTOOL h, uint32_t memType, uint32_t* start, uint32_t* size, uint8_t* b1,
                                       uint8_t* b2) {
  return Guard([&] { return Sim().GetMemoryParameters(h, memType, start, size, b1, b2); });
}
int32_t __cdecl DBTSetOnHaltCallback(HTOOL h, HaltCallback callback) {
  return Guard([&] { return Sim().SetOnHaltCallback(h, callback); });
}
int32_t __cdecl DBTGetSymbolAddress(HTOOL h, const char* symbol, uint32_t* address) {
  return Guard([&] { return Sim().GetSymbolAddress(h, symbol, address); });
}
int32_t __cdecl PGMErase(HTOOL h, uint32_t arg) {
  return Guard([&] { return Sim().Erase(h, arg); });
}
int32_t __cdecl PGMBlankCheck(HTOOL h, uint32_t arg) {
  return Guard([&] { return Sim().BlankCheck(h, arg); });
}
int32_t __cdecl PGMVerify(HTOOL h, uint32_t arg) {
  return Guard([&] { return Sim().Verify(h, arg); });
}

// ---------------------------------------------------------------------------
// Control interface

void __cdecl SimReset(void) {
  // SimControl's constructor looks up each control function by its exact name and throws if one is
  // absent. It casts the address to its own pointer type with no check by the compiler, so a
  // change of name, parameters or calling convention here has to be repeated there.
  GuardVoid([] { Sim().ResetAll(); });
}
// The false flag marks a queued code. It alone separates a queued code of 0, passed on as (false,
// 0), from SimSetNextPass, passed on as (true, 0). SimControl reads a return of 0 as success.
int32_t __cdecl SimSetNextResult(const char* entryPoint, int32_t code) {
  return Guard([&] { return Sim().QueueResult(entryPoint, false, code); });
}
int32_t __cdecl SimSetNextPass(const char* entryPoint) {
  return Guard([&] { return Sim().QueueResult(entryPoint, true, 0); });
}
// A null name is a legitimate argument: SimControl's ClearResults without a parameter passes it,
// while the overload with a name passes that name.
int32_t __cdecl SimClearResults(const char* entryPoint) {
  return Guard([&] { return Sim().ClearResults(entryPoint); });
}
void __cdecl SimSetNextBytesDone(uint32_t done) {
  GuardVoid([&] { Sim().SetNextBytesDone(done); });
}
void __cdecl SimSetNextMemorySize(uint32_t size) {
  GuardVoid([&] { Sim().SetNextMemorySize(size); });
}
int32_t __cdecl SimSetNextDelayMs(const char* entryPoint, uint32_t ms) {
  return Guard([&] { return Sim().SetNextDelayMs(entryPoint, ms); });
}
int32_t __cdecl SimHoldNext(const char* entryPoint) {
  return Guard([&] { return Sim().HoldNext(entryPoint); });
}
// Returns 1 or 0, unlike SimHoldNext, where SimControl takes 0 for success. SimControl compares
// this result with exactly 1, so a failure code from Guard does not count as a held call.
int32_t __cdecl SimWaitHeld(uint32_t timeoutMs) {
  return Guard([&] { return Sim().WaitHeld(timeoutMs) ? 1 : 0; });
}
// HeldCall calls this from its destructor even after an explicit Release or when arming failed, so
// a release with nothing held has to stay harmless. GuardVoid also keeps an exception from
// escaping into that destructor.
void __cdecl SimReleaseHeld(void) {
  GuardVoid([] { Sim().ReleaseHeld(); });
}
// This and the next two exports share one setter and differ only in its arguments: (code, false)
// sets a code, (nullopt, true) asks for none, and (nullopt, false) clears the setting. The flag is
// what tells the last two apart.
void __cdecl SimSetNextHaltCode(int32_t code) {
  GuardVoid([&] { Sim().SetNextHaltCode(code, false); });
}
void __cdecl SimSetNextHaltNone(void) {
  GuardVoid([&] { Sim().SetNextHaltCode(std::nullopt, true); });
}
void __cdecl SimClearNextHalt(void) {
  GuardVoid([&] { Sim().SetNextHaltCode(std::nullopt, false); });
}
void __cdecl SimSetSynchronousHalts(uint32_t modes) {
  GuardVoid([&] { Sim().SetSynchronousHalts(modes); });
}
int32_t __cdecl SimLastCallbackCounter(int64_t* counter) {
  return Guard([&] { return Sim().LastCallbackCounter(counter) ? 1 : 0; });
}
void __cdecl SimSetRunTimeMs(uint32_t ms) {
  GuardVoid([&] { Sim().SetRunTimeMs(ms); });
}
void __cdecl SimSetBreakpointLimit(uint32_t count) {
  GuardVoid([&] { Sim().SetBreakpointLimit(count); });
}
int32_t __cdecl SimFireHalt(uint32_t handle, int32_t code) {
  return Guard([&] { return Sim().FireHalt(handle, code); });
}
int32_t __cdecl SimWaitIdle(uint32_t timeoutMs) {
  return Guard([&] { return Sim().WaitIdle(timeoutMs) ? 1 : 0; });
}
int32_t __cdecl SimJournalCount(void) {
  return Guard([] { return Sim().JournalCount(); });
}
// The null test comes first, so the record is dereferenced only when there is one; a null record
// gives 0. SimControl::Journal counts the index up from 0 and stops at the first 0 returned, so 0
// also serves as the end mark.
int32_t __cdecl SimJournalEntry(int32_t index, SimJournalRecord* record) {
  return Guard([&] { return record && Sim().JournalEntry(index, *record) ? 1 : 0; });
}
void __cdecl SimJournalClear(void) {
  GuardVoid([] { Sim().JournalClear(); });
}
// Guard returns int32_t, so the unsigned value is cast to signed and back, which keeps its bits:
// 0x80000001 passes through as a negative number and comes out as 0x80000001 again. The other
// uint32_t getters do the same.
uint32_t __cdecl SimSessionHandle(void) {
  return static_cast<uint32_t>(Guard([] { return static_cast<int32_t>(Sim().SessionHandle()); }));
}
uint32_t __cdecl SimSessionFlags(void) {
  return static_cast<uint32_t>(Guard([] { return static_cast<int32_t>(Sim().SessionFlags()); }));
}
uint32_t __cdecl SimCoreThreadId(void) {
  return static_cast<uint32_t>(Guard([] { return static_cast<int32_t>(Sim().CoreThreadId()); }));
}
int32_t __cdecl SimIsRunning(void) {
  return Guard([] { return Sim().IsRunning() ? 1 : 0; });
}
int32_t __cdecl SimHasHaltCallback(void) {
  return Guard([] { return Sim().HasHaltCallback() ? 1 : 0; });
}
int32_t __cdecl SimCallbackCount(void) {
  return Guard([] { return Sim().CallbackCount(); });
}
uint32_t __cdecl SimProgramCounter(void) {
  return static_cast<uint32_t>(Guard([] { return static_cast<int32_t>(Sim().ProgramCounter()); }));
}
int32_t __cdecl SimBreakpointCount(uint32_t address) {
  return Guard([&] { return Sim().BreakpointCount(address); });
}
// SimControl uses the buffer as a string only when the result is above 0, so a positive result has
// to mean that a terminated name was written within capacity.
int32_t __cdecl SimPartName(char* buffer, uint32_t capacity) {
  return Guard([&] { return Sim().PartName(buffer, capacity); });
}
int32_t __cdecl SimSelectPart(const char* partName) {
  return Guard([&] { return Sim().SelectPart(partName); });
}
int32_t __cdecl SimRegion(uint32_t memType, uint32_t* start, uint32_t* size) {
  return Guard([&] { return Sim().Region(memType, start, size); });
}
// SimControl sizes its vector to count and then cuts it to the result: with count 16 and a result
// of 10 the test sees 10 bytes, and with 0 or a negative code it sees none.
int32_t __cdecl SimPeekMemory(uint32_t memType, uint32_t address, uint32_t count, uint8_t* buffer) {
  return Guard([&] { return Sim().Peek(memType, address, count, buffer); });
}
int32_t __cdecl SimPokeMemory(uint32_t memType, uint32_t address, uint32_t count, const uint8_t* buffer) {
  return Guard([&] { return Sim().Poke(memType, address, count, buffer); });
}

}  // extern "C"
