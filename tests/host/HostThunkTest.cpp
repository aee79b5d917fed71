// The call thunk and the export macro against each other, through the echo
// DLL: argument order, stack balance, results, short strings, error texts and
// structured exceptions.
#include <cstring>
#include <string>
#include <vector>

#include "platform/StructuredException.h"
#include "tests/host/HostTestSupport.h"
#include "tests/host/RegisterCall.h"

namespace {

using tbhost::CallResult;
using tbhost::ErrMsgBuffer;
using tbhost::Host;
using tbhost::ShortString;
using tbhost::Slot;
using tbhost::Slots;

struct Seen {
  uint32_t count;
  uint32_t args[8];
};

class HostThunkTest : public ::testing::Test {
 protected:
  HostThunkTest() : host(tbhost::ProgramDir() + "tb_echo.dll", tbhost::FailTest()) {}

  const Seen& LastSeen() {
    CallResult r = host.Call("EchoSeen");
    return *reinterpret_cast<const Seen*>(static_cast<uintptr_t>(r.eax));
  }

  Host host;
};

TEST_F(HostThunkTest, EveryArityReceivesItsSlotsInOrderAndBalancesTheStack) {
  const struct {
    const char* name;
    uint32_t slots;
  } cases[] = {{"Echo0", 0}, {"Echo1", 1}, {"Echo2", 2}, {"Echo3", 3},
               {"Echo4", 4}, {"Echo5", 5}, {"Echo6", 6}, {"Echo8", 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Slots slots;
    for (uint32_t i = 0; i < c.slots; ++i) slots.push_back(0x11110000u * (i + 1) + i);
    CallResult r = host.Call(c.name, slots);  // an unbalanced call fails the test here
    EXPECT_FALSE(r.raised);
    EXPECT_EQ(r.espDelta, 0);
    EXPECT_EQ(r.clobbered, 0u);
    EXPECT_EQ(r.eax, 0xEC000000u | c.slots);
    const Seen& seen = LastSeen();
    ASSERT_EQ(seen.count, c.slots);
    EXPECT_EQ(std::vector<uint32_t>(seen.args, seen.args + seen.count), slots);
  }
}

TEST_F(HostThunkTest, ByOrdinalReachesTheSameExport) {
  EXPECT_EQ(host.ProcOrdinal(9), host.Proc("Echo8"));
  Slots slots = {1, 2, 3, 4, 5, 6, 7, 8};
  host.CallOrdinal(9, slots);
  EXPECT_EQ(std::vector<uint32_t>(LastSeen().args, LastSeen().args + 8), slots);
}

TEST_F(HostThunkTest, NoticesAnUnbalancedStackAndAChangedRegister) {
  std::vector<std::string> violations;
  Host watched(host.Path(), [&](const std::string& what) { violations.push_back(what); });

  CallResult unbalanced = watched.Call("EchoUnbalanced", {1, 2, 3, 4});
  EXPECT_EQ(unbalanced.espDelta, -4);  // its one stack slot is left behind
  CallResult clobber = watched.Call("EchoClobber");
  EXPECT_EQ(clobber.clobbered, static_cast<uint32_t>(TB_CLOBBERED_EBX));
  watched.Call("NoSuchExport");

  ASSERT_EQ(violations.size(), 3u);
  EXPECT_NE(violations[0].find("ESP"), std::string::npos) << violations[0];
  EXPECT_NE(violations[1].find("EBX"), std::string::npos) << violations[1];
  EXPECT_NE(violations[2].find("no such export"), std::string::npos) << violations[2];
}

TEST_F(HostThunkTest, BooleanResultIsReadFromAlAndBooleanArgumentFromItsLowByte) {
  EXPECT_EQ(host.Call("EchoBool", {0xFFFFFF00u}).al(), 0);
  EXPECT_EQ(host.Call("EchoBool", {0x00000001u}).al(), 1);
  EXPECT_EQ(host.Call("EchoBool", {0x00000100u}).al(), 0);
}

TEST_F(HostThunkTest, ShortStringResultGoesAfterTheDeclaredSlots) {
  ShortString zero;
  host.CallForShortString("EchoString0", {}, zero);  // buffer in EAX
  EXPECT_EQ(zero.Text(), "zero");
  EXPECT_TRUE(zero.UntouchedFrom(5));

  ShortString two;
  host.CallForShortString("EchoString2", {0xA, 0xB}, two);  // buffer in ECX
  EXPECT_EQ(two.Text(), "0000000A,0000000B");

  ShortString four;
  host.CallForShortString("EchoString4", {1, 2, 3, 4}, four);  // buffer pushed last
  EXPECT_EQ(four.Text(), "00000001,00000002,00000003,00000004");

  ShortString value("abc"), echoed;
  host.CallForShortString("EchoStringValue", {value.Address()}, echoed);
  EXPECT_EQ(echoed.Text(), "<abc>");
}

// The copy rule through an export whose error text is split: the address in
// ECX, the capacity on the stack.
TEST_F(HostThunkTest, ErrMsgCopyRuleThroughAnExport) {
  const struct {
    uint32_t textLength, capacity, expected;
  } cases[] = {{300, 255, 255}, {300, 40, 40}, {300, 0, 0}, {300, 0x128, 0x28}, {10, 255, 10}, {10, 0x1FF, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.textLength << " chars, capacity " << c.capacity);
    ErrMsgBuffer err(c.capacity);
    Slots slots = {c.textLength, 'x'};
    err.AppendTo(slots);
    EXPECT_EQ(host.Call("EchoErrMsg", slots).al(), 1);
    EXPECT_EQ(err.Length(), c.expected);
    EXPECT_EQ(err.Text(), std::string(c.expected, 'x'));
    EXPECT_TRUE(err.UntouchedFrom(1 + c.expected));
  }
}

TEST_F(HostThunkTest, ExceptionLeavesAsOurStructuredExceptionAfterTheCleanUp) {
  const struct {
    uint32_t kind;
    std::string message;
  } cases[] = {{0, "echo failure: 00000000"},
               {1, "standard failure"},
               {2, "Unknown exception"},
               {3, std::string(platform::kExportExceptionMessageCapacity, 'L')}};
  void* const chainBefore = tb_seh_head();
  for (int round = 0; round < 2; ++round) {  // a second round: nothing left behind
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "kind " << c.kind);
      CallResult r = host.Call("EchoRaise", {c.kind});
      ASSERT_TRUE(r.raised);
      EXPECT_EQ(r.code, platform::kExportExceptionCode);
      EXPECT_EQ(r.flags & EXCEPTION_NONCONTINUABLE, static_cast<uint32_t>(EXCEPTION_NONCONTINUABLE));
      ASSERT_EQ(r.parameters.size(), 2u);
      EXPECT_EQ(r.parameters[1], c.message.size());
      EXPECT_EQ(r.message, c.message);
      // The text stays readable after the unwinding, NUL-terminated.
      const char* kept = reinterpret_cast<const char*>(static_cast<uintptr_t>(r.parameters[0]));
      EXPECT_EQ(std::string(kept), c.message);
      EXPECT_EQ(host.Call("EchoCleanedUp").al(), 1) << "the body's clean-up ran before the raise";
      EXPECT_EQ(tb_seh_head(), chainBefore);
    }
  }
  CallResult fine = host.Call("EchoRaise", {99});
  EXPECT_FALSE(fine.raised);
  EXPECT_EQ(fine.al(), 1);
}

TEST_F(HostThunkTest, CatchingExportAnswersFalseWithTheMessage) {
  ErrMsgBuffer err(255);
  Slots slots = {1};
  err.AppendTo(slots);
  CallResult r = host.Call("EchoCatch", slots);
  EXPECT_FALSE(r.raised);
  EXPECT_EQ(r.al(), 0);
  EXPECT_EQ(err.Text(), "standard failure");
  EXPECT_EQ(host.Call("EchoCleanedUp").al(), 1);

  ErrMsgBuffer untouched(255);
  Slots ok = {99};
  untouched.AppendTo(ok);
  EXPECT_EQ(host.Call("EchoCatch", ok).al(), 1);
  EXPECT_FALSE(untouched.Written());
}

// --- the busy guard across the boundary ---------------------------------------

const char kBusyText[] = "Cannot perform command, the ICD is still executing the last command: ";

// EchoGuarded's slots in the IDE's order: name, reentry callback, fail, ErrMsg.
Slots GuardedSlots(const ShortString& name, void (*reenter)(), uint32_t fail, const ErrMsgBuffer& err) {
  Slots slots = {name.Address(), Slot(reinterpret_cast<const void*>(reenter)), fail};
  err.AppendTo(slots);
  return slots;
}

// What the host saw when it called in while EchoGuarded held the flag.
struct Reentry {
  Host* host = nullptr;
  struct Refusal {
    uint32_t capacity = 0;
    uint8_t al = 0xFF;
    std::string text;
    bool untouchedAfter = false;
  };
  std::vector<Refusal> refusals;
  uint32_t lockWhileHeld = 0xFFFFFFFF;
};
Reentry g_reentry;

// Called by the DLL while it holds the flag: two guarded calls under other
// names, with a full and a short error text, then the lock.
void CallInWhileBusy() {
  for (const uint32_t capacity : {255u, 40u}) {
    ShortString name("INNER" + std::to_string(capacity));
    ErrMsgBuffer err(capacity);
    Reentry::Refusal refusal;
    refusal.capacity = capacity;
    refusal.al = g_reentry.host->Call("EchoGuarded", GuardedSlots(name, nullptr, 0, err)).al();
    refusal.text = err.Text();
    refusal.untouchedAfter = err.UntouchedFrom(1 + err.Length());
    g_reentry.refusals.push_back(refusal);
  }
  g_reentry.lockWhileHeld = g_reentry.host->Call("EchoLock").eax;
}

TEST_F(HostThunkTest, GuardedExportReachedWhileBusyAnswersFalseWithTheBusyText) {
  g_reentry = Reentry();
  g_reentry.host = &host;
  ShortString holder("HOLDER");
  ErrMsgBuffer holderErr(255);
  EXPECT_EQ(host.Call("EchoGuarded", GuardedSlots(holder, &CallInWhileBusy, 0, holderErr)).al(), 1);
  EXPECT_FALSE(holderErr.Written()) << "the holder's own success leaves its error text alone";

  // Both refusals name the holder: the first refused call did not take the
  // name over, and the flag stayed held for the second and for the lock.
  const std::string busy = std::string(kBusyText) + "HOLDER";
  ASSERT_EQ(g_reentry.refusals.size(), 2u);
  for (const Reentry::Refusal& r : g_reentry.refusals) {
    SCOPED_TRACE(testing::Message() << "capacity " << r.capacity);
    EXPECT_EQ(r.al, 0);
    EXPECT_EQ(r.text, busy.substr(0, r.capacity));
    EXPECT_TRUE(r.untouchedAfter);
  }
  EXPECT_EQ(g_reentry.lockWhileHeld, 1u);
  EXPECT_EQ(host.Call("EchoLock").eax, 0u) << "the holder cleared the flag on its way out";
}

TEST_F(HostThunkTest, GuardedExportThatFailsClearsTheFlagBeforeTheExceptionLeaves) {
  ShortString failing("FAILING");
  ErrMsgBuffer err(255);
  CallResult r = host.Call("EchoGuarded", GuardedSlots(failing, nullptr, 1, err));
  ASSERT_TRUE(r.raised);
  EXPECT_EQ(r.code, platform::kExportExceptionCode);
  EXPECT_EQ(r.message, "echo failure while busy");
  EXPECT_FALSE(err.Written());
  EXPECT_EQ(host.Call("EchoLock").eax, 0u);

  // The next guarded export runs.
  ShortString next("NEXT");
  EXPECT_EQ(host.Call("EchoGuarded", GuardedSlots(next, nullptr, 0, err)).al(), 1);
  EXPECT_FALSE(err.Written());
}

TEST_F(HostThunkTest, ForeignStructuredExceptionIsRecordedWithoutMessage) {
  void* const chainBefore = tb_seh_head();
  CallResult r = host.Call("EchoForeignRaise");
  ASSERT_TRUE(r.raised);
  EXPECT_EQ(r.code, 0xE0001234u);
  EXPECT_EQ(r.parameters, std::vector<uint32_t>{0x1234});
  EXPECT_TRUE(r.message.empty());
  EXPECT_EQ(tb_seh_head(), chainBefore);
  EXPECT_EQ(host.Call("Echo1", {7}).eax, 0xEC000001u);  // the host goes on working
}

}  // namespace
