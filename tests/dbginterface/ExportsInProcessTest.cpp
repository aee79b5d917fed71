// The session, execution and memory exports linked into this program and
// called through the test host's register-convention thunk, against a
// stand-in tool interface that the test steers: what the guard holds while
// an export's own work runs, and the ways out of an exception that the
// simulated tool cannot cause.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dbginterface/CommandGuard.h"
#include "dbginterface/IcdInterface.h"
#include "dbginterface/RegisterConvention.h"
#include "platform/StructuredException.h"
#include "support/DebugLog.h"
#include "support/Exception.h"
#include "tests/host/Host.h"

TB_EXPORT bool DBG_GET_TARGET_NAME(uint8_t* name, uint32_t nameCapacity, uint32_t reserved, uint32_t errMsgCapacity,
                                   uint8_t* errMsg);
TB_EXPORT bool DBG_VALID_RAM(uint32_t reserved, uint32_t count, uint8_t* buffer, uint32_t errMsgCapacity,
                             uint8_t* errMsg);
TB_EXPORT bool DBG_DISCONNECT(uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_SET_TARGET_MODE(const uint8_t* modeBlock, uint8_t* errMsg, uint32_t errMsgCapacity);

namespace {

// What the guard holds at the moment the stand-in is asked something.
struct GuardSeen {
  uint8_t busy = 0;
  std::string holder;
};
GuardSeen Look() { return {command_guard::CommandBusy(), command_guard::LastCommand()}; }

// A tool interface that answers as the test says and records what the guard
// held when it was asked. `raises`, when set, is thrown from the operations
// named in the test.
class TStandInIcd : public TiUnknownImp, public IIcd {
 public:
  bool connected = true;
  std::string raises;      // the message of the exception thrown by the steered operations
  std::string chipName = "PIC16F877A";
  std::vector<GuardSeen> seen;  // one entry per connected check and per steered operation
  int disconnects = 0;
  int appliedSettings = 0;

  void Seen() { seen.push_back(Look()); }
  void MaybeRaise() {
    if (!raises.empty()) throw Exception(raises);
  }

  void UploadToHex(TOutputStream&) override {}
  bool ReadDeviceId(uint16_t&) override { return true; }
  bool Connect(IInterface*) override { return true; }
  bool Disconnect() override {
    ++disconnects;
    Seen();
    MaybeRaise();
    return true;
  }
  bool ModifyRom(uint32_t, uint32_t, void*) override { return true; }
  bool UpdateFirmware(const std::string&, uint32_t) override { return true; }
  bool IsConnected() override {
    Seen();
    return connected;
  }
  bool ClearBreakpoint(uint32_t) override { return true; }
  bool Download(const std::string&, uint32_t, uint8_t) override { return true; }
  bool Halt() override { return true; }
  void RunAndWait() override {}
  bool Run() override { return true; }
  bool Reset() override { return true; }
  bool Go(uint32_t&, THaltReason&) override { return true; }
  bool Step() override { return true; }
  bool SetBreakpoint(uint32_t) override { return true; }
  void GetChipName(std::string& Name) override {
    Seen();
    Name = chipName;
  }
  int32_t GetPC() override { return 0; }
  bool ReadDeviceIdMemory(uint32_t, uint32_t, void*) override { return true; }
  bool ReadRam(uint32_t, uint32_t, void*) override { return true; }
  bool ReadRom(uint32_t, uint32_t, void*) override { return true; }
  bool ReadEeprom(uint32_t, uint32_t, void*) override { return true; }
  bool ModifyEeprom(uint32_t, uint32_t, void*) override { return true; }
  bool WriteRam(uint32_t, uint32_t, void*) override { return true; }
  bool WriteRom(uint32_t, uint32_t, void*) override { return true; }
  bool WriteEeprom(uint32_t, uint32_t, void*) override { return true; }
  bool ReadStack(void*, uint32_t) override { return false; }
  bool Erase() override { return true; }
  void GetLastErrorText(std::string& Text) override { Text.clear(); }
  bool BlankCheck() override { return true; }
  bool VerifyFile(const std::string&) override { return true; }
  void GetOptions(TDebugOptions&) override {}
  void SetOptions(const TDebugOptions&) override {}
  void ApplySettings(IInterface*) override {
    ++appliedSettings;
    Seen();
    MaybeRaise();
  }
  void GetToolName(std::string& Name) override { Name = "MPLAB ICD2"; }
  std::vector<std::string>& GetResults() override { return results; }
  void SetCallbackHandler(TCallbackHandler*) override {}
  void ClearCallbackHandler() override {}

 private:
  std::vector<std::string> results;
};

TStandInIcd* g_icd = nullptr;

}  // namespace

IIcd* GetIcd() { return g_icd; }
bool IsIcdConnected() { return g_icd->IsConnected(); }

namespace {

using tbhost::CallResult;
using tbhost::ErrMsgBuffer;
using tbhost::ShortString;
using tbhost::Slot;
using tbhost::Slots;

const std::string kBusyText = "Cannot perform command, the ICD is still executing the last command: ";

using tbhost::Fn;

class ExportsInProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    command_guard::InitializeCommandGuard();
    InitializeDebugLog();
    g_icd = &icd;
  }
  void TearDown() override { g_icd = nullptr; }

  static CallResult Call(void* fn, const Slots& slots) {
    CallResult r = tbhost::CallAt(fn, slots);
    EXPECT_EQ(r.Violation(), "");
    return r;
  }
  static std::string Log() { return TDebugLog::Instance().Buffered(); }

  TStandInIcd icd;
};

// The guarded exports that make no tool call: the name under which each
// holds the flag shows in the guard while its own work runs, and the flag
// is free again afterwards.
TEST_F(ExportsInProcessTest, ExportsWithoutAToolCallHoldTheFlagUnderTheirNames) {
  struct Case {
    const char* name;
    const char* busyName;
    std::function<CallResult(ErrMsgBuffer&)> call;
  };
  ShortString name;
  uint8_t ram[4] = {};
  const Case cases[] = {
      {"DBG_GET_TARGET_NAME", "DBG_GET_TARGET_NAME",
       [&](ErrMsgBuffer& err) {
         Slots slots{name.Address(), 255, 0};
         err.AppendTo(slots);
         return Call(Fn(&DBG_GET_TARGET_NAME), slots);
       }},
      {"DBG_VALID_RAM", "DBG_VALID_RAM",
       [&](ErrMsgBuffer& err) {
         Slots slots{0, 4, Slot(ram)};
         err.AppendTo(slots);
         return Call(Fn(&DBG_VALID_RAM), slots);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    icd.seen.clear();
    ErrMsgBuffer err;
    const CallResult r = c.call(err);
    EXPECT_FALSE(r.raised) << r.message;
    EXPECT_EQ(r.al(), 1);
    ASSERT_FALSE(icd.seen.empty());
    for (const GuardSeen& s : icd.seen) {
      EXPECT_EQ(s.busy, 1);
      EXPECT_EQ(s.holder, c.busyName);
    }
    EXPECT_EQ(command_guard::CommandBusy(), 0);

    // While another command holds the flag: refused with its name, nothing asked.
    SetUp();
    icd.seen.clear();
    ASSERT_TRUE(command_guard::TryLockCommand("DBG_GO2"));
    ErrMsgBuffer busyErr;
    const CallResult refused = c.call(busyErr);
    EXPECT_EQ(refused.al(), 0);
    EXPECT_EQ(busyErr.Text(), kBusyText + "DBG_GO2");
    EXPECT_TRUE(icd.seen.empty());
    EXPECT_EQ(command_guard::CommandBusy(), 1);
  }
}

// DBG_DISCONNECT turns an exception of the tool interface into its message
// in the error text and the answer False, and frees the flag.
TEST_F(ExportsInProcessTest, DisconnectTurnsAnExceptionIntoItsTextAndFalse) {
  icd.raises = "the session cannot end";
  ErrMsgBuffer err;
  Slots slots;
  err.AppendTo(slots);
  const CallResult r = Call(Fn(&DBG_DISCONNECT), slots);
  EXPECT_FALSE(r.raised) << r.message;
  EXPECT_EQ(r.al(), 0);
  EXPECT_EQ(err.Text(), "the session cannot end");
  EXPECT_EQ(icd.disconnects, 1);
  ASSERT_EQ(icd.seen.size(), 1u);
  EXPECT_EQ(icd.seen[0].busy, 1);
  EXPECT_EQ(icd.seen[0].holder, "DBG_DISCONNECT");
  EXPECT_EQ(command_guard::CommandBusy(), 0);

  // Cut to the capacity like every text.
  ErrMsgBuffer shortErr(7);
  Slots shortSlots;
  shortErr.AppendTo(shortSlots);
  EXPECT_EQ(Call(Fn(&DBG_DISCONNECT), shortSlots).al(), 0);
  EXPECT_EQ(shortErr.Text(), "the ses");
  EXPECT_TRUE(shortErr.UntouchedFrom(8));
}

// DBG_SET_TARGET_MODE lets an exception of the tool interface out, after it
// has freed the busy flag (also one that another command held), and without
// its closing line; the connected and the unconnected way alike.
TEST_F(ExportsInProcessTest, SetTargetModeCleansUpAndLetsTheExceptionOut) {
  std::vector<uint8_t> record(4096, 0);
  record[0] = 4;
  record[1] = 'P';
  record[2] = 'I';
  record[3] = 'C';
  record[4] = '1';
  uint8_t block[16] = {};
  const uint32_t address = Slot(record.data());
  for (int i = 0; i < 4; ++i) block[4 + i] = static_cast<uint8_t>(address >> (8 * i));
  for (bool connected : {false, true}) {
    SCOPED_TRACE(connected ? "connected" : "not connected");
    SetUp();
    icd.connected = connected;
    icd.raises = "the settings cannot be taken";
    icd.disconnects = 0;
    icd.appliedSettings = 0;
    ASSERT_TRUE(command_guard::TryLockCommand("DBG_GO2"));
    ErrMsgBuffer err;
    Slots slots{Slot(block)};
    err.AppendTo(slots);
    const CallResult r = Call(Fn(&DBG_SET_TARGET_MODE), slots);
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(r.code, platform::kExportExceptionCode);
    EXPECT_EQ(r.message, "the settings cannot be taken");
    EXPECT_FALSE(err.Written());
    EXPECT_EQ(command_guard::CommandBusy(), 0) << "freed on the way out";
    EXPECT_EQ(Log(), "DBG_SET_TARGET_MODE\r\n") << "no closing line after an exception";
    EXPECT_EQ(connected ? icd.disconnects : icd.appliedSettings, 1);
  }
}

}  // namespace
