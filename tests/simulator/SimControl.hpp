// C++ access to the simulated vendor tool API DLL for tests (the control
// interface is described in SimControl.h).
//
//   toolsim::SimControl sim(toolsim::SimulatorPath("full", "ICD3API.dll"));
//   sim.Reset();
//   sim.SetNextResult("DBTReadMemory", -4);
//   ... drive the code under test, which loads "ICD3API.dll" ...
//   for (const auto& call : sim.Journal()) ...
//
// SimControl loads the file by its path and so holds a reference to the same
// module that code under test gets when it loads that file (or, once this
// module is loaded, the bare name "ICD3API.dll"). Link the test with
// tb_platform and call tb_use_tool_simulator(<target>) from
// tests/simulator/ToolSimulator.cmake.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/Modules.h"
#include "platform/PathText.h"
#include "tests/simulator/SimControl.h"

#ifndef TB_TOOL_SIMULATOR_REL
#define TB_TOOL_SIMULATOR_REL "../simulator"
#endif

namespace toolsim {

// Folder of the built simulator files, from the test executable's folder and
// TB_TOOL_SIMULATOR_REL; ends with a backslash.
inline std::string SimulatorDir() {
  std::string path = platform::ExtractFilePath(platform::HostExecutablePath());
  std::string rel = TB_TOOL_SIMULATOR_REL;
  for (char& c : rel)
    if (c == '/') c = '\\';
  // Resolve "." and ".." here: Windows wants a plain path.
  std::size_t pos = 0;
  while (pos < rel.size()) {
    std::size_t end = rel.find('\\', pos);
    if (end == std::string::npos) end = rel.size();
    const std::string part = rel.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (path.size() > 1 && path.back() == '\\') path.pop_back();
      const std::size_t cut = path.find_last_of('\\');
      path = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    } else {
      path = platform::IncludeTrailingBackslash(path) + part + "\\";
    }
  }
  return platform::IncludeTrailingBackslash(path);
}

// Full path of one built file, e.g. SimulatorPath("no_step", "ICD2API.dll").
inline std::string SimulatorPath(const std::string& variant, const std::string& vendorFile) {
  return SimulatorDir() + variant + "\\" + vendorFile;
}

// One journal record in C++ form.
struct JournalEntry {
  uint32_t sequence = 0;
  uint32_t threadId = 0;
  std::string entryPoint;
  int32_t result = 0;
  std::vector<uint32_t> args;
  std::vector<uint32_t> outs;
  std::string text;  // exact bytes of the string argument, NULs included

  // The string argument up to its first NUL.
  std::string TextString() const { return text.substr(0, text.find('\0')); }
};

class SimControl {
 public:
  explicit SimControl(const std::string& dllPath) : module_(platform::LoadLibraryNamed(dllPath)) {
    if (!module_) throw std::runtime_error("cannot load " + dllPath);
    try {
      Bind(reset_, "SimReset");
      Bind(setNextResult_, "SimSetNextResult");
      Bind(setNextPass_, "SimSetNextPass");
      Bind(clearResults_, "SimClearResults");
      Bind(setNextBytesDone_, "SimSetNextBytesDone");
      Bind(setNextHaltCode_, "SimSetNextHaltCode");
      Bind(setNextHaltNone_, "SimSetNextHaltNone");
      Bind(clearNextHalt_, "SimClearNextHalt");
      Bind(setRunTimeMs_, "SimSetRunTimeMs");
      Bind(setBreakpointLimit_, "SimSetBreakpointLimit");
      Bind(fireHalt_, "SimFireHalt");
      Bind(waitIdle_, "SimWaitIdle");
      Bind(journalCount_, "SimJournalCount");
      Bind(journalEntry_, "SimJournalEntry");
      Bind(journalClear_, "SimJournalClear");
      Bind(sessionHandle_, "SimSessionHandle");
      Bind(sessionFlags_, "SimSessionFlags");
      Bind(coreThreadId_, "SimCoreThreadId");
      Bind(isRunning_, "SimIsRunning");
      Bind(hasHaltCallback_, "SimHasHaltCallback");
      Bind(callbackCount_, "SimCallbackCount");
      Bind(programCounter_, "SimProgramCounter");
      Bind(breakpointCount_, "SimBreakpointCount");
      Bind(partName_, "SimPartName");
      Bind(selectPart_, "SimSelectPart");
      Bind(region_, "SimRegion");
      Bind(peek_, "SimPeekMemory");
      Bind(poke_, "SimPokeMemory");
      Bind(setSynchronousHalts_, "SimSetSynchronousHalts");
      Bind(lastCallbackCounter_, "SimLastCallbackCounter");
      Bind(setNextMemorySize_, "SimSetNextMemorySize");
      Bind(setNextDelayMs_, "SimSetNextDelayMs");
      Bind(holdNext_, "SimHoldNext");
      Bind(waitHeld_, "SimWaitHeld");
      Bind(releaseHeld_, "SimReleaseHeld");
    } catch (...) {
      platform::FreeLibraryHandle(module_);
      throw;
    }
  }
  ~SimControl() {
    if (module_) platform::FreeLibraryHandle(module_);
  }
  SimControl(const SimControl&) = delete;
  SimControl& operator=(const SimControl&) = delete;

  platform::ModuleHandle Module() const { return module_; }
  // An exported function of the loaded file (vendor entry points included).
  void* Proc(const std::string& name) const { return platform::GetProcAddressOf(module_, name); }

  void Reset() const { reset_(); }
  bool SetNextResult(const std::string& entryPoint, int32_t code) const {
    return setNextResult_(entryPoint.c_str(), code) == 0;
  }
  bool SetNextPass(const std::string& entryPoint) const { return setNextPass_(entryPoint.c_str()) == 0; }
  void ClearResults() const { clearResults_(nullptr); }
  bool ClearResults(const std::string& entryPoint) const { return clearResults_(entryPoint.c_str()) == 0; }
  void SetNextBytesDone(uint32_t done) const { setNextBytesDone_(done); }
  void SetNextMemorySize(uint32_t size) const { setNextMemorySize_(size); }
  int32_t SetNextDelayMs(const std::string& entryPoint, uint32_t ms) const {
    return setNextDelayMs_(entryPoint.c_str(), ms);
  }
  bool HoldNext(const std::string& entryPoint) const { return holdNext_(entryPoint.c_str()) == 0; }
  bool WaitHeld(uint32_t timeoutMs = 10000) const { return waitHeld_(timeoutMs) == 1; }
  void ReleaseHeld() const { releaseHeld_(); }
  void SetNextHaltCode(int32_t code) const { setNextHaltCode_(code); }
  void SetNextHaltNone() const { setNextHaltNone_(); }
  void ClearNextHalt() const { clearNextHalt_(); }
  void SetRunTimeMs(uint32_t ms) const { setRunTimeMs_(ms); }
  void SetBreakpointLimit(uint32_t count) const { setBreakpointLimit_(count); }
  // SIM_SYNC_RUN, SIM_SYNC_HALT, SIM_SYNC_STEP or'ed; 0 for reports from the simulator's thread.
  void SetSynchronousHalts(uint32_t modes) const { setSynchronousHalts_(modes); }
  // The performance-counter value taken just before the last halt callback; false when none.
  bool LastCallbackCounter(int64_t& counter) const { return lastCallbackCounter_(&counter) != 0; }
  int32_t FireHalt(uint32_t handle, int32_t code) const { return fireHalt_(handle, code); }
  bool WaitIdle(uint32_t timeoutMs = 5000) const { return waitIdle_(timeoutMs) != 0; }

  int32_t JournalCount() const { return journalCount_(); }
  std::vector<JournalEntry> Journal() const {
    std::vector<JournalEntry> all;
    SimJournalRecord rec;
    for (int32_t i = 0; journalEntry_(i, &rec) != 0; ++i) all.push_back(Convert(rec));
    return all;
  }
  // The calls of one entry point (or "HaltCallback"), in order.
  std::vector<JournalEntry> JournalOf(const std::string& entryPoint) const {
    std::vector<JournalEntry> some;
    for (auto& e : Journal())
      if (e.entryPoint == entryPoint) some.push_back(std::move(e));
    return some;
  }
  void JournalClear() const { journalClear_(); }

  uint32_t SessionHandle() const { return sessionHandle_(); }
  uint32_t SessionFlags() const { return sessionFlags_(); }
  uint32_t CoreThreadId() const { return coreThreadId_(); }
  bool IsRunning() const { return isRunning_() != 0; }
  bool HasHaltCallback() const { return hasHaltCallback_() != 0; }
  int32_t CallbackCount() const { return callbackCount_(); }
  uint32_t ProgramCounter() const { return programCounter_(); }
  int32_t BreakpointCount(uint32_t address = 0xFFFFFFFF) const { return breakpointCount_(address); }
  std::string PartName() const {
    char buf[256];
    return partName_(buf, sizeof buf) > 0 ? std::string(buf) : std::string();
  }
  int32_t SelectPart(const std::string& part) const { return selectPart_(part.c_str()); }
  int32_t Region(uint32_t memType, uint32_t& start, uint32_t& size) const { return region_(memType, &start, &size); }
  std::vector<uint8_t> Peek(uint32_t memType, uint32_t address, uint32_t count) const {
    std::vector<uint8_t> bytes(count);
    const int32_t n = peek_(memType, address, count, bytes.data());
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
  }
  int32_t Poke(uint32_t memType, uint32_t address, const std::vector<uint8_t>& bytes) const {
    return poke_(memType, address, static_cast<uint32_t>(bytes.size()), bytes.data());
  }

 private:
  template <class F>
  void Bind(F& fn, const char* name) {
    fn = reinterpret_cast<F>(platform::GetProcAddressOf(module_, name));
    if (!fn) throw std::runtime_error(std::string("simulator lacks ") + name);
  }
  static JournalEntry Convert(const SimJournalRecord& r) {
    JournalEntry e;
    e.sequence = r.sequence;
    e.threadId = r.threadId;
    e.entryPoint = r.entryPoint;
    e.result = r.result;
    e.args.assign(r.args, r.args + r.argCount);
    e.outs.assign(r.outs, r.outs + r.outCount);
    e.text.assign(reinterpret_cast<const char*>(r.text), r.textLength);
    return e;
  }

  platform::ModuleHandle module_ = nullptr;
  void(__cdecl* reset_)() = nullptr;
  int32_t(__cdecl* setNextResult_)(const char*, int32_t) = nullptr;
  int32_t(__cdecl* setNextPass_)(const char*) = nullptr;
  int32_t(__cdecl* clearResults_)(const char*) = nullptr;
  void(__cdecl* setNextBytesDone_)(uint32_t) = nullptr;
  void(__cdecl* setNextHaltCode_)(int32_t) = nullptr;
  void(__cdecl* setNextHaltNone_)() = nullptr;
  void(__cdecl* clearNextHalt_)() = nullptr;
  void(__cdecl* setRunTimeMs_)(uint32_t) = nullptr;
  void(__cdecl* setBreakpointLimit_)(uint32_t) = nullptr;
  int32_t(__cdecl* fireHalt_)(uint32_t, int32_t) = nullptr;
  int32_t(__cdecl* waitIdle_)(uint32_t) = nullptr;
  int32_t(__cdecl* journalCount_)() = nullptr;
  int32_t(__cdecl* journalEntry_)(int32_t, SimJournalRecord*) = nullptr;
  void(__cdecl* journalClear_)() = nullptr;
  uint32_t(__cdecl* sessionHandle_)() = nullptr;
  uint32_t(__cdecl* sessionFlags_)() = nullptr;
  uint32_t(__cdecl* coreThreadId_)() = nullptr;
  int32_t(__cdecl* isRunning_)() = nullptr;
  int32_t(__cdecl* hasHaltCallback_)() = nullptr;
  int32_t(__cdecl* callbackCount_)() = nullptr;
  uint32_t(__cdecl* programCounter_)() = nullptr;
  int32_t(__cdecl* breakpointCount_)(uint32_t) = nullptr;
  int32_t(__cdecl* partName_)(char*, uint32_t) = nullptr;
  int32_t(__cdecl* selectPart_)(const char*) = nullptr;
  int32_t(__cdecl* region_)(uint32_t, uint32_t*, uint32_t*) = nullptr;
  int32_t(__cdecl* peek_)(uint32_t, uint32_t, uint32_t, uint8_t*) = nullptr;
  int32_t(__cdecl* poke_)(uint32_t, uint32_t, uint32_t, const uint8_t*) = nullptr;
  void(__cdecl* setSynchronousHalts_)(uint32_t) = nullptr;
  int32_t(__cdecl* lastCallbackCounter_)(int64_t*) = nullptr;
  void(__cdecl* setNextMemorySize_)(uint32_t) = nullptr;
  int32_t(__cdecl* setNextDelayMs_)(const char*, uint32_t) = nullptr;
  int32_t(__cdecl* holdNext_)(const char*) = nullptr;
  int32_t(__cdecl* waitHeld_)(uint32_t) = nullptr;
  void(__cdecl* releaseHeld_)() = nullptr;
};

// Holds the next call of an entry point for one scope: the call waits until
// Release or the end of the scope, so a test that fails meanwhile still lets
// it go.
class HeldCall {
 public:
  HeldCall(const SimControl& sim, const std::string& entryPoint) : sim_(sim), armed_(sim.HoldNext(entryPoint)) {}
  ~HeldCall() { sim_.ReleaseHeld(); }
  HeldCall(const HeldCall&) = delete;
  HeldCall& operator=(const HeldCall&) = delete;

  bool Armed() const { return armed_; }
  // True once the call waits.
  bool WaitHeld(uint32_t timeoutMs = 10000) const { return sim_.WaitHeld(timeoutMs); }
  void Release() const { sim_.ReleaseHeld(); }

 private:
  const SimControl& sim_;
  bool armed_;
};

}  // namespace toolsim
