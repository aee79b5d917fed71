// The IDE's side of the session and execution exports, for the tests: a
// fresh copy of a deliverable per test, the simulated vendor DLL under the
// deliverable's vendor file name, the debug log read back line by line, and
// one call helper per export that passes the slots as the IDE does.
//
// The log goes to the application-data mirror of the IDE's directory, which
// the DLL works out from this test program's path: %PROGRAMFILES% is set to
// that base directory, so the mirror is %APPDATA% itself, a folder of the
// test. The tool's settings file lies in the user's application-data folder
// of the wine prefix; this program has a prefix of its own, so no other test
// changes the port setting under it.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "platform/ShellFolders.h"
#include "tests/host/HostTestSupport.h"
#include "tests/simulator/SimControl.hpp"

namespace sessiontest {

using tbhost::CallResult;
using tbhost::ErrMsgBuffer;
using tbhost::Host;
using tbhost::ShortString;
using tbhost::Slot;
using tbhost::Slots;
using Lines = std::vector<std::string>;

// The vendor's halt codes.
constexpr int32_t kHaltInstruction = 0x02000001;
constexpr int32_t kHaltByDBTHalt = 0x02000002;
constexpr int32_t kHaltBreakpoint = 0x02000003;
constexpr int32_t kHaltWatchdog = 0x02000004;

constexpr const char* kBusyText = "Cannot perform command, the ICD is still executing the last command: ";

struct Deliverable {
  const char* dll;
  const char* vendorFile;     // the vendor DLL it loads
  const char* toolName;       // DBG_NAME
  const char* optionSection;  // its section of the IDE's settings file
  const char* toolFile;       // the tool's own settings file
};
const Deliverable kToolbridgeA{"toolbridge_a", "ICD2API.dll", "MPLAB ICD2", "MPLAB_ICD2", "ICD2.ini"};
const Deliverable kToolbridgeB{"toolbridge_b", "ICD3API.dll", "MPLAB ICD3", "MPLAB_ICD3", "ICD3.ini"};
const Deliverable kToolbridgeC{"toolbridge_c", "RealICEAPI.dll", "MPLAB REAL ICE", "MPLAB_REAL_ICE", "RealIce.ini"};
inline std::ostream& operator<<(std::ostream& os, const Deliverable& d) { return os << d.dll; }

using tbhost::RemoveTree;
using tbhost::WithoutTrailingBackslash;

// The folder of the vendor tool's settings files in the prefix's profile.
inline std::string ToolSettingsFolder() {
  return WithoutTrailingBackslash(platform::ShellFolderPath(platform::kCsidlAppData).value_or("")) + "\\microchip\\";
}

// One simulator per vendor file name, loaded once for the whole program.
inline const toolsim::SimControl& SimulatorFor(const Deliverable& d) {
  static std::map<std::string, std::unique_ptr<toolsim::SimControl>> loaded;
  auto& sim = loaded[d.vendorFile];
  if (!sim) sim = std::make_unique<toolsim::SimControl>(toolsim::SimulatorPath("full", d.vendorFile));
  return *sim;
}

// A 4096-byte device record of the IDE's database with only the part name
// set, and the target-mode block that points at it.
class TargetModeBlock {
 public:
  static constexpr std::size_t kRecordSize = 4096;
  TargetModeBlock(const std::string& part, uint8_t mode) : record_(kRecordSize, 0), block_(16, 0xEE) {
    record_[0] = static_cast<uint8_t>(part.size());
    for (std::size_t i = 0; i < part.size(); ++i) record_[1 + i] = static_cast<uint8_t>(part[i]);
    SetRecordAddress(Slot(record_.data()));
    block_[12] = mode;
  }
  void SetRecordAddress(uint32_t address) {
    for (int i = 0; i < 4; ++i) block_[4 + i] = static_cast<uint8_t>(address >> (8 * i));
  }
  uint32_t Address() const { return Slot(block_.data()); }

 private:
  std::vector<uint8_t> record_;
  std::vector<uint8_t> block_;
};

// The IDE's variables of one call of an execution or breakpoint export, each
// filled beforehand with a value that shows whether the export wrote it.
struct IdeVars {
  uint32_t pc = 0xA5A5A5A5;
  uint8_t reason = 0x5A;
  uint8_t marker = 7;
  uint8_t reserved = 0x77;
  uint32_t address = 0x10;  // of a breakpoint
  uint32_t nameCapacity = 255;
  ShortString name;
  ErrMsgBuffer err;
  CallResult call;
  bool result() const { return call.al() == 1; }
};

// Runs an action once inside the next message pump of this thread: a thread
// timer, dispatched by the wait of a run (the IDE's message handlers run the
// same way). A watchdog ends a wait that never would (so a broken halt fails
// the test instead of hanging it) by reporting a halt through the simulator.
class DuringWait {
 public:
  DuringWait(const toolsim::SimControl& sim, std::function<void()> action)
      : sim_(sim), action_(std::move(action)) {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 50, &DuringWait::OnTimer);
    watchdog_ = std::thread([this] { Watch(); });
  }
  ~DuringWait() {
    KillTimer(nullptr, timer_);
    {
      std::lock_guard<std::mutex> hold(lock_);
      done_ = true;
    }
    wake_.notify_all();
    watchdog_.join();
    current_ = nullptr;
  }
  DuringWait(const DuringWait&) = delete;
  DuringWait& operator=(const DuringWait&) = delete;

  bool Ran() const { return ran_; }
  bool Rescued() const { return rescued_; }

 private:
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD) {
    DuringWait* self = current_;
    if (!self || self->ran_) return;
    self->ran_ = true;
    KillTimer(nullptr, self->timer_);
    self->action_();
  }
  void Watch() {
    std::unique_lock<std::mutex> hold(lock_);
    if (wake_.wait_for(hold, std::chrono::seconds(60), [this] { return done_; })) return;
    rescued_ = true;
    ADD_FAILURE() << "the run was still waiting after 60 s: halted through the simulator";
    sim_.FireHalt(sim_.SessionHandle(), kHaltByDBTHalt);
  }

  static inline DuringWait* current_ = nullptr;
  const toolsim::SimControl& sim_;
  std::function<void()> action_;
  UINT_PTR timer_ = 0;
  std::atomic<bool> ran_{false};
  std::atomic<bool> rescued_{false};
  std::thread watchdog_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool done_ = false;
};

class ExportSessionTest : public ::testing::Test {
 public:
  void SetUp() override {
    work_ = tbhost::FreshTestFolder("session_work");
    appData_ = work_ + "appdata\\";
    ASSERT_TRUE(platform::ForceDirectories(appData_));
    tbhost::UseAppDataMirror(appData_);
    // The tool's installation made its settings folder; every test starts
    // without a port setting (USB).
    RemoveTree(ToolSettingsFolder());
    ASSERT_TRUE(platform::ForceDirectories(ToolSettingsFolder()));
  }

  void TearDown() override {
    // Ends the session first: a vendor DLL that joins its own thread when
    // the session ends cannot do so while the library is being unloaded.
    if (host_) {
      ErrMsgBuffer err;
      CallWithErrMsg("DBG_DISCONNECT", err);
    }
    host_.reset();
    if (sim_) sim_->Reset();
  }

  // A fresh copy of the deliverable, loaded, with the log switched on.
  Host& Load(const Deliverable& d = kToolbridgeA) {
    sim_ = &SimulatorFor(d);
    sim_->Reset();
    deliverable_ = d;
    static int copies = 0;
    const std::string copy = work_ + d.dll + "_" + std::to_string(++copies) + ".dll";
    EXPECT_TRUE(platform::CopyFileOver(tbhost::ProgramDir() + d.dll + ".dll", copy));
    host_ = std::make_unique<Host>(copy, tbhost::FailTest());
    EXPECT_EQ(host_->Call("DBG_STARTLOG").al(), 1);
    return *host_;
  }
  Host& Dll() { return *host_; }
  const toolsim::SimControl& Sim() { return *sim_; }
  const Deliverable& Tool() const { return deliverable_; }
  std::string Work() const { return work_; }

  // The lines logged since the last look (the log switches' own lines left out).
  Lines TakeLog() {
    EXPECT_EQ(host_->Call("DBG_FINISHLOG").al(), 1);
    const std::string text = platform::ReadWholeFile(appData_ + "mplabTools.log").value_or("");
    EXPECT_EQ(host_->Call("DBG_STARTLOG").al(), 1);
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::size_t end = text.find("\r\n", pos);
      if (end == std::string::npos) {
        ADD_FAILURE() << "a log line without CR LF: " << text.substr(pos);
        break;
      }
      lines.push_back(text.substr(pos, end - pos));
      pos = end + 2;
    }
    if (!lines.empty() && lines.front() == "Start Log") lines.erase(lines.begin());
    if (!lines.empty() && lines.back() == "End Log") lines.pop_back();
    return lines;
  }

  // What the tool driver logs when it first loads the vendor DLL.
  Lines VendorLoadLines() const {
    return {std::string("Load Dll: ") + deliverable_.vendorFile, "Done Loading Dll "};
  }

  // An IDE settings file for the loaded deliverable: the part and the
  // option lines of its section.
  std::string WriteIdeSettings(const std::string& part,
                               const std::vector<std::pair<std::string, std::string>>& options,
                               const std::string& file = "ide-settings.ini") {
    std::string text = "[Target.Information]\r\n";
    if (!part.empty()) text += "Device.Name=" + part + "\r\n";
    text += std::string("[") + deliverable_.optionSection + "]\r\n";
    for (const auto& o : options) text += o.first + "=" + o.second + "\r\n";
    const std::string path = work_ + file;
    EXPECT_EQ(platform::WriteWholeFile(path, text.data(), text.size()), platform::WriteResult::Ok);
    return path;
  }

  // --- the exports, called as the IDE calls them -----------------------------

  bool Lock() { return host_->Call("DBG_LOCK").eax != 0; }

  bool Establish(const std::string& settingsPath, ErrMsgBuffer& err,
                 const char* name = "DBG_ESTABLISH_COMMUNICATION") {
    ShortString path(settingsPath);
    Slots slots{path.Address()};
    err.AppendTo(slots);
    return NoException(name, host_->Call(name, slots));
  }
  // Connects with a settings file naming the part, USB attached.
  void Connect(const std::string& part = "PIC16F877A") {
    ErrMsgBuffer err;
    ASSERT_TRUE(Establish(WriteIdeSettings(part, {{"Port Type", "USB"}}), err));
  }

  CallResult SetTargetModeCall(uint32_t blockAddress, ErrMsgBuffer& err) {
    Slots slots{blockAddress};
    err.AppendTo(slots);
    return host_->Call("DBG_SET_TARGET_MODE", slots);
  }
  bool SetTargetMode(const std::string& part, uint8_t mode, ErrMsgBuffer& err) {
    TargetModeBlock block(part, mode);
    return NoException("DBG_SET_TARGET_MODE", SetTargetModeCall(block.Address(), err));
  }

  // Export(ErrMsg): DBG_RESET, DBG_HALT, DBG_STOP, DBG_RUN, DBG_DISCONNECT.
  CallResult CallWithErrMsg(const std::string& name, ErrMsgBuffer& err) {
    Slots slots;
    err.AppendTo(slots);
    return host_->Call(name, slots);
  }
  bool Simple(const std::string& name, ErrMsgBuffer& err) { return NoException(name, CallWithErrMsg(name, err)); }

  // Any export of the execution family, with the slots in the IDE's order:
  //   DBG_GET_TARGET_NAME(Name, Reserved, ErrMsg)
  //   DBG_GO2(ProgramCounter, Reserved, Reason, ErrMsg, Flag)
  //   DBG_GO(ProgramCounter, Marker, Reason, ErrMsg)
  //   DBG_GO1(ProgramCounter, Marker, Reason, ErrMsg, Flag)
  //   DBG_STEP2(ProgramCounter, Reserved, Reserved byte, ErrMsg)
  //   DBG_STEP(ProgramCounter, Marker, Flag, ErrMsg)
  //   DBG_SET_BREAK(Address, ErrMsg), DBG_SET_BREAK1(Address, ErrMsg, Reserved, Reserved)
  //   DBG_CLEAR_BREAK(Address, ErrMsg), DBG_CLEAR_BREAK1(Address, ErrMsg, Reserved)
  //   the others (ErrMsg)
  CallResult Invoke(const std::string& name, IdeVars& v) {
    Slots slots;
    std::vector<uint32_t> tail;
    if (name == "DBG_GET_TARGET_NAME") {
      slots = {v.name.Address(), v.nameCapacity, 0x5EEEEEEE};
    } else if (name == "DBG_GO2") {
      slots = {Slot(&v.pc), Slot(&v.reserved), Slot(&v.reason)};
      tail = {1};
    } else if (name == "DBG_GO" || name == "DBG_GO1") {
      slots = {Slot(&v.pc), Slot(&v.marker), Slot(&v.reason)};
      if (name == "DBG_GO1") tail = {0};
    } else if (name == "DBG_STEP2") {
      slots = {Slot(&v.pc), Slot(&v.reserved), 1};
    } else if (name == "DBG_STEP") {
      slots = {Slot(&v.pc), Slot(&v.marker), 1};
    } else if (name.rfind("DBG_SET_BREAK", 0) == 0 || name.rfind("DBG_CLEAR_BREAK", 0) == 0) {
      slots = {v.address};
      if (name == "DBG_SET_BREAK1") tail = {1, 0};
      if (name == "DBG_CLEAR_BREAK1") tail = {1};
    }
    v.err.AppendTo(slots);
    slots.insert(slots.end(), tail.begin(), tail.end());
    v.call = host_->Call(name, slots);
    return v.call;
  }
  // Invoke, for a call that must not raise.
  IdeVars Call(const std::string& name, uint32_t address = 0x10) {
    IdeVars v;
    v.address = address;
    NoException(name, Invoke(name, v));
    return v;
  }
  bool Break(const std::string& name, uint32_t address) { return Call(name, address).result(); }

  // A call that must not raise: its Boolean answer.
  static bool NoException(const std::string& name, const CallResult& r) {
    EXPECT_FALSE(r.raised) << name << ": " << r.Describe();
    return r.al() == 1;
  }

 private:
  std::string work_;
  std::string appData_;
  std::unique_ptr<Host> host_;
  const toolsim::SimControl* sim_ = nullptr;
  Deliverable deliverable_ = kToolbridgeA;
};

}  // namespace sessiontest
