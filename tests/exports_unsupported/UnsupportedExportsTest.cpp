// The unsupported, constant and no-op exports, linked into this program and
// called through the test host's register-convention thunk (which checks the
// stack and the callee-saved registers after every call). The connected check
// is played by this test, so that every path can be reached: free or busy
// flag, connected or not, and a connected check that raises.
//
// Slots that the exports never read carry addresses no page is mapped at: an
// export that took one of them for its error text would fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dbginterface/CommandGuard.h"
#include "dbginterface/IcdInterface.h"
#include "dbginterface/UnsupportedExports.h"
#include "platform/StructuredException.h"
#include "support/DebugLog.h"
#include "support/Exception.h"
#include "tests/host/Host.h"

namespace {

// The connected check as this test plays it.
struct ConnectedCheck {
  bool connected = false;
  bool raises = false;
  int calls = 0;
};
ConnectedCheck g_check;

}  // namespace

bool IsIcdConnected() {
  ++g_check.calls;
  if (g_check.raises) throw Exception("the tool interface cannot be made");
  return g_check.connected;
}

namespace {

using tbhost::CallResult;
using tbhost::ErrMsgBuffer;
using tbhost::Slot;
using tbhost::Slots;

const std::string kNotSupported = "Current ICD type does not support this operation";
const std::string kBusyText = "Cannot perform command, the ICD is still executing the last command: ";
// The command that holds the flag in the busy cases.
const std::string kHolder = "DBG_GO2";

template <class F>
void* Fn(F* f) {
  return reinterpret_cast<void*>(f);
}

// An export that takes an error text: its slots in the IDE's order are
// `before` one-slot parameters, the error text's two slots, then `after`
// one-slot parameters.
struct ErrMsgExport {
  const char* name;
  void* fn;
  int before;
  int after;
  uint32_t stackBytes;  // what the export removes from the stack
  const char* guardName;
};

// Unread slots: addresses where nothing is mapped.
uint32_t Unread(int i) { return 0x00000100u + 0x10u * static_cast<uint32_t>(i); }

Slots SlotsOf(const ErrMsgExport& e, const ErrMsgBuffer& err, uint32_t firstSlot = 0) {
  Slots slots;
  for (int i = 0; i < e.before; ++i) slots.push_back(i == 0 && firstSlot ? firstSlot : Unread(i));
  err.AppendTo(slots);
  for (int i = 0; i < e.after; ++i) slots.push_back(Unread(e.before + i));
  return slots;
}

uint32_t StackBytesOf(std::size_t slotCount) { return slotCount > 3 ? static_cast<uint32_t>(slotCount - 3) * 4 : 0; }

class UnsupportedExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    command_guard::InitializeCommandGuard();
    InitializeDebugLog();
    g_check = ConnectedCheck{};
  }

  // Calls through the thunk; a broken convention fails the test.
  CallResult Call(const char* name, void* fn, const Slots& slots) {
    CallResult r = tbhost::CallAt(fn, slots);
    EXPECT_EQ(r.Violation(), "") << name;
    return r;
  }

  CallResult Call(const ErrMsgExport& e, const ErrMsgBuffer& err, uint32_t firstSlot = 0) {
    const Slots slots = SlotsOf(e, err, firstSlot);
    EXPECT_EQ(StackBytesOf(slots.size()), e.stackBytes) << e.name << ": the table's slots and stack bytes disagree";
    return Call(e.name, e.fn, slots);
  }

  static void HoldFlag() { ASSERT_TRUE(command_guard::TryLockCommand(kHolder)); }
  static std::string Log() { return TDebugLog::Instance().Buffered(); }
};

// --- constant answers ------------------------------------------------------------

TEST_F(UnsupportedExportsTest, ConstantAnswersIgnoreTheFlagTheRegistersAndTheConnection) {
  const struct {
    const char* name;
    void* fn;
    int slots;  // the IDE's slots; those in registers are ignored
    bool boolean;
  } cases[] = {
      {"DBG_TOLVA_CHECK", Fn(&DBG_TOLVA_CHECK), 3, true},
      {"DBG_BRIK_CHECK", Fn(&DBG_BRIK_CHECK), 3, true},
      {"DBG_SET_TARGET_OUTPUT", Fn(&DBG_SET_TARGET_OUTPUT), 3, true},
      {"DBG_LAUNCH_CONFIGURATION", Fn(&DBG_LAUNCH_CONFIGURATION), 4, true},
      {"DBG_PASSTHROUGH", Fn(&DBG_PASSTHROUGH), 3, false},
      {"DBG_QUERY_TARGET_STATUS", Fn(&DBG_QUERY_TARGET_STATUS), 3, false},
  };
  for (bool busy : {false, true}) {
    SetUp();
    if (busy) HoldFlag();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (busy ? " while busy" : ""));
      Slots slots;
      for (int i = 0; i < c.slots; ++i) slots.push_back(0xA5A5A5A5u);
      g_check.connected = true;
      CallResult r = Call(c.name, c.fn, slots);
      if (c.boolean)
        EXPECT_EQ(r.al(), 1);
      else
        EXPECT_EQ(r.eax, 0u) << "all 32 bits are zero";
      EXPECT_EQ(command_guard::CommandBusy(), busy ? 1 : 0);
      EXPECT_EQ(command_guard::LastCommand(), busy ? kHolder : "");
    }
    EXPECT_EQ(g_check.calls, 0);
    EXPECT_EQ(Log(), "");
  }
}

TEST_F(UnsupportedExportsTest, SetSlotIsAProcedureThatTakesNothingOffTheStack) {
  HoldFlag();
  Call("DBG_SET_SLOT", Fn(&DBG_SET_SLOT), {0x11111111, 0x22222222, 0x33333333});
  EXPECT_EQ(command_guard::CommandBusy(), 1);
  EXPECT_EQ(g_check.calls, 0);
  EXPECT_EQ(Log(), "");
}

// The results when the flag has already been taken: a guarded export writes
// the busy text naming the holder.
void ExpectBusyRefusal(const ErrMsgBuffer& err, const CallResult& r) {
  EXPECT_EQ(r.al(), 0);
  EXPECT_EQ(err.Text(), kBusyText + kHolder);
  EXPECT_EQ(command_guard::LastCommand(), kHolder);
}

// --- unguarded refusals --------------------------------------------------------------

const ErrMsgExport kUnguardedRefusals[] = {
    {"DBG_SEND_TARGET_INPUT", Fn(&DBG_SEND_TARGET_INPUT), 1, 0, 0, nullptr},
    {"DBG_SET_RAM_BREAK", Fn(&DBG_SET_RAM_BREAK), 3, 2, 16, nullptr},
    {"DBG_CLEAR_RAM_BREAK", Fn(&DBG_CLEAR_RAM_BREAK), 1, 1, 4, nullptr},
};

TEST_F(UnsupportedExportsTest, UnguardedRefusalsAnswerTheRefusalAlsoWhileBusyAndNeverTouchTheFlag) {
  for (bool busy : {false, true}) {
    SetUp();
    if (busy) HoldFlag();
    for (const auto& e : kUnguardedRefusals) {
      SCOPED_TRACE(std::string(e.name) + (busy ? " while busy" : ""));
      ErrMsgBuffer err;
      CallResult r = Call(e, err);
      EXPECT_EQ(r.al(), 0);
      EXPECT_EQ(err.Text(), kNotSupported);
      EXPECT_TRUE(err.UntouchedFrom(1 + kNotSupported.size()));
      EXPECT_EQ(command_guard::CommandBusy(), busy ? 1 : 0);
      EXPECT_EQ(command_guard::LastCommand(), busy ? kHolder : "");
    }
    EXPECT_EQ(g_check.calls, 0);
    EXPECT_EQ(Log(), "");
  }
}

// --- guarded refusals ------------------------------------------------------------------

const ErrMsgExport kGuardedRefusals[] = {
    {"DBG_TEST_TARGET", Fn(&DBG_TEST_TARGET), 2, 0, 4, "DBG_TEST_TARGET"},
    {"DBG_TEST_ICD", Fn(&DBG_TEST_ICD), 0, 0, 0, "DBG_TEST_ICD"},
    {"DBG_TEST_ICD1", Fn(&DBG_TEST_ICD1), 2, 0, 4, "DBG_TEST_ICD1"},
    {"DBG_WRITE_REVISION", Fn(&DBG_WRITE_REVISION), 1, 0, 0, "DBG_WRITE_REVISION"},
    {"DBG_MCLR_VDD", Fn(&DBG_MCLR_VDD), 0, 0, 0, "DBG_MCLR_VDD"},
    {"DBG_FORCE_CHIP", Fn(&DBG_FORCE_CHIP), 1, 0, 0, "DBG_FORCE_CHIP_ID"},
    {"DBG_CALC_CHECKSUM", Fn(&DBG_CALC_CHECKSUM), 2, 0, 4, "DBG_CALC_CHECKSUM"},
    {"DBG_WRITE_HSTACK", Fn(&DBG_WRITE_HSTACK), 3, 0, 8, "DBG_WRITE_STACK"},
};

TEST_F(UnsupportedExportsTest, GuardedRefusalsTakeTheFlagUnderTheirNameAndAnswerTheRefusal) {
  for (const auto& e : kGuardedRefusals) {
    SCOPED_TRACE(e.name);
    SetUp();
    g_check.connected = true;
    ErrMsgBuffer err;
    CallResult r = Call(e, err);
    EXPECT_EQ(r.al(), 0);
    EXPECT_EQ(err.Text(), kNotSupported);
    EXPECT_EQ(command_guard::CommandBusy(), 0);
    EXPECT_EQ(command_guard::LastCommand(), e.guardName);
    EXPECT_EQ(g_check.calls, 0) << "no connected check";
    const bool logs = std::string(e.name) == "DBG_TEST_TARGET";
    EXPECT_EQ(Log(), logs ? "DBG_TEST_TARGET\r\nDONE->DBG_SET_TARGET_MODE\r\n" : "");
  }
}

TEST_F(UnsupportedExportsTest, GuardedRefusalsWhileBusyNameTheHolderAndLeaveTheFlagSet) {
  for (const auto& e : kGuardedRefusals) {
    SCOPED_TRACE(e.name);
    SetUp();
    HoldFlag();
    ErrMsgBuffer err;
    ExpectBusyRefusal(err, Call(e, err));
    EXPECT_EQ(command_guard::CommandBusy(), 1);
    const bool logs = std::string(e.name) == "DBG_TEST_TARGET";
    EXPECT_EQ(Log(), logs ? "DBG_TEST_TARGET\r\n" : "") << "a refused call logs only its first line";
  }
}

// --- guarded refusals after the connected check ----------------------------------------

const ErrMsgExport kConnectedRefusals[] = {
    {"DBG_TEST_PRODUCTION", Fn(&DBG_TEST_PRODUCTION), 7, 0, 24, "DBG_TEST_PRODUCTION"},
    {"DBG_SET_PROGRAMMING_VOLTAGE", Fn(&DBG_SET_PROGRAMMING_VOLTAGE), 1, 0, 0, "DBG_SET_PROGRAMMING_VOLTAGE"},
    {"DBG_READ_CONFIGURATION", Fn(&DBG_READ_CONFIGURATION), 4, 0, 12, "DBG_READ_CONFIGURATION"},
    {"DBG_READ_HSTACK", Fn(&DBG_READ_HSTACK), 3, 0, 8, "DBG_READ_HSTACK"},
    {"DBG_TOLVA_SET_TARGET", Fn(&DBG_TOLVA_SET_TARGET), 2, 0, 4, "DBG_TOLVA_SET_TARGET"},
    {"DBG_TOLVA_DEACTIVATE", Fn(&DBG_TOLVA_DEACTIVATE), 1, 0, 0, "DBG_TOLVA_DEACTIVATE"},
    {"DBG_TOLVA_SET_STATUS", Fn(&DBG_TOLVA_SET_STATUS), 1, 0, 0, "DBG_TOLVA_SET_STATUS"},
    {"DBG_TOLVA_PRODUCTION", Fn(&DBG_TOLVA_PRODUCTION), 0, 0, 0, "DBG_TOLVA_PRODUCTION"},
    {"DBG_TOLVA_BUTTON_CONTROL", Fn(&DBG_TOLVA_BUTTON_CONTROL), 1, 0, 0, "DBG_TOLVA_BUTTON_CONTROL"},
    {"DBG_TOLVA_PRODUCTION_TEST", Fn(&DBG_TOLVA_PRODUCTION_TEST), 0, 0, 0, "DBG_TOLVA_PRODUCTION_TEST"},
    {"DBG_START_BOOTLOADER", Fn(&DBG_START_BOOTLOADER), 0, 0, 0, "DBG_START_BOOTLOADER"},
};

TEST_F(UnsupportedExportsTest, ConnectedRefusalsWriteTheRefusalOnlyWhileConnected) {
  for (const auto& e : kConnectedRefusals) {
    for (bool connected : {false, true}) {
      SCOPED_TRACE(std::string(e.name) + (connected ? " connected" : " not connected"));
      SetUp();
      g_check.connected = connected;
      ErrMsgBuffer err;
      CallResult r = Call(e, err);
      EXPECT_EQ(r.al(), 0);
      if (connected)
        EXPECT_EQ(err.Text(), kNotSupported);
      else
        EXPECT_FALSE(err.Written()) << "the error text is left alone";
      EXPECT_EQ(g_check.calls, 1);
      EXPECT_EQ(command_guard::CommandBusy(), 0);
      EXPECT_EQ(command_guard::LastCommand(), e.guardName);
      EXPECT_EQ(Log(), "");
    }
  }
}

TEST_F(UnsupportedExportsTest, ConnectedRefusalsWhileBusyAskNothingAndLeaveTheFlagSet) {
  for (const auto& e : kConnectedRefusals) {
    SCOPED_TRACE(e.name);
    SetUp();
    g_check.connected = true;
    HoldFlag();
    ErrMsgBuffer err;
    ExpectBusyRefusal(err, Call(e, err));
    EXPECT_EQ(g_check.calls, 0);
    EXPECT_EQ(command_guard::CommandBusy(), 1);
  }
}

// --- refusals that clear the flag without taking it --------------------------------------

const ErrMsgExport kFlagClearingRefusals[] = {
    {"DBG_GET_DEVICE_ID", Fn(&DBG_GET_DEVICE_ID), 3, 0, 8, nullptr},
    {"DBG_TOLVA_BUTTON_PRESSED", Fn(&DBG_TOLVA_BUTTON_PRESSED), 1, 0, 0, nullptr},
};

TEST_F(UnsupportedExportsTest, FlagClearingRefusalsClearAFlagOthersHoldAndNeverTakeIt) {
  for (const auto& e : kFlagClearingRefusals) {
    for (bool busy : {false, true}) {
      for (bool connected : {false, true}) {
        SCOPED_TRACE(std::string(e.name) + (busy ? " busy" : " free") + (connected ? " connected" : ""));
        SetUp();
        g_check.connected = connected;
        if (busy) HoldFlag();
        ErrMsgBuffer err;
        CallResult r = Call(e, err);
        EXPECT_EQ(r.al(), 0);
        if (connected)
          EXPECT_EQ(err.Text(), kNotSupported) << "never the busy text";
        else
          EXPECT_FALSE(err.Written());
        EXPECT_EQ(g_check.calls, 1) << "asked whatever the flag says";
        EXPECT_EQ(command_guard::CommandBusy(), 0);
        EXPECT_EQ(command_guard::LastCommand(), busy ? kHolder : "") << "the flag was never taken";
        EXPECT_EQ(Log(), "");
      }
    }
  }
}

// --- connection probes -----------------------------------------------------------------------

const ErrMsgExport kConnectionProbes[] = {
    {"DBG_ICD_RESET", Fn(&DBG_ICD_RESET), 0, 0, 0, "DBG_ICD_RESET"},
    {"DBG_TEST_COMM", Fn(&DBG_TEST_COMM), 1, 0, 0, "DBG_TEST_COMM"},
    {"DBG_SET_BREAK_MODE", Fn(&DBG_SET_BREAK_MODE), 1, 0, 0, "DBG_SET_BREAK_MODE"},
    {"DBG_SET_ERASE_MODE", Fn(&DBG_SET_ERASE_MODE), 2, 0, 4, "DBG_SET_ERASE_MODE"},
    {"DBG_SET_BURN_MODE", Fn(&DBG_SET_BURN_MODE), 1, 0, 0, "DBG_SET_BURN_MODE"},
    {"DBG_CALIBRATE_TARGET", Fn(&DBG_CALIBRATE_TARGET), 2, 1, 8, "DBG_CALIBRATE_TARGET"},
};

TEST_F(UnsupportedExportsTest, ConnectionProbesAnswerTheConnectedCheckAndWriteNoText) {
  for (const auto& e : kConnectionProbes) {
    for (bool connected : {false, true}) {
      SCOPED_TRACE(std::string(e.name) + (connected ? " connected" : " not connected"));
      SetUp();
      g_check.connected = connected;
      ErrMsgBuffer err;
      CallResult r = Call(e, err);
      EXPECT_EQ(r.al(), connected ? 1 : 0);
      EXPECT_FALSE(err.Written());
      EXPECT_EQ(g_check.calls, 1);
      EXPECT_EQ(command_guard::CommandBusy(), 0);
      EXPECT_EQ(command_guard::LastCommand(), e.guardName);
      EXPECT_EQ(Log(), "");
    }
  }
}

TEST_F(UnsupportedExportsTest, ConnectionProbesWhileBusyAreRefusedWithoutAsking) {
  for (const auto& e : kConnectionProbes) {
    SCOPED_TRACE(e.name);
    SetUp();
    g_check.connected = true;
    HoldFlag();
    ErrMsgBuffer err;
    ExpectBusyRefusal(err, Call(e, err));
    EXPECT_EQ(g_check.calls, 0);
    EXPECT_EQ(command_guard::CommandBusy(), 1);
  }
}

// --- guarded no-ops ----------------------------------------------------------------------------

// The first slot of each is the address of a byte: DBG_READ_REVISION's
// Revision, unread by the others.
const ErrMsgExport kGuardedNoOps[] = {
    {"DBG_READ_REVISION", Fn(&DBG_READ_REVISION), 1, 0, 0, "DBG_READ_REVISION"},
    {"DBG_SEND_LL_COMMAND", Fn(&DBG_SEND_LL_COMMAND), 4, 0, 12, "DBG_SEND_LL_COMMAND"},
    {"DBG_SET_WARNING_CALLBACK", Fn(&DBG_SET_WARNING_CALLBACK), 1, 0, 0, "DBG_SET_WARNING_CALLBACK"},
    {"DBG_SET_TARGET_ERROR_CALLBACK", Fn(&DBG_SET_TARGET_ERROR_CALLBACK), 1, 0, 0, "DBG_SET_TARGET_ERROR_CALLBACK"},
    {"DBG_GET_CLOCK_SPEED", Fn(&DBG_GET_CLOCK_SPEED), 2, 0, 4, "DBG_GET_CLOCK_SPEED"},
    {"DBG_SET18FJCHIP", Fn(&DBG_SET18FJCHIP), 1, 0, 0, "DBG_SET18FJCHIP"},
};

TEST_F(UnsupportedExportsTest, GuardedNoOpsAnswerTrueUnderTheFlagAndOnlyReadRevisionWrites) {
  for (const auto& e : kGuardedNoOps) {
    SCOPED_TRACE(e.name);
    SetUp();
    g_check.connected = true;
    uint8_t byte[2] = {0x5A, 0x5A};
    ErrMsgBuffer err;
    CallResult r = Call(e, err, Slot(byte));
    EXPECT_EQ(r.al(), 1);
    EXPECT_FALSE(err.Written());
    const bool isReadRevision = std::string(e.name) == "DBG_READ_REVISION";
    EXPECT_EQ(byte[0], isReadRevision ? 255 : 0x5A);
    EXPECT_EQ(byte[1], 0x5A) << "one byte only";
    EXPECT_EQ(g_check.calls, 0);
    EXPECT_EQ(command_guard::CommandBusy(), 0);
    EXPECT_EQ(command_guard::LastCommand(), e.guardName);
    EXPECT_EQ(Log(), "");
  }
}

TEST_F(UnsupportedExportsTest, GuardedNoOpsWhileBusyWriteNothingAndOnlySet18FjChipClearsTheFlag) {
  for (const auto& e : kGuardedNoOps) {
    SCOPED_TRACE(e.name);
    SetUp();
    HoldFlag();
    uint8_t byte = 0x5A;
    ErrMsgBuffer err;
    ExpectBusyRefusal(err, Call(e, err, Slot(&byte)));
    EXPECT_EQ(byte, 0x5A) << "a refused DBG_READ_REVISION leaves Revision alone";
    const bool clears = std::string(e.name) == "DBG_SET18FJCHIP";
    EXPECT_EQ(command_guard::CommandBusy(), clears ? 0 : 1);
    EXPECT_EQ(g_check.calls, 0);
  }
}

TEST_F(UnsupportedExportsTest, CallbackSettersAcceptANilAddress) {
  for (const auto& e : {kGuardedNoOps[2], kGuardedNoOps[3]}) {
    SCOPED_TRACE(e.name);
    ErrMsgBuffer err;
    Slots slots{0};
    err.AppendTo(slots);
    EXPECT_EQ(Call(e.name, e.fn, slots).al(), 1);
    EXPECT_FALSE(err.Written());
  }
}

// --- across the families ---------------------------------------------------------------------------

template <std::size_t N>
void Append(std::vector<ErrMsgExport>& all, const ErrMsgExport (&table)[N]) {
  all.insert(all.end(), table, table + N);
}

// Every export whose answer can be the refusal text (while connected).
std::vector<ErrMsgExport> EveryRefusal() {
  std::vector<ErrMsgExport> all;
  Append(all, kUnguardedRefusals);
  Append(all, kGuardedRefusals);
  Append(all, kConnectedRefusals);
  Append(all, kFlagClearingRefusals);
  return all;
}

TEST_F(UnsupportedExportsTest, TheRefusalTextIsCutToTheLowByteOfTheCapacity) {
  const struct {
    uint32_t capacity;
    std::string text;
  } cases[] = {
      {7, "Current"},
      {0, ""},
      {48, kNotSupported},
      {47, kNotSupported.substr(0, 47)},
      {0x107, "Current"},  // only the low 8 bits count
      {0xFFFFFF00u, ""},
  };
  for (const auto& e : EveryRefusal()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(e.name) + " capacity " + std::to_string(c.capacity));
      SetUp();
      g_check.connected = true;
      ErrMsgBuffer err(c.capacity);
      EXPECT_EQ(Call(e, err).al(), 0);
      EXPECT_EQ(err.Length(), c.text.size());
      EXPECT_EQ(err.Text(), c.text);
      EXPECT_TRUE(err.UntouchedFrom(1 + c.text.size())) << "nothing after the copied characters";
    }
  }
}

TEST_F(UnsupportedExportsTest, AConnectedCheckThatRaisesLeavesAsOurExceptionWithTheFlagClear) {
  std::vector<ErrMsgExport> asking;
  Append(asking, kConnectedRefusals);
  Append(asking, kFlagClearingRefusals);
  Append(asking, kConnectionProbes);
  for (const auto& e : asking) {
    for (bool busy : {false, true}) {
      SCOPED_TRACE(std::string(e.name) + (busy ? " busy" : " free"));
      SetUp();
      g_check.raises = true;
      if (busy) HoldFlag();
      ErrMsgBuffer err;
      CallResult r = tbhost::CallAt(e.fn, SlotsOf(e, err));
      const bool clearsWithoutTaking = e.guardName == nullptr;
      if (busy && !clearsWithoutTaking) {
        // Refused before the check: nothing raises, and the holder keeps the flag.
        EXPECT_FALSE(r.raised);
        EXPECT_EQ(command_guard::CommandBusy(), 1);
        continue;
      }
      ASSERT_TRUE(r.raised);
      EXPECT_EQ(r.code, platform::kExportExceptionCode);
      EXPECT_EQ(r.message, "the tool interface cannot be made");
      EXPECT_FALSE(err.Written());
      EXPECT_EQ(command_guard::CommandBusy(), 0) << "cleared on the way out";
    }
  }
}

}  // namespace
