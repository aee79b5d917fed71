// The name under which each guarded export that reaches the tool takes the
// busy flag, as a second caller sees it: the export's vendor call is held
// inside the simulated tool, and meanwhile another thread's guarded command
// is refused with the busy text, which ends in the holder's name.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>

#include "tests/exports_memory/ExportsFixture.h"

namespace exptest {
namespace {

// The IDE's variables that the calls point at.
struct IdeArgs {
  // The initializer list names just the three strings; pc and byte keep their in-class zeros. The
  // buffer is cleared here because std::array has no initial contents of its own, and the write
  // cases hand its bytes to the tool.
  IdeArgs() : sample(SamplePath("PIC16F877A")), upload(OutputDir() + "busy_names.hex"), settings(SettingsFilePath()) {
    buffer.fill(0);
  }
  std::array<uint8_t, 64> buffer;
  uint32_t pc = 0;
  // The DBG_GO rows pass this one byte for two pointer arguments, so both point at the same
  // storage.
  uint8_t byte = 0;
  ShortString sample;
  ShortString upload;
  ShortString settings;
};

// One row of the table. The called name and the name expected in the busy text are separate
// because several exports report another's name: DBG_GO and DBG_GO1 both show up as DBG_GO2.
struct BusyCase {
  const char* name;
  const char* busyName;
  const char* heldEntry;  // the vendor call made while the flag is held
  // Builds the call's slots when the row runs, since they hold addresses inside that row's own
  // IdeArgs and error buffer. The lambdas capture nothing, which lets them convert to this plain
  // function pointer.
  Slots (*slots)(IdeArgs& a, const ErrMsgBuffer& err);
};

// Puts the slots in argument order: those before the error text, the error text's own, then those
// behind it. DBG_SET_BREAK1 gives 0x10, the error slots, 1, 0; DBG_SET_BREAK leaves out the last
// argument and ends with the error slots. The first list is taken by value, so appending changes a
// copy.
Slots With(Slots before, const ErrMsgBuffer& err, const Slots& after = {}) {
  err.AppendTo(before);
  before.insert(before.end(), after.begin(), after.end());
  return before;
}
uint32_t Buf(IdeArgs& a) { return Slot(a.buffer.data()); }

// Every guarded export of the session, execution, memory and programming
// families that makes a vendor call while it holds the flag.
const BusyCase kCases[] = {
    {"DBG_ESTABLISH_COMMUNICATION", "DBG_ESTABLISH_COMMUNICATION", "DBTSetOnHaltCallback",
     [](IdeArgs& a, const ErrMsgBuffer& e) { return With({a.settings.Address()}, e); }},
    {"DBG_ESTABLISH_COMMUNICATION1", "DBG_ESTABLISH_COMMUNICATION", "DBTSetOnHaltCallback",
     [](IdeArgs& a, const ErrMsgBuffer& e) { return With({a.settings.Address()}, e); }},
    {"DBG_DISCONNECT", "DBG_DISCONNECT", "DBTSetOnHaltCallback",
     [](IdeArgs&, const ErrMsgBuffer& e) { return With({}, e); }},
    {"DBG_RESET", "DBG_RESET", "DBTReset", [](IdeArgs&, const ErrMsgBuffer& e) { return With({}, e); }},
    {"DBG_HALT", "DBG_HALT", "DBTHalt", [](IdeArgs&, const ErrMsgBuffer& e) { return With({}, e); }},
    {"DBG_RUN", "DBG_RUN", "DBTRun", [](IdeArgs&, const ErrMsgBuffer& e) { return With({}, e); }},
    {"DBG_GO2", "DBG_GO2", "DBTRun",
     [](IdeArgs& a, const ErrMsgBuffer& e) { return With({Slot(&a.pc), Slot(&a.byte), Slot(&a.byte)}, e, {1}); }},
    {"DBG_GO", "DBG_GO2", "DBTRun",
     [](IdeArgs& a, const ErrMsgBuffer& e) { return With({Slot(&a.pc), Slot(&a.byte), Slot(&a.byte)}, e); }},
    {"DBG_GO1", "DBG_GO2", "DBTRun",
     [](IdeArgs& a, const ErrMsgBuffer& e) { return With({Slot(&a.pc), Slot(&a.byte), Slot(&a.byte)}, e, {0}); }},
    {"DBG_STEP2", "DBG_STEP2", "DBTStep",
     [](IdeArgs& a, const ErrMsgBuffer& e) { return With({Slot(&a.pc), Slot(&a.byte), 1}, e); }},
    {"DBG_STEP", "DBG_STEP2", "DBTStep",
     [](IdeArgs& a, const ErrMsgBuffer& e) { return With({Slot(&a.pc), Slot(&a.byte), 1}, e); }},
    {"DBG_SET_BREAK1", "DBG_SET_BREAK", "DBTSetBreakpoint",
     [](IdeArgs&, const ErrMsgBuffer& e) { return With({0x10}, e, {1, 0}); }},
    {"DBG_SET_BREAK", "DBG_SET_BREAK", "DBTSetBreakpoint",
     [](IdeArgs&, const ErrMsgBuffer& e) { return With({0x10}, e); }},
    {"DBG_CLEAR_BREAK1", "DBG_CLEAR_BREAK", "DBTClearBreakpoint",
     [](IdeArgs&, const ErrMsgBuffer& e) { return With({0x10}, e, {1}); }},
    {"DBG_CLEAR_BREAK", "DBG_CLEAR_BREAK", "DBTClearBreakpoint",
     [](IdeArgs&, const ErrMsgBuffer& e) { return With({0x10}, e); }},
    {"DBG_READ_RAM", "DBG_READ_RAM", "DBTReadMemory",
     [](IdeArgs& a, const ErrMsgBuffer& e) { return With({0, 4, Buf(a)}, e); }},
    {"DBG_WRITE_RAM", "DBG_WRITE_RAM", "DBTWriteMemory",
     [](IdeArgs& a, const ErrMsgBuffer& e) { return With({0x20, 4, Buf(a)}, e); }},
    {"DBG_READ_ROM", "DBG_READ_ROM", "DBTReadMemory",
     [](IdeArgs& a, const ErrMsgBuffer& e) { return With({0, 0, 4, Buf(a)}, e); }},
    {"DBG_WRITE_ROM", "DBG_WRITE_ROM", "DBTWriteMemory",
     [](IdeArgs& a, const ErrMsgBuffer& e) { return With({0, 0, 4, Buf(a)}, e); }},
    {"DBG_MODIFY_ROM", "DBG_MODIFY_ROM", "DBTWriteMemory",
     [](IdeArgs& a, const ErrMsgBuffer& e) { return With({0, 4, Buf(a)}, e); }},
    {"DBG_READ_EEPROM", "DBG_READ_EEPROM", "DBTReadMemory",
     [](IdeArgs& a, const ErrMsgBuffer& e) { return With({0, 0, 4, Buf(a)}, e); }},
    {"DBG_WRITE_EEPROM", "DBG_WRITE_EEPROM", "DBTWriteMemory",
     [](IdeArgs& a, const ErrMsgBuffer& e) { return With({0, 0, 4, Buf(a)}, e); }},
    {"DBG_MODIFY_EEPROM", "DBG_MODIFY_EEPROM", "DBTWriteMemory",
     [](IdeArgs& a, const ErrMsgBuffer& e) { return With({0, 4, Buf(a)}, e); }},
    {"DBG_DOWNLOAD_TO_TARGET1", "DBG_DOWNLOAD_TO_TARGET1", "DBTLoadFile",
     [](IdeArgs& a, const ErrMsgBuffer& e) { return With({a.sample.Address(), 0, 0}, e, {1}); }},
    {"DBG_DOWNLOAD_TO_TARGET", "DBG_DOWNLOAD_TO_TARGET1", "DBTLoadFile",
     [](IdeArgs& a, const ErrMsgBuffer& e) { return With({a.sample.Address(), 0, 0}, e); }},
    {"DBG_VERIFY_HEX_FILE", "DBG_VERIFY_HEX_FILE", "DBTLoadFile",
     [](IdeArgs& a, const ErrMsgBuffer& e) { return With({a.sample.Address(), 0}, e); }},
    {"DBG_VERIFY_BLANK", "DBG_VERIFY_BLANK", "PGMBlankCheck",
     [](IdeArgs&, const ErrMsgBuffer& e) { return With({0, 0, 0}, e); }},
    {"DBG_UPLOAD_FROM_TARGET", "DBG_UPLOAD_FROM_TARGET", "DBTGetMemoryParameters",
     [](IdeArgs& a, const ErrMsgBuffer& e) { return With({a.upload.Address(), 0}, e); }},
    {"DBG_UPDATE_FIRMWARE", "DBG_UPDATE_FIRMWARE", "DBTInitialize",
     [](IdeArgs& a, const ErrMsgBuffer& e) { return With({a.sample.Address(), 0}, e); }},
};

class BusyNamesTest : public ExportsTest {};

// Each row uses two threads: the helper thread runs the export until the simulator holds its
// vendor call, and this thread then tries a second command and reads the refusal.
TEST_F(BusyNamesTest, ASecondCallerMeetsTheNameOfTheCommandThatHoldsTheFlag) {
  for (const BusyCase& c : kCases) {
    SCOPED_TRACE(c.name);
    UsePart("PIC16F877A");
    // A session is open (the reset opens it), so that ending it reaches the
    // tool; a run halts by itself.
    ErrMsgBuffer resetErr;
    Slots resetSlots;
    resetErr.AppendTo(resetSlots);
    ASSERT_EQ(Call("DBG_RESET", resetSlots).al(), 1) << resetErr.Text();
    Sim().SetRunTimeMs(20);

    // The slots carry bare addresses of args and err, so both are declared outside the block and
    // outlive the helper thread that uses them.
    IdeArgs args;
    ErrMsgBuffer err;
    const Slots slots = c.slots(args, err);
    std::string seen;
    {
      // Armed after the reset above has returned. In the DBG_RESET row an earlier hold would catch
      // that first DBTReset on this thread, with nobody left to release it.
      toolsim::HeldCall held(Sim(), c.heldEntry);
      ASSERT_TRUE(held.Armed());
      // Declared before the thread that writes it, and read again only after the join.
      CallResult call;
      std::thread ide([&] { call = Call(c.name, slots); });
      // Once the vendor call is held, the export has already taken the flag, so the probe cannot
      // get in ahead of it.
      if (held.WaitHeld()) {
        ErrMsgBuffer probeErr;
        Slots probe;
        probeErr.AppendTo(probe);
        const CallResult refused = Call("DBG_TEST_ICD", probe);
        EXPECT_EQ(refused.al(), 0);
        seen = probeErr.Text();
      } else {
        ADD_FAILURE() << c.heldEntry << " was not called";
      }
      // Reached whether or not the call was held, and before the join, which would otherwise wait
      // for a vendor call that is still being held.
      held.Release();
      ide.join();
      EXPECT_FALSE(call.raised) << call.message;
    }
    // For the DBG_STEP row this is the busy text followed by DBG_STEP2. If the vendor call was
    // never reached, seen is still empty and this check fails as well.
    EXPECT_EQ(seen, std::string(kBusyText) + c.busyName);
    EXPECT_EQ(Lib().Lock(), 0);
    // A run can outlast the export that started it, so the row waits up to five seconds for the
    // simulator to settle before the next one begins.
    EXPECT_TRUE(Sim().WaitIdle(5000));
  }
}

}  // namespace
}  // namespace exptest
