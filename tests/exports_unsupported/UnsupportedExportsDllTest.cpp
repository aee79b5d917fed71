// The unsupported, constant and no-op exports of every deliverable, called as
// the IDE calls them: through the test host, by name, in a DLL of their own
// that each test loads afresh.
#include <windows.h>

#include <memory>
#include <string>

#include "platform/Files.h"
#include "tests/exports_unsupported/UnsupportedCases.h"
#include "tests/host/HostTestSupport.h"
#include "tests/host/ToolSettingsFolder.h"
#include "tests/simulator/SimControl.hpp"

namespace {

using namespace unsupported_cases;
using tbhost::CallResult;
using tbhost::ErrMsgBuffer;
using tbhost::Host;
using tbhost::Slot;
using tbhost::Slots;

std::string VendorFileOf(const std::string& dll) {
  if (dll == "toolbridge_a") return "ICD2API.dll";
  if (dll == "toolbridge_b") return "ICD3API.dll";
  return "RealICEAPI.dll";
}

class UnsupportedDllTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    work_ = tbhost::FreshTestFolder("unsupported_work");
    ASSERT_TRUE(platform::ForceDirectories(work_ + "appdata"));
    tbhost::UseAppDataMirror(work_ + "appdata\\");
    ASSERT_TRUE(platform::ForceDirectories(tbhost::ToolSettingsFolder()));
    const std::string copy = work_ + GetParam() + ".dll";
    ASSERT_TRUE(platform::CopyFileOver(tbhost::ProgramDir() + GetParam() + ".dll", copy));
    host_ = std::make_unique<Host>(copy, tbhost::FailTest());
  }
  void TearDown() override {
    // A session still open is ended first: a vendor DLL that joins its own
    // thread when the session ends cannot do so while the library unloads.
    if (host_) {
      ErrMsgBuffer err;
      Slots slots;
      err.AppendTo(slots);
      host_->Call("DBG_DISCONNECT", slots);
    }
    host_.reset();
  }

  Host& host() { return *host_; }
  std::string WorkDir() const { return work_; }
  std::string LogPath() const { return work_ + "appdata\\mplabTools.log"; }
  uint32_t Lock() { return host_->Call("DBG_LOCK").eax; }

  // One call by name; for a guarded no-op the first slot is the address of
  // `byte` (DBG_READ_REVISION's Revision).
  CallResult Call(const UnsupportedExport& e, const ErrMsgBuffer& err, uint8_t* byte = nullptr) {
    const uint32_t first = e.family == Family::GuardedNoOp && byte ? Slot(byte) : 0;
    Slots slots = SlotsOf(e, &err, first);
    if (e.family == Family::Constant && slots.size() < 3) slots.resize(3, 0xA5A5A5A5u);
    return host_->Call(e.name, slots);
  }

 private:
  std::string work_;
  std::unique_ptr<Host> host_;
};

// Before any connection: the constants, the refusals that need no
// connection, no text from those that need one, and the no-ops.
TEST_P(UnsupportedDllTest, EveryFamilyBeforeAnyConnection) {
  const bool vendorDllWasLoaded = GetModuleHandleA(VendorFileOf(GetParam()).c_str()) != nullptr;
  for (const auto& e : AllExports()) {
    SCOPED_TRACE(e.name);
    ErrMsgBuffer err;
    uint8_t byte = 0x5A;
    CallResult r = Call(e, err, &byte);
    ASSERT_FALSE(r.raised) << r.Describe();
    switch (e.family) {
      case Family::Constant:
        if (std::string(e.result) == "bool") {
          EXPECT_EQ(r.al(), 1);
        } else if (std::string(e.result) == "int32") {
          EXPECT_EQ(r.eax, 0u);
        }
        break;
      case Family::UnguardedRefusal:
      case Family::GuardedRefusal:
        EXPECT_EQ(r.al(), 0);
        EXPECT_EQ(err.Text(), kNotSupported);
        EXPECT_TRUE(err.UntouchedFrom(1 + kNotSupported.size()));
        break;
      case Family::ConnectedRefusal:
      case Family::FlagClearingRefusal:
      case Family::ConnectionProbe:
        EXPECT_EQ(r.al(), 0);
        EXPECT_FALSE(err.Written()) << "the error text is left alone";
        break;
      case Family::GuardedNoOp:
        EXPECT_EQ(r.al(), 1);
        EXPECT_FALSE(err.Written());
        EXPECT_EQ(byte, Is(e, "DBG_READ_REVISION") ? 255 : 0x5A);
        break;
    }
    EXPECT_EQ(Lock(), 0u) << "the flag is free again";
  }
  // The connected checks made the tool interface and its device, and
  // nothing reached for the vendor DLL.
  if (!vendorDllWasLoaded) {
    EXPECT_EQ(GetModuleHandleA(VendorFileOf(GetParam()).c_str()), nullptr);
  }
}

TEST_P(UnsupportedDllTest, OnlyTestTargetLogsAndItsClosingLineNamesAnotherCommand) {
  ASSERT_EQ(host().Call("DBG_STARTLOG").al(), 1);
  for (const auto& e : AllExports()) {
    ErrMsgBuffer err;
    uint8_t byte = 0;
    Call(e, err, &byte);
  }
  ASSERT_EQ(host().Call("DBG_FINISHLOG").al(), 1);
  EXPECT_EQ(platform::ReadWholeFile(LogPath()),
            "Start Log\r\nDBG_TEST_TARGET\r\nDONE->DBG_SET_TARGET_MODE\r\nEnd Log\r\n");
}

const UnsupportedExport& Named(const char* name) {
  for (const auto& e : AllExports())
    if (Is(e, name)) return e;
  throw std::out_of_range(name);
}

// Connects with an IDE settings file that names a part, as the IDE does.
void Connect(Host& host, const std::string& settingsFile) {
  const std::string ini = "[Target.Information]\r\nDevice.Name=PIC16F877A\r\n";
  ASSERT_EQ(platform::WriteWholeFile(settingsFile, ini.data(), ini.size()), platform::WriteResult::Ok);
  tbhost::ShortString path(settingsFile);
  ErrMsgBuffer err;
  Slots slots{path.Address()};
  err.AppendTo(slots);
  ASSERT_EQ(host.Call("DBG_ESTABLISH_COMMUNICATION", slots).al(), 1);
}

void Disconnect(Host& host) {
  ErrMsgBuffer err;
  Slots slots;
  err.AppendTo(slots);
  ASSERT_EQ(host.Call("DBG_DISCONNECT", slots).al(), 1);
}

TEST_P(UnsupportedDllTest, ConnectedTheRefusalsAndProbesAnswerAsConnectedAndADisconnectUndoesIt) {
  Connect(host(), WorkDir() + "ide.ini");
  for (const auto& e : OfFamilies({Family::ConnectedRefusal, Family::FlagClearingRefusal, Family::ConnectionProbe})) {
    SCOPED_TRACE(e.name);
    ErrMsgBuffer err;
    CallResult r = Call(e, err);
    ASSERT_FALSE(r.raised) << r.Describe();
    if (e.family == Family::ConnectionProbe) {
      EXPECT_EQ(r.al(), 1);
      EXPECT_FALSE(err.Written());
    } else {
      EXPECT_EQ(r.al(), 0);
      EXPECT_EQ(err.Text(), kNotSupported);
    }
    EXPECT_EQ(Lock(), 0u);
  }
  Disconnect(host());
  for (const char* name : {"DBG_START_BOOTLOADER", "DBG_ICD_RESET", "DBG_GET_DEVICE_ID"}) {
    SCOPED_TRACE(std::string(name) + " after the disconnect");
    ErrMsgBuffer err;
    EXPECT_EQ(Call(Named(name), err).al(), 0);
    EXPECT_FALSE(err.Written());
  }
}

// While DBG_GO2 waits for a halt it holds the flag and pumps this thread's
// messages; a timer of the test calls in from there, as an IDE's message
// handler would, and ends the run with DBG_STOP.
struct WhileRunning {
  Host* host = nullptr;
  const char* clearer = nullptr;  // the export that clears the flag this time
  bool ran = false;
};
WhileRunning g_running;

void CALLBACK CallInWhileRunning(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (g_running.ran) return;
  g_running.ran = true;
  Host& host = *g_running.host;
  const std::string busy = kBusyText + "DBG_GO2";
  EXPECT_EQ(host.Call("DBG_LOCK").eax, 1u);
  for (const auto& e : AllExports()) {
    if (e.family == Family::FlagClearingRefusal || Is(e, "DBG_SET18FJCHIP")) continue;
    SCOPED_TRACE(std::string(e.name) + " while DBG_GO2 waits");
    ErrMsgBuffer err;
    uint8_t byte = 0x5A;
    const uint32_t first = e.family == Family::GuardedNoOp ? Slot(&byte) : 0;
    Slots slots = SlotsOf(e, &err, first);
    if (e.family == Family::Constant && slots.size() < 3) slots.resize(3, 0);
    CallResult r = host.Call(e.name, slots);
    if (e.guardName) {
      EXPECT_EQ(r.al(), 0);
      EXPECT_EQ(err.Text(), busy);
      EXPECT_EQ(byte, 0x5A);
    } else if (e.family == Family::UnguardedRefusal) {
      EXPECT_EQ(err.Text(), kNotSupported);
    }
    EXPECT_EQ(host.Call("DBG_LOCK").eax, 1u) << "the run keeps the flag";
  }
  {
    SCOPED_TRACE(g_running.clearer);
    ErrMsgBuffer err;
    uint8_t byte = 0x5A;
    const UnsupportedExport& e = Named(g_running.clearer);
    CallResult r = host.Call(e.name, SlotsOf(e, &err, e.family == Family::GuardedNoOp ? Slot(&byte) : 0));
    EXPECT_EQ(r.al(), 0);
    EXPECT_EQ(err.Text(), e.family == Family::GuardedNoOp ? busy : kNotSupported);
    EXPECT_EQ(host.Call("DBG_LOCK").eax, 0u) << "cleared while the run still waits";
  }
  {
    // So a guarded command is let in while the run waits.
    ErrMsgBuffer err;
    uint8_t revision = 0;
    const UnsupportedExport& e = Named("DBG_READ_REVISION");
    EXPECT_EQ(host.Call(e.name, SlotsOf(e, &err, Slot(&revision))).al(), 1);
    EXPECT_EQ(revision, 255);
  }
  ErrMsgBuffer stopErr;
  Slots stop;
  stopErr.AppendTo(stop);
  EXPECT_EQ(host.Call("DBG_STOP", stop).al(), 1);
}

TEST_P(UnsupportedDllTest, WhileARunWaitsTheGuardedAreRefusedAndTheFlagClearingOnesLetOthersIn) {
  toolsim::SimControl sim(toolsim::SimulatorPath("full", VendorFileOf(GetParam())));
  sim.Reset();
  // Should the timer never call in, the run still ends (with another reason).
  sim.SetRunTimeMs(5000);
  Connect(host(), WorkDir() + "ide.ini");
  for (const char* clearer : {"DBG_GET_DEVICE_ID", "DBG_TOLVA_BUTTON_PRESSED", "DBG_SET18FJCHIP"}) {
    SCOPED_TRACE(clearer);
    g_running = WhileRunning{&host(), clearer, false};
    ASSERT_NE(SetTimer(nullptr, 0, 20, CallInWhileRunning), 0u);
    uint32_t pc = 0xFFFFFFFF;
    uint8_t reason = 0xEE;
    ErrMsgBuffer err;
    Slots slots{Slot(&pc), 0, Slot(&reason)};
    err.AppendTo(slots);
    slots.push_back(1);
    CallResult r = host().Call("DBG_GO2", slots);
    ASSERT_FALSE(r.raised) << r.Describe();
    EXPECT_TRUE(g_running.ran) << "the run returned before the timer called in";
    EXPECT_EQ(r.al(), 1);
    EXPECT_EQ(reason, 0) << "halted by DBG_STOP";
    EXPECT_EQ(Lock(), 0u);
  }
  Disconnect(host());
}

INSTANTIATE_TEST_SUITE_P(Deliverables, UnsupportedDllTest,
                         ::testing::Values("toolbridge_a", "toolbridge_b", "toolbridge_c"));

}  // namespace
