// The unsupported, constant and no-op exports, linked into this program and
// called through the test host's register-convention thunk (which checks the
// stack and the callee-saved registers after every call). The connected check
// is played by this test, so that every path can be reached: free or busy
// flag, connected or not, and a connected check that raises.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dbginterface/CommandGuard.h"
#include "dbginterface/IcdInterface.h"
#include "dbginterface/UnsupportedExports.h"
#include "platform/StructuredException.h"
#include "support/DebugLog.h"
#include "support/Exception.h"
#include "tests/exports_unsupported/UnsupportedCases.h"
#include "tests/host/Host.h"

namespace {

// The connected check as this test plays it.
struct ConnectedCheck {
  // Reset puts this back to false, so a test that needs a connection sets it after each Reset, not
  // before.
  bool connected = false;
  bool raises = false;
  // Lets a test tell an export that never asked from one that asked and was answered no: both may
  // return 0, but the count is 0 in one case and 1 in the other.
  int calls = 0;
};
// Shared by IsIcdConnected and the tests; the exports take no parameter for it, so this global is
// the only way to choose their answer.
ConnectedCheck g_check;

}  // namespace

// Must stay outside the anonymous namespaces around it: the exports linked into this program need
// a function with external linkage to call, and one inside would be visible to this source alone.
bool IsIcdConnected() {
  // Counted before the raise, so a check that throws still counts as asked.
  ++g_check.calls;
  // The raising test compares this text word for word with the message that reaches the caller, so
  // change both together.
  if (g_check.raises) throw Exception("the tool interface cannot be made");
  return g_check.connected;
}

namespace {

using namespace unsupported_cases;
using tbhost::CallResult;
using tbhost::ErrMsgBuffer;
using tbhost::Slot;
using tbhost::Slots;

// The command that holds the flag in the busy cases.
const std::string kHolder = "DBG_GO2";

using tbhost::Fn;

// Turns a name from the case table into the address of the linked function. The map is built once,
// on the first call, and kept for the rest of the run.
void* AddressOf(const std::string& name) {
  static const std::map<std::string, void*> addresses = {
      {"DBG_TOLVA_CHECK", Fn(&DBG_TOLVA_CHECK)},
      {"DBG_BRIK_CHECK", Fn(&DBG_BRIK_CHECK)},
      {"DBG_SET_TARGET_OUTPUT", Fn(&DBG_SET_TARGET_OUTPUT)},
      {"DBG_LAUNCH_CONFIGURATION", Fn(&DBG_LAUNCH_CONFIGURATION)},
      {"DBG_PASSTHROUGH", Fn(&DBG_PASSTHROUGH)},
      {"DBG_QUERY_TARGET_STATUS", Fn(&DBG_QUERY_TARGET_STATUS)},
      {"DBG_SET_SLOT", Fn(&DBG_SET_SLOT)},
      {"DBG_SEND_TARGET_INPUT", Fn(&DBG_SEND_TARGET_INPUT)},
      {"DBG_SET_RAM_BREAK", Fn(&DBG_SET_RAM_BREAK)},
      {"DBG_CLEAR_RAM_BREAK", Fn(&DBG_CLEAR_RAM_BREAK)},
      {"DBG_TEST_TARGET", Fn(&DBG_TEST_TARGET)},
      {"DBG_TEST_ICD", Fn(&DBG_TEST_ICD)},
      {"DBG_TEST_ICD1", Fn(&DBG_TEST_ICD1)},
      {"DBG_WRITE_REVISION", Fn(&DBG_WRITE_REVISION)},
      {"DBG_MCLR_VDD", Fn(&DBG_MCLR_VDD)},
      {"DBG_FORCE_CHIP", Fn(&DBG_FORCE_CHIP)},
      {"DBG_CALC_CHECKSUM", Fn(&DBG_CALC_CHECKSUM)},
      {"DBG_WRITE_HSTACK", Fn(&DBG_WRITE_HSTACK)},
      {"DBG_TEST_PRODUCTION", Fn(&DBG_TEST_PRODUCTION)},
      {"DBG_SET_PROGRAMMING_VOLTAGE", Fn(&DBG_SET_PROGRAMMING_VOLTAGE)},
      {"DBG_READ_CONFIGURATION", Fn(&DBG_READ_CONFIGURATION)},
      {"DBG_READ_HSTACK", Fn(&DBG_READ_HSTACK)},
      {"DBG_TOLVA_SET_TARGET", Fn(&DBG_TOLVA_SET_TARGET)},
      {"DBG_TOLVA_DEACTIVATE", Fn(&DBG_TOLVA_DEACTIVATE)},
      {"DBG_TOLVA_SET_STATUS", Fn(&DBG_TOLVA_SET_STATUS)},
      {"DBG_TOLVA_PRODUCTION", Fn(&DBG_TOLVA_PRODUCTION)},
      {"DBG_TOLVA_BUTTON_CONTROL", Fn(&DBG_TOLVA_BUTTON_CONTROL)},
      {"DBG_TOLVA_PRODUCTION_TEST", Fn(&DBG_TOLVA_PRODUCTION_TEST)},
      {"DBG_START_BOOTLOADER", Fn(&DBG_START_BOOTLOADER)},
      {"DBG_GET_DEVICE_ID", Fn(&DBG_GET_DEVICE_ID)},
      {"DBG_TOLVA_BUTTON_PRESSED", Fn(&DBG_TOLVA_BUTTON_PRESSED)},
      {"DBG_ICD_RESET", Fn(&DBG_ICD_RESET)},
      {"DBG_TEST_COMM", Fn(&DBG_TEST_COMM)},
      {"DBG_SET_BREAK_MODE", Fn(&DBG_SET_BREAK_MODE)},
      {"DBG_SET_ERASE_MODE", Fn(&DBG_SET_ERASE_MODE)},
      {"DBG_SET_BURN_MODE", Fn(&DBG_SET_BURN_MODE)},
      {"DBG_CALIBRATE_TARGET", Fn(&DBG_CALIBRATE_TARGET)},
      {"DBG_READ_REVISION", Fn(&DBG_READ_REVISION)},
      {"DBG_SEND_LL_COMMAND", Fn(&DBG_SEND_LL_COMMAND)},
      {"DBG_SET_WARNING_CALLBACK", Fn(&DBG_SET_WARNING_CALLBACK)},
      {"DBG_SET_TARGET_ERROR_CALLBACK", Fn(&DBG_SET_TARGET_ERROR_CALLBACK)},
      {"DBG_GET_CLOCK_SPEED", Fn(&DBG_GET_CLOCK_SPEED)},
      {"DBG_SET18FJCHIP", Fn(&DBG_SET18FJCHIP)},
  };
  // An export in the case table but absent from the map throws std::out_of_range here, which fails
  // the test instead of calling through a null address. A new table row therefore needs an entry
  // above.
  return addresses.at(name);
}

// SetUp runs once per test, but most tests loop over many exports, so the loops call Reset
// themselves for each case; otherwise the flag, holder name, log and call count of one export
// would leak into the next.
class UnsupportedExportsTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }

  // A fresh start: the flag free with no holder, an empty log, not connected.
  static void Reset() {
    // Freeing the flag is not enough for a fresh start, because the last command's name outlives
    // the release; initializing the guard is what brings that name back to empty.
    command_guard::InitializeCommandGuard();
    InitializeDebugLog();
    g_check = ConnectedCheck{};
  }

  // Calls through the thunk; a broken convention fails the test.
  static CallResult Call(const UnsupportedExport& e, const Slots& slots) {
    // Uses only the name of the table row; the slots are passed on as given. The expectation is
    // non-fatal, so the result still goes back to the test for its own checks.
    CallResult r = tbhost::CallAt(AddressOf(e.name), slots);
    EXPECT_EQ(r.Violation(), "") << e.name;
    return r;
  }

  // Builds the slots from the table row, then uses the overload above. firstSlot matters for
  // exports that take an address first, such as DBG_READ_REVISION; the others can leave it 0.
  static CallResult Call(const UnsupportedExport& e, const ErrMsgBuffer& err, uint32_t firstSlot = 0) {
    const Slots slots = SlotsOf(e, &err, firstSlot);
    // Checks the table against itself before the call: a row with a wrong parameter count would
    // otherwise look like an export that cleans up the wrong number of stack bytes.
    EXPECT_EQ(StackBytesOf(slots.size()), e.stackBytes) << e.name << ": the table's slots and stack bytes disagree";
    return Call(e, slots);
  }

  // The fatal assertion leaves only this helper, not the calling test. The flag stays held until
  // an export clears it or the next Reset.
  static void HoldFlag() { ASSERT_TRUE(command_guard::TryLockCommand(kHolder)); }
  static std::string Log() { return TDebugLog::Instance().Buffered(); }

  // The export took the flag under its guard name and freed it again.
  static void ExpectFlagTakenAndFreed(const UnsupportedExport& e) {
    // A free flag alone would also fit an export that never took it. The name settles it: Reset
    // left it empty, so finding the guard name there proves that the flag was taken in between.
    EXPECT_EQ(command_guard::CommandBusy(), 0);
    EXPECT_EQ(command_guard::LastCommand(), e.guardName);
  }

  // A guarded export refused because the flag was already taken.
  static void ExpectBusyRefusal(const ErrMsgBuffer& err, const CallResult& r) {
    // Says nothing about whether the flag is still set, because DBG_SET18FJCHIP clears it even
    // when refused; callers check that themselves.
    EXPECT_EQ(r.al(), 0);
    EXPECT_EQ(err.Text(), kBusyText + kHolder);
    EXPECT_EQ(command_guard::LastCommand(), kHolder);
  }
};

// --- constant answers ------------------------------------------------------------

TEST_F(UnsupportedExportsTest, ConstantAnswersIgnoreTheFlagTheRegistersAndTheConnection) {
  for (bool busy : {false, true}) {
    for (const auto& e : OfFamilies({Family::Constant})) {
      SCOPED_TRACE(std::string(e.name) + (busy ? " while busy" : ""));
      Reset();
      // Connected on purpose, so that the zero call count below shows the export did not ask,
      // whatever the answer would have been.
      g_check.connected = true;
      if (busy) HoldFlag();
      // Whatever the IDE leaves in the three registers is ignored.
      Slots slots(e.before > 3 ? e.before : 3, 0xA5A5A5A5u);
      // The filler slots must not change the stack size: an export with fewer than three
      // parameters still gets three slots, one for each register, and its row must agree with
      // that.
      EXPECT_EQ(StackBytesOf(slots.size()), e.stackBytes);
      CallResult r = Call(e, slots);
      // The result kind is a C string, so it is wrapped in std::string to compare text and not
      // pointers. A bool is judged by its low byte alone, an int32 by the whole register; for
      // other kinds no value is checked.
      if (std::string(e.result) == "bool") {
        EXPECT_EQ(r.al(), 1);
      } else if (std::string(e.result) == "int32") {
        EXPECT_EQ(r.eax, 0u) << "all 32 bits are zero";
      }
      // While busy, both checks are needed: an export that took over the flag and released it
      // would leave 0 here and its own name below.
      EXPECT_EQ(command_guard::CommandBusy(), busy ? 1 : 0);
      EXPECT_EQ(command_guard::LastCommand(), busy ? kHolder : "");
      EXPECT_EQ(g_check.calls, 0);
      EXPECT_EQ(Log(), "");
    }
  }
}

// --- unguarded refusals --------------------------------------------------------------

TEST_F(UnsupportedExportsTest, UnguardedRefusalsAnswerTheRefusalAlsoWhileBusyAndNeverTouchTheFlag) {
  for (bool busy : {false, true}) {
    for (const auto& e : OfFamilies({Family::UnguardedRefusal})) {
      SCOPED_TRACE(std::string(e.name) + (busy ? " while busy" : ""));
      Reset();
      if (busy) HoldFlag();
      ErrMsgBuffer err;
      CallResult r = Call(e, err);
      EXPECT_EQ(r.al(), 0);
      EXPECT_EQ(err.Text(), kNotSupported);
      // The buffer starts with a length byte, so the text fills positions 1 to its size, and the
      // first position that must be unchanged is 1 plus the size.
      EXPECT_TRUE(err.UntouchedFrom(1 + kNotSupported.size()));
      EXPECT_EQ(command_guard::CommandBusy(), busy ? 1 : 0);
      EXPECT_EQ(command_guard::LastCommand(), busy ? kHolder : "");
      EXPECT_EQ(g_check.calls, 0);
      EXPECT_EQ(Log(), "");
    }
  }
}

// --- guarded refusals ------------------------------------------------------------------

TEST_F(UnsupportedExportsTest, GuardedRefusalsTakeTheFlagUnderTheirNameAndAnswerTheRefusal) {
  for (const auto& e : OfFamilies({Family::GuardedRefusal})) {
    SCOPED_TRACE(e.name);
    Reset();
    // Connected, so a refusal cannot be put down to a missing connection.
    g_check.connected = true;
    ErrMsgBuffer err;
    CallResult r = Call(e, err);
    EXPECT_EQ(r.al(), 0);
    EXPECT_EQ(err.Text(), kNotSupported);
    ExpectFlagTakenAndFreed(e);
    EXPECT_EQ(g_check.calls, 0) << "no connected check";
    // The whole log is compared, line ends included, so the other exports of this family must log
    // nothing at all.
    EXPECT_EQ(Log(), Is(e, "DBG_TEST_TARGET") ? "DBG_TEST_TARGET\r\nDONE->DBG_SET_TARGET_MODE\r\n" : "");
  }
}

TEST_F(UnsupportedExportsTest, GuardedRefusalsWhileBusyNameTheHolderAndLeaveTheFlagSet) {
  for (const auto& e : OfFamilies({Family::GuardedRefusal})) {
    SCOPED_TRACE(e.name);
    Reset();
    HoldFlag();
    ErrMsgBuffer err;
    // The call finishes before the helper's body runs, and err is passed by reference, so the
    // helper reads the text the export has written.
    ExpectBusyRefusal(err, Call(e, err));
    EXPECT_EQ(command_guard::CommandBusy(), 1);
    EXPECT_EQ(Log(), Is(e, "DBG_TEST_TARGET") ? "DBG_TEST_TARGET\r\n" : "")
        << "a refused call logs its first line only";
  }
}

// --- guarded refusals after the connected check ----------------------------------------

TEST_F(UnsupportedExportsTest, ConnectedRefusalsWriteTheRefusalOnlyWhileConnected) {
  for (const auto& e : OfFamilies({Family::ConnectedRefusal})) {
    for (bool connected : {false, true}) {
      SCOPED_TRACE(std::string(e.name) + (connected ? " connected" : " not connected"));
      Reset();
      g_check.connected = connected;
      ErrMsgBuffer err;
      CallResult r = Call(e, err);
      EXPECT_EQ(r.al(), 0);
      // The returned value is 0 either way; only the error text tells a connected refusal from an
      // unconnected one.
      if (connected)
        EXPECT_EQ(err.Text(), kNotSupported);
      else
        EXPECT_FALSE(err.Written()) << "the error text is left alone";
      EXPECT_EQ(g_check.calls, 1);
      ExpectFlagTakenAndFreed(e);
      EXPECT_EQ(Log(), "");
    }
  }
}

// The flag-clearing refusals are left out here because they never take the flag and so are not
// turned away by it; they have their own test below.
TEST_F(UnsupportedExportsTest, GuardedExportsWhileBusyAskNothingAndLeaveTheFlagSet) {
  for (const auto& e : OfFamilies({Family::ConnectedRefusal, Family::ConnectionProbe})) {
    SCOPED_TRACE(e.name);
    Reset();
    g_check.connected = true;
    HoldFlag();
    ErrMsgBuffer err;
    ExpectBusyRefusal(err, Call(e, err));
    // Shows the order inside the export: the flag is tried first and the connected check comes
    // after. The raising test relies on the same order.
    EXPECT_EQ(g_check.calls, 0);
    EXPECT_EQ(command_guard::CommandBusy(), 1);
    EXPECT_EQ(Log(), "");
  }
}

// --- refusals that clear the flag without taking it --------------------------------------

TEST_F(UnsupportedExportsTest, FlagClearingRefusalsClearAFlagOthersHoldAndNeverTakeIt) {
  for (const auto& e : OfFamilies({Family::FlagClearingRefusal})) {
    for (bool busy : {false, true}) {
      for (bool connected : {false, true}) {
        SCOPED_TRACE(std::string(e.name) + (busy ? " busy" : " free") + (connected ? " connected" : ""));
        Reset();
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
        // Clearing resets the flag but not the name. With DBG_GO2 holding, the flag goes from 1 to
        // 0 and the name stays DBG_GO2; with the flag free, it stays 0 and the name stays empty.
        EXPECT_EQ(command_guard::CommandBusy(), 0);
        EXPECT_EQ(command_guard::LastCommand(), busy ? kHolder : "") << "the flag was never taken";
        EXPECT_EQ(Log(), "");
      }
    }
  }
}

// --- connection probes -----------------------------------------------------------------------

TEST_F(UnsupportedExportsTest, ConnectionProbesAnswerTheConnectedCheckAndWriteNoText) {
  for (const auto& e : OfFamilies({Family::ConnectionProbe})) {
    for (bool connected : {false, true}) {
      SCOPED_TRACE(std::string(e.name) + (connected ? " connected" : " not connected"));
      Reset();
      g_check.connected = connected;
      ErrMsgBuffer err;
      CallResult r = Call(e, err);
      // The probe hands the check's answer straight back, and unlike the connected refusals it
      // leaves the error text alone in both cases.
      EXPECT_EQ(r.al(), connected ? 1 : 0);
      EXPECT_FALSE(err.Written());
      EXPECT_EQ(g_check.calls, 1);
      ExpectFlagTakenAndFreed(e);
      EXPECT_EQ(Log(), "");
    }
  }
}

// --- guarded no-ops ----------------------------------------------------------------------------

TEST_F(UnsupportedExportsTest, GuardedNoOpsAnswerTrueUnderTheFlagAndOnlyReadRevisionWrites) {
  for (const auto& e : OfFamilies({Family::GuardedNoOp})) {
    SCOPED_TRACE(e.name);
    Reset();
    g_check.connected = true;
    // The second byte is a guard: a 16-bit write of 255 would turn it to 0. The filler 0x5A
    // differs from 255, so a write to the first byte shows too.
    uint8_t byte[2] = {0x5A, 0x5A};
    ErrMsgBuffer err;
    CallResult r = Call(e, err, Slot(byte));
    EXPECT_EQ(r.al(), 1);
    EXPECT_FALSE(err.Written());
    EXPECT_EQ(byte[0], Is(e, "DBG_READ_REVISION") ? 255 : 0x5A);
    EXPECT_EQ(byte[1], 0x5A) << "one byte only";
    EXPECT_EQ(g_check.calls, 0);
    ExpectFlagTakenAndFreed(e);
    EXPECT_EQ(Log(), "");
  }
}

TEST_F(UnsupportedExportsTest, GuardedNoOpsWhileBusyWriteNothingAndOnlySet18FjChipClearsTheFlag) {
  for (const auto& e : OfFamilies({Family::GuardedNoOp})) {
    SCOPED_TRACE(e.name);
    Reset();
    HoldFlag();
    uint8_t byte = 0x5A;
    ErrMsgBuffer err;
    ExpectBusyRefusal(err, Call(e, err, Slot(&byte)));
    EXPECT_EQ(byte, 0x5A) << "a refused DBG_READ_REVISION leaves Revision alone";
    // The refusal itself is the same for the whole family; just this one export also releases a
    // flag that another command holds.
    EXPECT_EQ(command_guard::CommandBusy(), Is(e, "DBG_SET18FJCHIP") ? 0 : 1);
    EXPECT_EQ(g_check.calls, 0);
  }
}

TEST_F(UnsupportedExportsTest, CallbackSettersAcceptANilAddressAndReadRevisionANilRevision) {
  for (const char* name : {"DBG_SET_WARNING_CALLBACK", "DBG_SET_TARGET_ERROR_CALLBACK", "DBG_READ_REVISION"}) {
    SCOPED_TRACE(name);
    Reset();
    ErrMsgBuffer err;
    // Built by hand to make the nil address explicit as the first slot, with the error text's
    // slots after it.
    Slots slots{0};
    err.AppendTo(slots);
    // A stand-alone row, not one from the table. The overload used below reads only its name, so
    // the remaining fields have no effect on the call.
    const UnsupportedExport e{name, Family::GuardedNoOp, 1, true, 0, 0, name, "bool"};
    EXPECT_EQ(Call(e, slots).al(), 1);
    EXPECT_FALSE(err.Written());
    EXPECT_EQ(command_guard::CommandBusy(), 0);
  }
}

// --- across the families ---------------------------------------------------------------------------

TEST_F(UnsupportedExportsTest, TheRefusalTextIsCutToTheLowByteOfTheCapacity) {
  // Each row pairs a capacity with the text that must arrive. 0x107 keeps its low byte 0x07,
  // giving the seven characters of "Current"; 0xFFFFFF00 keeps 0x00, giving an empty text. The
  // rows 48 and 47 test both sides of the last character.
  const struct {
    uint32_t capacity;
    std::string text;
  } cases[] = {
      {7, "Current"},     {0, ""}, {48, kNotSupported}, {47, kNotSupported.substr(0, 47)},
      {0x107, "Current"},  // only the low 8 bits count
      {0xFFFFFF00u, ""},
  };
  for (const auto& e : OfFamilies(
           {Family::UnguardedRefusal, Family::GuardedRefusal, Family::ConnectedRefusal, Family::FlagClearingRefusal})) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(e.name) + " capacity " + std::to_string(c.capacity));
      Reset();
      // Without a connection, the connected and flag-clearing refusals write no text, and there
      // would be nothing to cut.
      g_check.connected = true;
      ErrMsgBuffer err(c.capacity);
      EXPECT_EQ(Call(e, err).al(), 0);
      EXPECT_EQ(err.Length(), c.text.size());
      EXPECT_EQ(err.Text(), c.text);
      // With "Current" the length byte and seven characters take positions 0 to 7, so everything
      // from 8 on must be untouched; with an empty text only the length byte may change.
      EXPECT_TRUE(err.UntouchedFrom(1 + c.text.size())) << "nothing after the copied characters";
    }
  }
}

TEST_F(UnsupportedExportsTest, AConnectedCheckThatRaisesLeavesAsOurExceptionWithTheFlagClear) {
  for (const auto& e : OfFamilies({Family::ConnectedRefusal, Family::FlagClearingRefusal, Family::ConnectionProbe})) {
    for (bool busy : {false, true}) {
      SCOPED_TRACE(std::string(e.name) + (busy ? " busy" : " free"));
      Reset();
      g_check.raises = true;
      if (busy) HoldFlag();
      ErrMsgBuffer err;
      // Goes to CallAt directly, so the convention check in Call is not applied to a call that may
      // leave by an exception.
      CallResult r = tbhost::CallAt(AddressOf(e.name), SlotsOf(e, &err));
      // The flag-clearing refusals have no guard name, so even while busy they go on to the check
      // and raise; only the guarded ones stop here.
      if (busy && e.guardName) {
        // Refused before the check: nothing raises, and the holder keeps the flag.
        EXPECT_FALSE(r.raised);
        EXPECT_EQ(command_guard::CommandBusy(), 1);
        continue;
      }
      ASSERT_TRUE(r.raised);
      // The C++ exception thrown by the check reaches the caller as a raised code with the message
      // text still attached.
      EXPECT_EQ(r.code, platform::kExportExceptionCode);
      EXPECT_EQ(r.message, "the tool interface cannot be made");
      EXPECT_FALSE(err.Written());
      // This holds for the guarded exports, which took the flag themselves, and also for the
      // flag-clearing ones when DBG_GO2 held it: they clear it even when the check throws.
      EXPECT_EQ(command_guard::CommandBusy(), 0) << "cleared on the way out";
    }
  }
}

}  // namespace
