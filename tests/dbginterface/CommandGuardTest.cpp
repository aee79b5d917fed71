// The busy guard and the short-string copy rules (pure units).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dbginterface/ShortStrings.h"
#include "dbginterface/CommandGuard.h"

namespace {

// A caller's buffer: 256 bytes for the text and a guard area, all marked.
struct Buffer {
  // The test texts hold only letters, or a NUL, so no copied character can equal this fill and
  // pass for an untouched byte.
  static constexpr uint8_t kFill = 0xCC;
  // A short string takes at most 1 length byte plus 255 characters, so the last 16 bytes change
  // only when a copy runs past its end.
  std::array<uint8_t, 256 + 16> bytes;
  Buffer() { bytes.fill(kFill); }
  uint8_t* data() { return bytes.data(); }
  // The length byte cannot exceed 255, so even a length that was never written (0xCC, 204
  // characters) keeps this read inside the array.
  std::string Text() const { return std::string(reinterpret_cast<const char*>(&bytes[1]), bytes[0]); }
  bool UntouchedFrom(size_t offset) const {
    for (size_t i = offset; i < bytes.size(); ++i)
      if (bytes[i] != kFill) return false;
    return true;
  }
};

std::string Numbered(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

TEST(CopyToErrMsg, CutsTo255ThenToTheLowByteOfTheCapacity) {
  // The text is cut to 255 first, then to the capacity's low byte: capacity 0x128 leaves 0x28, so
  // 40 characters, while 0x100 leaves 0 and gives an empty text.
  const struct {
    size_t textLength;
    uint32_t capacity;
    size_t expected;
  } cases[] = {
      {300, 255, 255},   {300, 40, 40},      {300, 0, 0},     {300, 0x128, 0x28},
      {300, 0x100, 0},   {300, 0xFFFFFFFF, 255}, {10, 255, 10}, {10, 5, 5},
      {0, 255, 0},       {255, 255, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.textLength << " chars, capacity 0x" << std::hex << c.capacity);
    Buffer b;
    const std::string text = Numbered(c.textLength);
    CopyToErrMsg(text, b.data(), c.capacity);
    // An expected length of 0 must still be written, since an untouched length byte would read as
    // 204.
    EXPECT_EQ(b.bytes[0], c.expected);
    EXPECT_EQ(b.Text(), text.substr(0, c.expected));
    EXPECT_TRUE(b.UntouchedFrom(1 + c.expected)) << "bytes after the copy must stay as they were";
  }
}

// There is nothing to compare here; the test passes when the call returns without touching the
// null address.
TEST(CopyToErrMsg, NullBufferIsLeftAlone) { CopyToErrMsg("text", nullptr, 255); }

TEST(ShortStrings, ResultIsCutTo255AndValueIsReadByItsLength) {
  Buffer b;
  WriteShortStringResult(b.data(), std::string(400, 'r'));
  EXPECT_EQ(b.bytes[0], 255);
  EXPECT_TRUE(b.UntouchedFrom(256));

  Buffer v;
  v.bytes[0] = 3;
  v.bytes[1] = 'a';
  v.bytes[2] = '\0';  // a NUL is an ordinary character of a short string
  v.bytes[3] = 'c';
  // The explicit count of 3 is needed because a plain literal would end at the NUL and compare as
  // "a".
  EXPECT_EQ(ReadShortString(v.data()), std::string("a\0c", 3));
  EXPECT_EQ(ReadShortString(nullptr), "");
}

class BusyGuard : public ::testing::Test {
 protected:
  void SetUp() override { command_guard::InitializeCommandGuard(); }
  // The guard's state outlives a test, and some tests end with the flag held, so it is reset here
  // as well as before each test.
  void TearDown() override { command_guard::InitializeCommandGuard(); }
};

TEST_F(BusyGuard, FreeAtStartUp) {
  EXPECT_EQ(command_guard::CommandBusy(), 0);
  EXPECT_EQ(command_guard::LastCommand(), "");
}

TEST_F(BusyGuard, TakeRefuseAndRelease) {
  EXPECT_TRUE(command_guard::TryLockCommand("DBG_GO2"));
  EXPECT_EQ(command_guard::CommandBusy(), 1);
  EXPECT_EQ(command_guard::LastCommand(), "DBG_GO2");

  // A refusal keeps the holder's name and the flag.
  EXPECT_FALSE(command_guard::TryLockCommand("DBG_RUN"));
  EXPECT_EQ(command_guard::CommandBusy(), 1);
  EXPECT_EQ(command_guard::LastCommand(), "DBG_GO2");

  command_guard::EndCommand();
  EXPECT_EQ(command_guard::CommandBusy(), 0);
  EXPECT_EQ(command_guard::LastCommand(), "DBG_GO2") << "the name outlives the flag";

  EXPECT_TRUE(command_guard::TryLockCommand("DBG_READ_RAM"));
  EXPECT_EQ(command_guard::LastCommand(), "DBG_READ_RAM");
}

TEST_F(BusyGuard, BeginCommandRefusalNamesTheHolderByTheCopyRule) {
  Buffer untouched;
  ASSERT_TRUE(command_guard::BeginCommand("DBG_GO2", untouched.data(), 255));
  EXPECT_TRUE(untouched.UntouchedFrom(0)) << "success leaves the error text alone";

  Buffer err;
  EXPECT_FALSE(command_guard::BeginCommand("DBG_READ_RAM", err.data(), 255));
  EXPECT_EQ(err.Text(), "Cannot perform command, the ICD is still executing the last command: DBG_GO2");
  EXPECT_EQ(command_guard::LastCommand(), "DBG_GO2");
  EXPECT_EQ(command_guard::CommandBusy(), 1);

  Buffer cut;
  // The 40 characters end at "still", before the holder's name, and fill indexes 1 to 40, so index
  // 41 is the first that must keep its fill.
  EXPECT_FALSE(command_guard::BeginCommand("DBG_READ_RAM", cut.data(), 40));
  EXPECT_EQ(cut.Text(), std::string("Cannot perform command, the ICD is still executing").substr(0, 40));
  EXPECT_TRUE(cut.UntouchedFrom(41));
}

TEST_F(BusyGuard, EndCommandOnExitClearsTheFlagWhenAnExceptionLeaves) {
  try {
    // Declared inside the try block, so its destructor runs during unwinding, before the checks
    // below the handler.
    command_guard::EndCommandOnExit end;
    ASSERT_TRUE(command_guard::TryLockCommand("DBG_HALT"));
    throw std::runtime_error("unable to open device: ");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(command_guard::CommandBusy(), 0);
  EXPECT_EQ(command_guard::LastCommand(), "DBG_HALT");
}

// Many threads try at once: exactly one takes the flag, and the name left
// behind is the winner's.
TEST_F(BusyGuard, TestAndSetIsAtomic) {
  constexpr int kThreads = 8;
  for (int round = 0; round < 50; ++round) {
    // The winner never releases the flag, so without this reset the next round would have no
    // winner at all.
    command_guard::InitializeCommandGuard();
    std::atomic<bool> go{false};
    std::atomic<int> winners{0};
    std::atomic<int> winner{-1};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The thread number is captured by value because the loop changes it while the threads run.
      threads.emplace_back([&, t] {
        // Spinning until all threads exist makes their attempts overlap; otherwise early threads
        // could finish before later ones start.
        while (!go.load()) {
        }
        if (command_guard::TryLockCommand("T" + std::to_string(t))) {
          winners.fetch_add(1);
          winner.store(t);
        }
      });
    }
    go.store(true);
    // Joining first ensures that the winner's number is stored before it is read, and that no
    // thread still uses this round's locals.
    for (auto& th : threads) th.join();
    ASSERT_EQ(winners.load(), 1) << "round " << round;
    EXPECT_EQ(command_guard::LastCommand(), "T" + std::to_string(winner.load()));
  }
}

}  // namespace
