// The simulated vendor DLL, loaded at run time and driven through its
// exported entry points as a deliverable drives the vendor's DLL.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/simulator/HexTextBuilder.h"
#include "tests/simulator/SimControl.hpp"
#include "tests/simulator/VendorApiTypes.h"

namespace {

using hextest::HexTextBuilder;
using vendorapi::HTOOL;

// The codes are written as unsigned hex, and those from 0x80000000 up do not fit a signed literal,
// so the cast turns them into the negative numbers the calls return: 0x82000001 becomes
// -2113929215.
constexpr int32_t C(uint32_t v) { return static_cast<int32_t>(v); }
// One bit for each memory type. A call names a single type; reads OR the separate read flag onto
// it, as in kProg | kRead.
constexpr uint32_t kProg = 0x01, kRam = 0x02, kEeprom = 0x08, kConfig = 0x20, kDevId = 0x80;
// Reads need this flag. Writes and parameter queries are refused when it is set, so it must not be
// folded into the type constants themselves.
constexpr uint32_t kRead = 0x10000000;
constexpr uint32_t kModeVerify = 0x20000000;
const int32_t kHaltByDBTHalt = C(0x02000002), kHaltBreakpoint = C(0x02000003);
const int32_t kFailed = C(0x82000001), kBadHandle = C(0x82000003), kUnknownDevice = C(0x82000006);
const int32_t kRunning = C(0x82000016);

// Taking ints and casting each one lets the tests write literals such as 0xFF without narrowing
// casts at the call site. A value above 255 would lose its upper bits silently.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> b;
  for (int x : v) b.push_back(static_cast<uint8_t>(x));
  return b;
}

// ---------------------------------------------------------------------------
// The halt callback of these tests: it records each call and can run an action.

struct HaltSeen {
  HTOOL handle;
  int32_t code;
  // Taken inside the callback, so a test can tell a report from the core thread from one made on
  // its own thread.
  DWORD thread;
};

// Shared by the test thread and whichever thread the simulator reports on, so each access to the
// vector, the action and the answer goes through the mutex. A test that sets a field directly does
// so before it starts the core.
struct CallbackLog {
  std::mutex m;
  std::condition_variable cv;
  std::vector<HaltSeen> halts;
  std::function<void(HTOOL)> action;  // runs inside the callback
  // Returned to the simulator by the callback; the journal shows it as the result of the
  // HaltCallback entry.
  int32_t answer = 0;

  // Dropping the action matters as much as emptying the list: the actions capture locals of a test
  // body by reference and must not outlive it.
  void Clear() {
    std::lock_guard<std::mutex> g(m);
    halts.clear();
    action = nullptr;
    answer = 0;
  }
  // n is the total since the last Clear, not the number of further halts: a test that has seen one
  // halt waits for 2 to get the next. It returns at once when enough are there and false when the
  // time runs out.
  bool WaitFor(std::size_t n, int ms = 5000) {
    std::unique_lock<std::mutex> g(m);
    return cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return halts.size() >= n; });
  }
  // Hands out a copy made under the mutex, so callers can index and compare it while the core
  // thread may still append to the original.
  std::vector<HaltSeen> Seen() {
    std::lock_guard<std::mutex> g(m);
    return halts;
  }
};
CallbackLog gLog;

// Runs on the core thread, or on the calling thread in the synchronous modes. The halt is recorded
// after the action, so once WaitFor has returned, the action's effects are complete and visible.
// The callback itself may not have returned to the simulator yet, which is why many tests also
// call WaitIdle.
int32_t __cdecl TestHaltCallback(HTOOL handle, int32_t code) {
  std::function<void(HTOOL)> action;
  int32_t answer;
  {
    // The action and answer are copied out so that the mutex is free while the action runs. An
    // action may sleep or call back into the DLL, and holding the mutex then would block any
    // thread that reads the log.
    std::lock_guard<std::mutex> g(gLog.m);
    action = gLog.action;
    answer = gLog.answer;
  }
  if (action) action(handle);
  {
    std::lock_guard<std::mutex> g(gLog.m);
    gLog.halts.push_back({handle, code, GetCurrentThreadId()});
  }
  // Notified after the inner scope has released the mutex, so a woken waiter can take it straight
  // away.
  gLog.cv.notify_all();
  return answer;
}

// The process id keeps test processes that run side by side from overwriting each other's files.
// GetTempPathA ends its answer with a backslash, so the name can follow directly.
std::string TempPath(const std::string& name) {
  char buf[MAX_PATH];
  GetTempPathA(sizeof buf, buf);
  return std::string(buf) + "toolsim_" + std::to_string(GetCurrentProcessId()) + "_" + name;
}

// Binary mode keeps the \r\n of the hex text as it is; text mode would write \r\r\n on Windows.
// The stream closes, and so flushes, when the function returns, before the caller hands the path
// to the DLL.
std::string WriteTemp(const std::string& name, const std::string& text) {
  const std::string path = TempPath(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return path;
}

// ---------------------------------------------------------------------------

class SimulatorTest : public ::testing::Test {
 protected:
  // The DLL is loaded once for the suite, so its state carries over from test to test unless it is
  // reset. SetUp and TearDown both do that.
  static void SetUpTestSuite() {
    control_ = std::make_unique<toolsim::SimControl>(toolsim::SimulatorPath("full", "ICD2API.dll"));
  }
  static void TearDownTestSuite() { control_.reset(); }

  void SetUp() override {
    // The simulator goes first and the log second, so that a halt recorded while the old session
    // is still winding down is dropped as well.
    sim().Reset();
    gLog.Clear();
  }
  void TearDown() override {
    sim().Reset();
    gLog.Clear();
  }

  static const toolsim::SimControl& sim() { return *control_; }
  // Built on first use from the module that the control object has loaded, so the vendor calls and
  // the control calls reach the same simulator state. googletest makes a new fixture for each
  // test, so this table is built anew for each test that uses it.
  const vendorapi::Api& api() {
    if (!api_) api_ = std::make_unique<vendorapi::Api>(sim().Module());
    return *api_;
  }

  // Uses EXPECT because the ASSERT macros need a void function. After a failure the test goes on
  // with whatever handle it got. One session can be open at a time, so a test must end the first
  // before it opens another.
  HTOOL Open(const char* part, uint32_t flags = 0) {
    HTOOL h = 0;
    EXPECT_EQ(api().Initialize(part, flags, 0, &h), 0) << part;
    EXPECT_NE(h, 0u);
    return h;
  }
  HTOOL OpenWithCallback(const char* part) {
    HTOOL h = Open(part);
    EXPECT_EQ(api().SetOnHaltCallback(h, &TestHaltCallback), 0);
    return h;
  }
  // Adds the read flag itself, so callers pass the bare type. With a result pointer the code is
  // left for the caller to judge; without one, anything but 0 fails the test.
  std::vector<uint8_t> Read(HTOOL h, uint32_t type, uint32_t address, uint32_t count, int32_t* result = nullptr,
                            uint32_t* doneOut = nullptr) {
    // The 0xA5 fill differs from blank memory (0xFF) and from fresh RAM (0), so bytes that the
    // call did not touch can be recognised afterwards.
    std::vector<uint8_t> buf(count, 0xA5);
    // A marker that no transfer here would report, so a call that leaves the count alone can be
    // told from one that sets it to 0.
    uint32_t done = 0xDEAD;
    const int32_t r = api().ReadMemory(h, type | kRead, address, count, buf.data(), &done);
    if (result) *result = r;
    if (doneOut) *doneOut = done;
    if (!result) {
      EXPECT_EQ(r, 0) << std::hex << type << " at " << address;
    }
    return buf;
  }
  // Returns the code instead of checking it, since many callers expect a refusal. The type goes
  // through unchanged because a write must not carry the read flag.
  int32_t Write(HTOOL h, uint32_t type, uint32_t address, const std::vector<uint8_t>& bytes, uint32_t* doneOut = nullptr) {
    uint32_t done = 0xDEAD;
    const int32_t r = api().WriteMemory(h, type, address, static_cast<uint32_t>(bytes.size()), bytes.data(), &done);
    if (doneOut) *doneOut = done;
    return r;
  }
  // Each load under the default name overwrites the file of the one before. Tests that need a
  // programming file and a reference file side by side pass a second name.
  int32_t Load(HTOOL h, const std::string& text, uint32_t mode = 0, const std::string& name = "image.hex") {
    const std::string path = WriteTemp(name, text);
    return api().LoadFile(h, mode, path.c_str());
  }

  static std::unique_ptr<toolsim::SimControl> control_;
  std::unique_ptr<vendorapi::Api> api_;
};
std::unique_ptr<toolsim::SimControl> SimulatorTest::control_;

// ---------------------------------------------------------------------------
// Parts and sessions

struct RegionCase {
  const char* part;
  // The start is an address and the size is in bytes, and the two units differ on some parts.
  // PIC16F877A program memory has 0x4000 bytes at two per address, so its addresses run from 0 to
  // 0x1FFF.
  uint32_t type, start, size;
};

TEST_F(SimulatorTest, EachPartReportsItsMemoriesAndDeviceId) {
  const RegionCase cases[] = {
      {"PIC16F877A", kProg, 0, 0x4000},           {"PIC16F877A", kEeprom, 0, 0x100},
      {"PIC16F877A", kConfig, 0x2007, 2},         {"PIC16F877A", kDevId, 0x2006, 2},
      {"PIC18F452", kProg, 0, 0x8000},            {"PIC18F452", kEeprom, 0xF00000, 0x100},
      {"PIC18F452", kConfig, 0x300000, 0x0E},     {"PIC18F452", kDevId, 0x3FFFFE, 2},
      {"dsPIC30F4011", kProg, 0, 0x10000},        {"dsPIC30F4011", kEeprom, 0x7FFC00, 0x800},
      {"dsPIC30F4011", kConfig, 0xF80000, 0x1C},  {"dsPIC30F4011", kDevId, 0xFF0000, 4},
      {"dsPIC30F6014", kProg, 0, 0x30000},        {"dsPIC30F6014", kEeprom, 0x7FF000, 0x2000},
      {"dsPIC30F6014", kConfig, 0xF80000, 0x1C},  {"dsPIC30F6014", kDevId, 0xFF0000, 4},
  };
  for (const RegionCase& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " type " + std::to_string(c.type));
    HTOOL h = Open(c.part);
    uint32_t start = 0xDEAD, size = 0xDEAD;
    uint8_t b1 = 0, b2 = 0;
    EXPECT_EQ(api().GetMemoryParameters(h, c.type, &start, &size, &b1, &b2), 0);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(size, c.size);
    // The last output byte tells whether the memory can be written: 0 for the device ID, 1 for the
    // other types in the table.
    EXPECT_EQ(b2, c.type == kDevId ? 0 : 1);
    // Blank memories read 0xFF at both ends of the region.
    if (c.type != kDevId) {
      EXPECT_EQ(Read(h, c.type, c.start, 1), Bytes({0xFF}));
      // b1 is the number of bytes per address, so the byte offset of the last byte is divided by
      // it. For PIC16F877A program memory that gives 0 + 0x3FFF / 2 = 0x1FFF, the address that
      // holds the last two bytes.
      const uint32_t lastUnit = c.start + (c.size - 1) / b1;
      EXPECT_EQ(Read(h, c.type, lastUnit, 1).at(0), 0xFF);
    }
    // Has to happen on every pass: the next Open would be refused while this session is still
    // there.
    EXPECT_EQ(api().Uninitialize(h), 0);
  }

  const struct {
    const char* part;
    std::vector<uint8_t> id;
  } ids[] = {{"PIC16F877A", Bytes({0x23, 0x0E})},
             {"PIC18F452", Bytes({0x24, 0x04})},
             {"dsPIC30F4011", Bytes({0x01, 0x01, 0, 0})}};
  for (const auto& c : ids) {
    HTOOL h = Open(c.part);
    uint32_t start = 0, size = 0;
    // Fatal on failure because start and size drive the read that follows. It also shows that the
    // two byte outputs may be null, as long as start and size are given.
    ASSERT_EQ(api().GetMemoryParameters(h, kDevId, &start, &size, nullptr, nullptr), 0);
    EXPECT_EQ(Read(h, kDevId, start, size), c.id) << c.part;
    EXPECT_EQ(api().Uninitialize(h), 0);
  }
}

TEST_F(SimulatorTest, MemoryParametersRefuseUnknownAndFlaggedTypes) {
  HTOOL h = Open("PIC18F452");
  uint32_t start = 7, size = 9;
  EXPECT_EQ(api().GetMemoryParameters(h, 0x40, &start, &size, nullptr, nullptr), C(0x81000002));
  EXPECT_EQ(api().GetMemoryParameters(h, kProg | kRead, &start, &size, nullptr, nullptr), C(0x81000002));
  EXPECT_EQ(api().GetMemoryParameters(h, kProg, nullptr, nullptr, nullptr, nullptr), kFailed);
  // The values set at the top survive three refusals, so a refused query writes nothing to its
  // outputs.
  EXPECT_EQ(start, 7u);
  EXPECT_EQ(size, 9u);
  // No session has this handle, as the open one has h. The handle is checked even when the type
  // and the pointers are good.
  EXPECT_EQ(api().GetMemoryParameters(h + 1, kProg, &start, &size, nullptr, nullptr), kBadHandle);
}

TEST_F(SimulatorTest, InitializeRefusesUnknownPartsNullHandlesAndASecondSession) {
  HTOOL h = 0x1234;
  EXPECT_EQ(api().Initialize("PIC99X1", 0, 0, &h), kUnknownDevice);
  EXPECT_EQ(api().Initialize("pic16f877a", 0, 0, &h), kUnknownDevice);  // names are case-sensitive
  EXPECT_EQ(api().Initialize(nullptr, 0, 0, &h), kUnknownDevice);
  // Still the value from the start of the test: a refused Initialize leaves the caller's handle
  // alone rather than setting it to 0.
  EXPECT_EQ(h, 0x1234u);
  EXPECT_EQ(sim().SessionHandle(), 0u);

  // The firmware-update form passes no place for a handle: it is done and
  // opens no session. Without flag 2 a null place is an error, not a crash.
  EXPECT_EQ(api().Initialize("PIC16F877A", 2, 0, nullptr), 0);
  EXPECT_EQ(sim().SessionHandle(), 0u);
  EXPECT_EQ(api().Initialize("PIC16F877A", 0, 0, nullptr), kFailed);
  EXPECT_EQ(api().Initialize("", 2, 0, nullptr), kUnknownDevice);  // never connected: no part name
  EXPECT_EQ(sim().SessionHandle(), 0u);

  HTOOL first = Open("PIC16F877A", 4);
  EXPECT_EQ(sim().SessionFlags(), 4u);
  EXPECT_EQ(sim().SessionHandle(), first);
  HTOOL other = 0;
  EXPECT_EQ(api().Initialize("PIC18F452", 0, 0, &other), C(0x82000012));
  EXPECT_EQ(other, 0u);
  // A firmware update while a session is open is refused; the session stays.
  EXPECT_EQ(api().Initialize("PIC16F877A", 2, 0, nullptr), C(0x82000012));
  EXPECT_EQ(sim().SessionHandle(), first);
  EXPECT_EQ(api().Uninitialize(first), 0);

  // A new session has a new handle; the old one is dead.
  HTOOL second = Open("PIC16F877A");
  // Handles are not reused from one session to the next. Without that, the stale handle in the
  // calls below would reach the new session instead of being refused.
  EXPECT_NE(second, first);
  uint32_t pc = 0;
  EXPECT_EQ(api().GetPC(first, &pc), kBadHandle);
  EXPECT_EQ(api().Uninitialize(first), kBadHandle);
  EXPECT_EQ(api().GetPC(second, &pc), 0);

  const auto inits = sim().JournalOf("DBTInitialize");
  // Guards the fixed index below. Refused calls are journalled too, so the three bad part names
  // take indexes 0 to 2 and the firmware-update call is number 3.
  ASSERT_GE(inits.size(), 5u);
  EXPECT_EQ(inits[3].args[1], 2u);  // the firmware-update flags are recorded
  // The fourth argument is the address given for the handle, recorded here as 0 for the null
  // pointer.
  EXPECT_EQ(inits[3].args[3], 0u);
  EXPECT_EQ(inits[3].TextString(), "PIC16F877A");
  EXPECT_EQ(inits[3].result, 0);
}

// The memories belong to the simulated chip, not to the session. Ending a session keeps them, and
// opening one for a different part replaces the chip with a blank one, so going back to the first
// part does not bring its old contents back.
TEST_F(SimulatorTest, TargetMemoryOutlivesTheSessionOfTheSamePart) {
  HTOOL h = Open("PIC18F452");
  ASSERT_EQ(Write(h, kEeprom, 0xF00010, Bytes({0x42})), 0);
  ASSERT_EQ(api().Uninitialize(h), 0);
  h = Open("PIC18F452");
  EXPECT_EQ(Read(h, kEeprom, 0xF00010, 1), Bytes({0x42}));
  ASSERT_EQ(api().Uninitialize(h), 0);
  h = Open("PIC16F877A");  // another chip: blank
  ASSERT_EQ(api().Uninitialize(h), 0);
  h = Open("PIC18F452");
  EXPECT_EQ(Read(h, kEeprom, 0xF00010, 1), Bytes({0xFF}));
}

// ---------------------------------------------------------------------------
// Memory access

TEST_F(SimulatorTest, ReadsAndWritesFollowTheRegionsAndTheReadFlag) {
  HTOOL h = Open("PIC16F877A");
  uint32_t done = 0;
  // Program memory counts two bytes per address: address 0x10 is byte 0x20.
  ASSERT_EQ(Write(h, kProg, 0x10, Bytes({0xAA, 0xBB, 0xCC}), &done), 0);
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(sim().Peek(kProg, 0x10, 3), Bytes({0xAA, 0xBB, 0xCC}));
  // Address 0x11 is byte 0x22, the third byte of the write that began at byte 0x20, hence 0xCC.
  EXPECT_EQ(Read(h, kProg, 0x11, 1), Bytes({0xCC}));

  // The read flag belongs to reads only.
  std::vector<uint8_t> buf(2);
  done = 0xDEAD;
  EXPECT_EQ(api().ReadMemory(h, kProg, 0, 2, buf.data(), &done), kFailed);
  // The marker has become 0: a refusal inside the simulator reports that nothing was moved. A
  // forced failure differs, as it leaves the count untouched.
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(api().WriteMemory(h, kProg | kRead, 0, 2, buf.data(), &done), kFailed);
  EXPECT_EQ(api().ReadMemory(h, 0x40 | kRead, 0, 2, buf.data(), &done), C(0x81000001));

  // RAM starts at zero; the device ID cannot be written.
  EXPECT_EQ(Read(h, kRam, 0x20, 2), Bytes({0, 0}));
  EXPECT_EQ(Write(h, kDevId, 0x2006, Bytes({1, 2}), &done), kFailed);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(Read(h, kDevId, 0x2006, 2), Bytes({0x23, 0x0E}));

  // Outside a region nothing moves; past its end only what fits.
  int32_t r = 0;
  // 0x2006 lies one address below the configuration memory, which starts at 0x2007. A start
  // outside the region refuses the whole transfer, even though the memory with the device ID does
  // begin at that address.
  Read(h, kConfig, 0x2006, 2, &r, &done);
  EXPECT_EQ(r, kFailed);
  EXPECT_EQ(done, 0u);
  // The region ends at 0xFF, so 4 of the 8 bytes fit. The call still answers 0, which means a
  // caller must look at the count to notice a short transfer. The last four bytes keep the 0xA5
  // that Read put there.
  auto tail = Read(h, kEeprom, 0xFC, 8, &r, &done);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(done, 4u);
  EXPECT_EQ(tail, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xA5, 0xA5, 0xA5, 0xA5}));

  // No place for Done or no buffer: an error, no crash.
  EXPECT_EQ(api().ReadMemory(h, kProg | kRead, 0, 2, buf.data(), nullptr), kFailed);
  EXPECT_EQ(api().ReadMemory(h, kProg | kRead, 0, 2, nullptr, &done), kFailed);
  EXPECT_EQ(api().WriteMemory(h, kProg, 0, 2, nullptr, &done), kFailed);
}

TEST_F(SimulatorTest, EepromTakesOffsetsAndAbsoluteAddresses) {
  HTOOL h = Open("PIC18F452");
  ASSERT_EQ(Write(h, kEeprom, 0x05, Bytes({0x5A})), 0);
  // EEPROM of this part starts at 0xF00000, so offset 0x05 and address 0xF00005 name the same
  // byte.
  EXPECT_EQ(Read(h, kEeprom, 0xF00005, 1), Bytes({0x5A}));
  // Config memory takes absolute addresses only.
  int32_t r = 0;
  Read(h, kConfig, 0x01, 1, &r);
  EXPECT_EQ(r, kFailed);
}

// ---------------------------------------------------------------------------
// Hex files

TEST_F(SimulatorTest, HexFileLoadsIntoPic18RegionsThroughLinearRecords) {
  HTOOL h = Open("PIC18F452");
  HexTextBuilder hex;
  std::vector<uint8_t> program;
  for (int i = 0; i < 40; ++i) program.push_back(static_cast<uint8_t>(i + 1));
  // A hex record holds a 16-bit address, so the EEPROM and configuration data can be reached only
  // through records that set the upper half first.
  hex.Data(0x0100, program).Data(0xF00000, Bytes({0x11, 0x22})).Data(0x300000, Bytes({0x3A, 0x3B})).EndOfFile();
  ASSERT_EQ(Load(h, hex.Text()), 0);
  EXPECT_EQ(Read(h, kProg, 0x0100, 40), program);
  // The byte just below the data is still blank, which catches a load that is off by one.
  EXPECT_EQ(Read(h, kProg, 0x00FF, 1), Bytes({0xFF}));
  EXPECT_EQ(Read(h, kEeprom, 0xF00000, 3), Bytes({0x11, 0x22, 0xFF}));
  EXPECT_EQ(Read(h, kConfig, 0x300000, 2), Bytes({0x3A, 0x3B}));
}

// Addresses in the file are twice the addresses on the chip: 0x0020 is program address 0x10 and
// 0x400E is configuration address 0x2007. EEPROM data starts at 0x4200 with a zero after each
// byte, and the loader has to drop that padding.
TEST_F(SimulatorTest, HexFileUsesTheDoubledAndPaddedLayoutOfPic16) {
  HTOOL h = Open("PIC16F877A");
  HexTextBuilder hex;
  hex.Data(0x0000, Bytes({0x3F, 0x30, 0x8A, 0x00}))
      .Data(0x0020, Bytes({0xAA, 0xBB}))
      .Data(0x4200, Bytes({0x12, 0x00, 0x34, 0x00}))
      .Data(0x400E, Bytes({0x3A, 0x3F}))
      .EndOfFile();
  ASSERT_EQ(Load(h, hex.Text()), 0);
  EXPECT_EQ(Read(h, kProg, 0, 4), Bytes({0x3F, 0x30, 0x8A, 0x00}));
  EXPECT_EQ(Read(h, kProg, 0x10, 2), Bytes({0xAA, 0xBB}));
  // Four bytes in the file give two in EEPROM, 0x12 and 0x34. The third is blank, so the padding
  // was not stored.
  EXPECT_EQ(Read(h, kEeprom, 0, 3), Bytes({0x12, 0x34, 0xFF}));
  EXPECT_EQ(Read(h, kConfig, 0x2007, 2), Bytes({0x3A, 0x3F}));
}

// File addresses are again doubled. 0x20010 / 2 is program address 0x10008, 0xFFE010 / 2 is EEPROM
// address 0x7FF008, and 0x1F00000 / 2 is configuration address 0xF80000.
TEST_F(SimulatorTest, HexFileReachesHighDsPicAddressesThroughSegmentAndLinearRecords) {
  HTOOL h = Open("dsPIC30F6014");
  HexTextBuilder hex;
  hex.SegmentData(0x20010, Bytes({0x01, 0x02, 0x03, 0x00}))  // 02 record: base 0x20000
      .Data(0xFFE000 + 0x10, Bytes({0x77, 0x00}))            // EEPROM at (0x7FF000 | 0x7F0000) * 2
      .Data(0x1F00000, Bytes({0xC1, 0xC2, 0x00, 0x00}))      // config at 0xF80000 * 2
      .EndOfFile();
  ASSERT_EQ(Load(h, hex.Text()), 0);
  EXPECT_EQ(Read(h, kProg, 0x10008, 4), Bytes({0x01, 0x02, 0x03, 0x00}));
  EXPECT_EQ(Read(h, kEeprom, 0x7FF008, 2), Bytes({0x77, 0x00}));
  EXPECT_EQ(Read(h, kConfig, 0xF80000, 2), Bytes({0xC1, 0xC2}));
}

// Loading is no patch: bytes the file does not mention return to 0xFF, even in a memory for which
// the file has no data at all, here EEPROM. A test that needs both file contents and single
// written bytes must load first and write afterwards.
TEST_F(SimulatorTest, ProgrammingReplacesTheWholeImage) {
  HTOOL h = Open("PIC18F452");
  ASSERT_EQ(Write(h, kProg, 0x200, Bytes({0x55})), 0);
  ASSERT_EQ(Write(h, kEeprom, 0xF00001, Bytes({0x66})), 0);
  ASSERT_EQ(Write(h, kRam, 0x10, Bytes({0x77})), 0);
  ASSERT_EQ(Load(h, HexTextBuilder().Data(0, Bytes({1, 2})).EndOfFile().Text()), 0);
  EXPECT_EQ(Read(h, kProg, 0x200, 1), Bytes({0xFF}));
  EXPECT_EQ(Read(h, kEeprom, 0xF00001, 1), Bytes({0xFF}));
  EXPECT_EQ(Read(h, kRam, 0x10, 1), Bytes({0x77}));  // RAM is no part of the image
}

struct BadHexCase {
  // Names the case in failure messages; it has no part in the check itself.
  const char* what;
  std::string text;
  int32_t code;
};

TEST_F(SimulatorTest, HexParserErrorsGiveTheVendorCodesAndChangeNothing) {
  const std::string good = HexTextBuilder().Data(0x10, Bytes({1, 2, 3, 4})).Text();
  const std::string eof = HexTextBuilder().EndOfFile().Text();
  // Works on a copy, since the sound text is still needed for other rows and for the mode check
  // near the end.
  std::string badSum = good;
  char& digit = badSum[badSum.find("\r\n", badSum.find("\r\n") + 2) - 1];  // last checksum digit of the data line
  // Swapping between 0 and 1 keeps the character a valid hex digit, so the parser must complain
  // about the sum and not about the digit.
  digit = digit == '0' ? '1' : '0';
  const BadHexCase cases[] = {
      {"bad checksum", badSum + eof, C(0x8200000E)},
      {"bad digit", ":0400100001020G04E5\r\n" + eof, C(0x8200000D)},
      {"odd number of digits", ":040010000102030\r\n" + eof, C(0x8200000D)},
      {"count does not match", ":0400100001025A\r\n" + eof, C(0x8200000D)},
      {"no colon", "0400100001020304E2\r\n" + eof, C(0x8200000D)},
      {"too short", ":00\r\n" + eof, C(0x8200000D)},
      {"unknown record type", HexTextBuilder().Record(0x06, 0, {}).Text() + eof, C(0x8200000D)},
      {"short 04 record", HexTextBuilder().Record(0x04, 0, Bytes({1})).Text() + eof, C(0x8200000D)},
      {"01 record with data", good + HexTextBuilder().Record(0x01, 0, Bytes({1})).Text(), C(0x8200000D)},
      {"no end of file", good, C(0x8200000F)},
      {"empty file", "", C(0x8200000F)},
      {"outside every region", HexTextBuilder().Data(0x200000, Bytes({1})).EndOfFile().Text(), C(0x82000010)},
      {"into the device ID", HexTextBuilder().Data(0x3FFFFE, Bytes({1})).EndOfFile().Text(), C(0x82000010)},
  };
  HTOOL h = Open("PIC18F452");
  // Placed at the address where several of the bad files carry their own data. A load that stored
  // data before it met the error would put 0x01 here, and one that erased first would leave 0xFF.
  ASSERT_EQ(Write(h, kProg, 0x10, Bytes({0x99})), 0);
  for (const BadHexCase& c : cases) {
    EXPECT_EQ(Load(h, c.text), c.code) << c.what;
    // Verification mode reads the same file through the same checks, so it must give the same
    // code. It runs after the programming attempt, and the read below covers both.
    EXPECT_EQ(Load(h, c.text, kModeVerify), c.code) << c.what;
    EXPECT_EQ(Read(h, kProg, 0x10, 2), Bytes({0x99, 0xFF})) << c.what;
  }
  // A missing file and a null name give the same code, which differs from the codes for a file
  // that opens but does not parse.
  EXPECT_EQ(api().LoadFile(h, 0, TempPath("no_such_file.hex").c_str()), C(0x8200000C));
  EXPECT_EQ(api().LoadFile(h, 0, nullptr), C(0x8200000C));
  EXPECT_EQ(Load(h, good + eof, 0x10000000), kFailed);  // neither programming nor verification
  // What a sound file may hold: lower-case digits, blank lines, 03/05 records,
  // and anything after the end record.
  const std::string lenient = ":02001000abcd76\n\n" + HexTextBuilder().Record(0x05, 0, Bytes({0, 0, 1, 0})).Text() +
                              eof + "garbage\r\n";
  // The checksum of the lower-case line is right: 0x02 + 0x10 + 0xAB + 0xCD = 0x18A, and the low
  // byte 0x8A needs 0x76 to reach 0x100. That line also ends in a bare \n, so both line endings
  // are accepted.
  ASSERT_EQ(Load(h, lenient), 0);
  EXPECT_EQ(Read(h, kProg, 0x10, 2), Bytes({0xAB, 0xCD}));
}

// ---------------------------------------------------------------------------
// Programming operations

TEST_F(SimulatorTest, VerifyComparesTheTargetWithTheReferenceFile) {
  HTOOL h = Open("dsPIC30F4011");
  const std::string image =
      HexTextBuilder().Data(0, Bytes({0x40, 0x00, 0x04, 0x00})).Data(0xFFF800, Bytes({9, 8})).EndOfFile().Text();
  const std::string other = HexTextBuilder().Data(0, Bytes({0x41})).EndOfFile().Text();
  // Three answers are possible here: a failure code without a reference, 0 for a match and 1 for a
  // difference. A difference is a positive answer and not an error code.
  EXPECT_EQ(api().Verify(h, 0), kFailed);  // no reference yet
  ASSERT_EQ(Load(h, image), 0);
  ASSERT_EQ(Load(h, image, kModeVerify, "ref.hex"), 0);
  EXPECT_EQ(api().Verify(h, 0), 0);
  // Replaces the earlier reference. The target still holds 0x40 where this file has 0x41.
  ASSERT_EQ(Load(h, other, kModeVerify, "ref.hex"), 0);
  EXPECT_EQ(Read(h, kProg, 0, 1), Bytes({0x40}));  // a reference load leaves the target alone
  EXPECT_EQ(api().Verify(h, 0), 1);
  // Puts the matching reference back, so the EEPROM byte written next is the one thing that can
  // make the verification fail. EEPROM address 0x7FFC00 is 0xFFF800 in the file.
  ASSERT_EQ(Load(h, image, kModeVerify, "ref.hex"), 0);
  ASSERT_EQ(Write(h, kEeprom, 0x7FFC00, Bytes({9, 7})), 0);  // the second EEPROM byte differs
  EXPECT_EQ(api().Verify(h, 0), 1);
}

TEST_F(SimulatorTest, BlankCheckBeforeAndAfterErase) {
  HTOOL h = Open("PIC16F877A");
  EXPECT_EQ(api().BlankCheck(h, 0), 0);
  ASSERT_EQ(Write(h, kConfig, 0x2007, Bytes({0x3F})), 0);
  // One programmed configuration byte is enough: the check looks beyond program memory. The second
  // round does the same with a single EEPROM byte.
  EXPECT_EQ(api().BlankCheck(h, 0), 1);
  EXPECT_EQ(api().Erase(h, 0), 0);
  EXPECT_EQ(api().BlankCheck(h, 0), 0);
  ASSERT_EQ(Load(h, HexTextBuilder().Data(0x4200, Bytes({0x01, 0x00})).EndOfFile().Text()), 0);
  EXPECT_EQ(api().BlankCheck(h, 0), 1);
  EXPECT_EQ(api().Erase(h, 0), 0);
  EXPECT_EQ(api().BlankCheck(h, 0), 0);
  EXPECT_EQ(Read(h, kEeprom, 0, 1), Bytes({0xFF}));
  EXPECT_EQ(Read(h, kDevId, 0x2006, 2), Bytes({0x23, 0x0E}));  // erase keeps the ID
  EXPECT_EQ(api().Erase(h + 1, 0), kBadHandle);
}

// ---------------------------------------------------------------------------
// Execution and the halt callback

TEST_F(SimulatorTest, RunStopsAtABreakpointAndReportsFromTheSimulatorThread) {
  HTOOL h = OpenWithCallback("PIC18F452");
  ASSERT_EQ(api().SetBreakpoint(h, 0x0100), 0);
  ASSERT_EQ(api().Run(h, 1), 0);
  // Run returns while the core may still be on its way to the breakpoint, so the log must be
  // waited for. ASSERT stops the test before at(0) could be asked for an entry that is missing.
  ASSERT_TRUE(gLog.WaitFor(1));
  const HaltSeen seen = gLog.Seen().at(0);
  EXPECT_EQ(seen.handle, h);
  EXPECT_EQ(seen.code, kHaltBreakpoint);
  EXPECT_NE(seen.thread, GetCurrentThreadId());
  EXPECT_EQ(seen.thread, sim().CoreThreadId());
  // The log is filled while the callback is still running. Waiting until the simulator is idle
  // lets the calls below see it after that callback has returned.
  ASSERT_TRUE(sim().WaitIdle());
  uint32_t pc = 0;
  ASSERT_EQ(api().GetPC(h, &pc), 0);
  EXPECT_EQ(pc, 0x0100u);
  EXPECT_FALSE(sim().IsRunning());

  // The next run leaves the breakpoint and meets it again after a wrap.
  ASSERT_EQ(api().Run(h, 1), 0);
  ASSERT_TRUE(gLog.WaitFor(2));
  ASSERT_TRUE(sim().WaitIdle());  // the count rises once the callback has returned
  ASSERT_EQ(api().GetPC(h, &pc), 0);
  EXPECT_EQ(pc, 0x0100u);
  EXPECT_EQ(sim().CallbackCount(), 2);
}

TEST_F(SimulatorTest, HaltStopsARunningCoreAndTheCallbackFollows) {
  HTOOL h = OpenWithCallback("dsPIC30F4011");
  ASSERT_EQ(api().Run(h, 1), 0);
  EXPECT_TRUE(sim().IsRunning());
  // With no breakpoint and no run time set, the core goes on until it is halted, so this wait has
  // to time out.
  EXPECT_FALSE(sim().WaitIdle(50));
  // A running core refuses what needs it halted.
  uint32_t pc = 0;
  EXPECT_EQ(api().Run(h, 1), kRunning);
  EXPECT_EQ(api().Step(h), kRunning);
  EXPECT_EQ(api().GetPC(h, &pc), kRunning);
  EXPECT_EQ(api().Reset(h, 1), kRunning);
  EXPECT_EQ(api().Erase(h, 0), kRunning);
  int32_t r = 0;
  Read(h, kRam, 0, 1, &r);
  EXPECT_EQ(r, kRunning);
  EXPECT_EQ(api().SetBreakpoint(h, 0x200), 0);  // breakpoints may change while it runs
  EXPECT_EQ(api().ClearBreakpoint(h, 0x200), 0);

  ASSERT_EQ(api().Halt(h, 0), 0);
  // The core counts as stopped as soon as Halt returns, while the report comes later from the core
  // thread. A caller must not take the one as proof of the other.
  EXPECT_FALSE(sim().IsRunning());
  ASSERT_TRUE(gLog.WaitFor(1));
  EXPECT_EQ(gLog.Seen()[0].code, kHaltByDBTHalt);
  EXPECT_NE(gLog.Seen()[0].thread, GetCurrentThreadId());
  // A halted target: Halt answers 0 and reports nothing.
  ASSERT_TRUE(sim().WaitIdle());
  EXPECT_EQ(api().Halt(h, 0), 0);
  ASSERT_TRUE(sim().WaitIdle());
  // Checked after the second wait for idle, because until then a late report could still be on its
  // way.
  EXPECT_EQ(gLog.Seen().size(), 1u);
}

TEST_F(SimulatorTest, ARunEndsByItselfAfterTheRunTime) {
  // Must be set before Run. No breakpoint exists in this test, yet a run that ends by its time
  // limit reports the breakpoint code.
  sim().SetRunTimeMs(30);
  HTOOL h = OpenWithCallback("PIC16F877A");
  ASSERT_EQ(api().Run(h, 1), 0);
  ASSERT_TRUE(gLog.WaitFor(1));
  EXPECT_EQ(gLog.Seen()[0].code, kHaltBreakpoint);
}

TEST_F(SimulatorTest, StepSetPcAndResetMoveTheProgramCounter) {
  uint32_t pc = 0xDEAD;
  HTOOL h = Open("PIC16F877A");
  ASSERT_EQ(api().Step(h), 0);
  ASSERT_EQ(api().GetPC(h, &pc), 0);
  EXPECT_EQ(pc, 1u);
  // The last program address: 0x4000 bytes at two per address. 0x2000 is the first address past
  // the end and is refused below.
  ASSERT_EQ(api().SetPC(h, 0x1FFF), 0);
  ASSERT_EQ(api().Step(h), 0);
  ASSERT_EQ(api().GetPC(h, &pc), 0);
  EXPECT_EQ(pc, 0u);  // wraps at the end of program memory
  EXPECT_EQ(api().SetPC(h, 0x2000), kFailed);
  EXPECT_EQ(api().GetPC(h, nullptr), kFailed);
  ASSERT_EQ(api().Uninitialize(h), 0);

  h = Open("PIC18F452");
  ASSERT_EQ(api().Step(h), 0);
  ASSERT_EQ(api().Step(h), 0);
  ASSERT_EQ(api().GetPC(h, &pc), 0);
  // An instruction of this part takes two addresses, so two steps give 4, whereas one step on the
  // PIC16 gave 1. That is also why the odd address 0x101 is refused.
  EXPECT_EQ(pc, 4u);
  EXPECT_EQ(api().SetPC(h, 0x101), kFailed);  // not on an instruction
  ASSERT_EQ(api().Reset(h, 1), 0);
  ASSERT_EQ(api().GetPC(h, &pc), 0);
  EXPECT_EQ(pc, 0u);
  EXPECT_EQ(gLog.Seen().size(), 0u);  // stepping reports no halt
}

TEST_F(SimulatorTest, SynchronousModesReportOnTheCallingThreadBeforeReturning) {
  const DWORD me = GetCurrentThreadId();
  const int32_t kHaltInstruction = C(0x02000001);
  HTOOL h = OpenWithCallback("PIC18F452");

  // DBTRun runs to the breakpoint on this thread and has reported when it returns.
  sim().SetSynchronousHalts(SIM_SYNC_RUN);
  ASSERT_EQ(api().SetBreakpoint(h, 0x0200), 0);
  ASSERT_EQ(api().Run(h, 1), 0);
  // No WaitFor here: the point of the mode is that the report is already in the log when Run
  // returns.
  ASSERT_EQ(gLog.Seen().size(), 1u);
  EXPECT_EQ(gLog.Seen()[0].code, kHaltBreakpoint);
  EXPECT_EQ(gLog.Seen()[0].thread, me);
  EXPECT_FALSE(sim().IsRunning());
  EXPECT_EQ(sim().ProgramCounter(), 0x0200u);
  // Without a breakpoint it halts after one pass over program memory.
  ASSERT_EQ(api().ClearBreakpoint(h, 0x0200), 0);
  ASSERT_EQ(api().Run(h, 1), 0);
  ASSERT_EQ(gLog.Seen().size(), 2u);
  // The counter started at 0x0200, went once round program memory and came back to where it began.
  EXPECT_EQ(sim().ProgramCounter(), 0x0200u);
  // A forced code and a silent halt apply to these reports as well.
  sim().SetNextHaltCode(C(0x02000004));
  ASSERT_EQ(api().Run(h, 1), 0);
  ASSERT_EQ(gLog.Seen().size(), 3u);
  EXPECT_EQ(gLog.Seen()[2].code, C(0x02000004));
  sim().SetNextHaltNone();
  ASSERT_EQ(api().Run(h, 1), 0);
  // The count stays at 3 although the run has ended, so the silent halt stops the core and drops
  // just the report.
  EXPECT_EQ(gLog.Seen().size(), 3u);
  EXPECT_FALSE(sim().IsRunning());

  // DBTHalt of a running core reports on this thread.
  sim().SetSynchronousHalts(SIM_SYNC_HALT);
  // The modes replace one another. With the halt mode alone, Run again returns while the core is
  // running, which gives Halt something to stop.
  ASSERT_EQ(api().Run(h, 1), 0);
  EXPECT_TRUE(sim().IsRunning());
  ASSERT_EQ(api().Halt(h, 0), 0);
  ASSERT_EQ(gLog.Seen().size(), 4u);
  EXPECT_EQ(gLog.Seen()[3].code, kHaltByDBTHalt);
  EXPECT_EQ(gLog.Seen()[3].thread, me);

  // DBTStep reports its instruction halt on this thread; without the mode it reports nothing.
  sim().SetSynchronousHalts(SIM_SYNC_STEP);
  ASSERT_EQ(api().Step(h), 0);
  ASSERT_EQ(gLog.Seen().size(), 5u);
  EXPECT_EQ(gLog.Seen()[4].code, kHaltInstruction);
  EXPECT_EQ(gLog.Seen()[4].handle, h);
  EXPECT_EQ(gLog.Seen()[4].thread, me);
  sim().SetSynchronousHalts(0);
  ASSERT_EQ(api().Step(h), 0);
  ASSERT_TRUE(sim().WaitIdle());
  EXPECT_EQ(gLog.Seen().size(), 5u);

  // The journal holds each report after its entry point, with this thread's id.
  const auto journal = sim().Journal();
  std::vector<std::size_t> steps;
  for (std::size_t i = 0; i < journal.size(); ++i)
    if (journal[i].entryPoint == "DBTStep") steps.push_back(i);
  // One step was made with the synchronous mode and one without it. The checks below look at what
  // follows each of them.
  ASSERT_EQ(steps.size(), 2u);
  ASSERT_LT(steps[0] + 1, journal.size());
  const auto& report = journal[steps[0] + 1];
  EXPECT_EQ(report.entryPoint, "HaltCallback");
  EXPECT_EQ(report.threadId, me);
  EXPECT_EQ(report.args, (std::vector<uint32_t>{h, static_cast<uint32_t>(kHaltInstruction)}));
  // Also shows that the control calls made after the step, such as WaitIdle, leave no journal
  // entry.
  EXPECT_EQ(steps[1] + 1, journal.size());  // the plain step: no report after it
}

TEST_F(SimulatorTest, SynchronousReportMayEndTheSessionFromInsideTheCallback) {
  HTOOL h = OpenWithCallback("PIC16F877A");
  // Starts at 1, so a callback that did not run cannot pass for an Uninitialize that answered 0.
  std::atomic<int32_t> inner{1};
  gLog.action = [&](HTOOL handle) { inner = api().Uninitialize(handle); };
  sim().SetSynchronousHalts(SIM_SYNC_RUN);
  // The session ends while Run is still on the stack. Run has to survive that and still answer 0.
  ASSERT_EQ(api().Run(h, 1), 0);
  EXPECT_EQ(inner.load(), 0);
  EXPECT_EQ(sim().SessionHandle(), 0u);
}

TEST_F(SimulatorTest, LastCallbackCounterIsTakenBeforeEachCallback) {
  int64_t counter = 0;
  EXPECT_FALSE(sim().LastCallbackCounter(counter));
  LARGE_INTEGER before, inside{};
  gLog.action = [&](HTOOL) { QueryPerformanceCounter(&inside); };
  HTOOL h = OpenWithCallback("PIC18F452");
  ASSERT_EQ(api().SetBreakpoint(h, 0x40), 0);
  // Read before Run, as the lower bound. The action reads the upper bound inside the callback, so
  // the simulator's own reading must fall between the two.
  QueryPerformanceCounter(&before);
  ASSERT_EQ(api().Run(h, 1), 0);
  ASSERT_TRUE(gLog.WaitFor(1));
  ASSERT_TRUE(sim().WaitIdle());
  ASSERT_TRUE(sim().LastCallbackCounter(counter));
  EXPECT_GE(counter, before.QuadPart);
  // Reading the value here is sound because the callback has recorded its halt under the log's
  // mutex after setting it, and WaitFor has taken that mutex since.
  EXPECT_LE(counter, inside.QuadPart);
  sim().Reset();
  EXPECT_FALSE(sim().LastCallbackCounter(counter));
}

TEST_F(SimulatorTest, BreakpointsAreCountedAndLimited) {
  HTOOL h = Open("PIC18F452");
  sim().SetBreakpointLimit(1);
  EXPECT_EQ(api().SetBreakpoint(h, 0x40), 0);
  // The limit counts different addresses, while each address keeps its own count of how often it
  // was set. Two sets need two clears before the place is free again, which is what lets 0x80 in
  // further down.
  EXPECT_EQ(api().SetBreakpoint(h, 0x40), 0);  // the same address takes no new one
  EXPECT_EQ(api().SetBreakpoint(h, 0x80), C(0x82000020));
  EXPECT_EQ(sim().BreakpointCount(0x40), 2);
  EXPECT_EQ(api().ClearBreakpoint(h, 0x40), 0);
  EXPECT_EQ(sim().BreakpointCount(0x40), 1);
  EXPECT_EQ(api().ClearBreakpoint(h, 0x40), 0);
  EXPECT_EQ(api().ClearBreakpoint(h, 0x40), 0);  // none left: still 0
  EXPECT_EQ(sim().BreakpointCount(), 0);
  EXPECT_EQ(api().SetBreakpoint(h, 0x80), 0);
  EXPECT_EQ(api().SetBreakpoint(h + 1, 0x80), kBadHandle);
}

TEST_F(SimulatorTest, RemovedCallbackIsNotCalled) {
  HTOOL h = OpenWithCallback("PIC18F452");
  EXPECT_TRUE(sim().HasHaltCallback());
  ASSERT_EQ(api().SetOnHaltCallback(h, nullptr), 0);
  EXPECT_FALSE(sim().HasHaltCallback());
  ASSERT_EQ(api().SetBreakpoint(h, 0x20), 0);
  ASSERT_EQ(api().Run(h, 1), 0);
  // There is no report to wait for without a callback, so waiting for idle is the way to learn
  // that the run has ended.
  ASSERT_TRUE(sim().WaitIdle());
  EXPECT_FALSE(sim().IsRunning());
  EXPECT_EQ(sim().ProgramCounter(), 0x20u);
  EXPECT_TRUE(gLog.Seen().empty());
  EXPECT_EQ(sim().CallbackCount(), 0);
}

TEST_F(SimulatorTest, RemovingTheCallbackWaitsForACallInProgress) {
  std::atomic<bool> entered{false}, finished{false};
  gLog.action = [&](HTOOL) {
    entered = true;
    // Long enough for the test thread to reach the removal while this call is still in progress.
    Sleep(200);
    finished = true;
  };
  HTOOL h = OpenWithCallback("PIC18F452");
  ASSERT_EQ(api().SetBreakpoint(h, 0x20), 0);
  ASSERT_EQ(api().Run(h, 1), 0);
  // Waits at most about 5 seconds (500 times 10 ms) for the callback to start. Removing it before
  // then would not exercise the wait.
  for (int i = 0; i < 500 && !entered; ++i) Sleep(10);
  ASSERT_TRUE(entered);
  ASSERT_EQ(api().SetOnHaltCallback(h, nullptr), 0);
  // Holds as soon as the removal returns, with no further wait. A host relies on this when it
  // frees what its callback uses right after removing it.
  EXPECT_TRUE(finished);
}

TEST_F(SimulatorTest, UninitializeFromInsideTheCallbackDoesNotDeadlock) {
  HTOOL h = OpenWithCallback("PIC16F877A");
  std::atomic<int32_t> inner{1};
  // The call comes from the callback's own thread. If Uninitialize waited there for callbacks to
  // end or for the core thread to finish, it would be waiting for itself.
  gLog.action = [&](HTOOL handle) { inner = api().Uninitialize(handle); };
  ASSERT_EQ(api().SetBreakpoint(h, 0x10), 0);
  ASSERT_EQ(api().Run(h, 1), 0);
  // The action runs before the halt is recorded, so inner holds its final value once this returns.
  ASSERT_TRUE(gLog.WaitFor(1));
  EXPECT_EQ(inner.load(), 0);
  EXPECT_EQ(sim().SessionHandle(), 0u);
  EXPECT_EQ(api().Run(h, 1), kBadHandle);
  // The tool is free for a new session.
  HTOOL next = Open("PIC16F877A");
  EXPECT_EQ(api().Uninitialize(next), 0);
}

TEST_F(SimulatorTest, UninitializeStopsARunningCoreWithoutAReport) {
  HTOOL h = OpenWithCallback("PIC18F452");
  ASSERT_EQ(api().Run(h, 1), 0);
  // Has to be read while the session exists, because afterwards the control interface answers 0.
  const DWORD core = sim().CoreThreadId();
  ASSERT_NE(core, 0u);
  ASSERT_EQ(api().Uninitialize(h), 0);
  EXPECT_EQ(sim().CoreThreadId(), 0u);
  // The core loop has ended when Uninitialize returns; the thread itself
  // exits right after (its exit waits for the loader's lock, which the caller
  // may hold, so Uninitialize does not wait for it).
  HANDLE t = OpenThread(SYNCHRONIZE, FALSE, core);
  // A null handle is no failure: the thread may have exited completely before it could be opened.
  if (t) {
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    CloseHandle(t);
  }
  // Gives a stray report time to show up before the log is checked for being empty.
  Sleep(20);
  EXPECT_TRUE(gLog.Seen().empty());
}

// ---------------------------------------------------------------------------
// Journal

TEST_F(SimulatorTest, JournalKeepsArgumentsStringBytesAndThreads) {
  // A processor name with one NUL behind it and a byte that is not zero.
  const char name[] = "PIC18F452\0\x01";
  HTOOL h = 0;
  ASSERT_EQ(api().Initialize(name, 4, 0, &h), 0);

  const std::string path = WriteTemp("journal.hex", HexTextBuilder().EndOfFile().Text());
  std::vector<char> twoNuls(path.begin(), path.end());
  // The X marks where the recorded text must stop: the NULs behind the path are kept, the first
  // other byte is not. With two and then three NULs, the test shows that their number is
  // preserved.
  for (char c : {'\0', '\0', 'X'}) twoNuls.push_back(c);
  std::vector<char> threeNuls(path.begin(), path.end());
  for (char c : {'\0', '\0', '\0', 'Y'}) threeNuls.push_back(c);
  ASSERT_EQ(api().LoadFile(h, 0, twoNuls.data()), 0);
  ASSERT_EQ(api().LoadFile(h, kModeVerify, threeNuls.data()), 0);

  uint32_t otherThread = 0;
  std::thread([&] {
    otherThread = GetCurrentThreadId();
    uint32_t pc;
    // Called from another thread so that the journal has a thread id to tell apart. The join makes
    // otherThread safe to read afterwards.
    api().GetPC(h, &pc);
  }).join();

  const auto all = sim().Journal();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].entryPoint, "DBTInitialize");
  // The explicit length keeps the NUL in the expected text: nine letters and one NUL make 10
  // bytes. The 0x01 behind them is not recorded.
  EXPECT_EQ(all[0].text, std::string("PIC18F452\0", 10));
  EXPECT_EQ(all[0].args[1], 4u);
  EXPECT_EQ(all[0].outs, std::vector<uint32_t>{h});
  EXPECT_EQ(all[0].threadId, GetCurrentThreadId());

  EXPECT_EQ(all[1].entryPoint, "DBTLoadFile");
  // Pointers are journalled as 32-bit values, so the vector's address can be compared directly.
  // The vector must not be changed between the call and this check.
  EXPECT_EQ(all[1].args, (std::vector<uint32_t>{h, 0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(twoNuls.data()))}));
  EXPECT_EQ(all[1].text, path + std::string(2, '\0'));
  EXPECT_EQ(all[1].TextString(), path);
  EXPECT_EQ(all[2].args[1], kModeVerify);
  EXPECT_EQ(all[2].text, path + std::string(3, '\0'));

  EXPECT_EQ(all[3].entryPoint, "DBTGetPC");
  EXPECT_EQ(all[3].threadId, otherThread);
  EXPECT_NE(otherThread, GetCurrentThreadId());
  EXPECT_EQ(all[3].result, 0);
}

TEST_F(SimulatorTest, JournalRecordsResultsOutputsAndTheCallback) {
  HTOOL h = OpenWithCallback("PIC18F452");
  gLog.answer = 7;
  // Drops the entries made while opening the session, so the counts below cover the calls of this
  // test alone.
  sim().JournalClear();
  Read(h, kEeprom, 0xF000FE, 4);
  ASSERT_EQ(api().SetBreakpoint(h, 0x10), 0);
  ASSERT_EQ(api().Run(h, 1), 0);
  ASSERT_TRUE(gLog.WaitFor(1));
  // The callback's answer is known only after it has returned, which is later than the moment the
  // log is filled. Without this wait the entry might not have its result yet.
  ASSERT_TRUE(sim().WaitIdle());
  const auto reads = sim().JournalOf("DBTReadMemory");
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].args[1], kEeprom | kRead);
  EXPECT_EQ(reads[0].args[2], 0xF000FEu);
  EXPECT_EQ(reads[0].args[3], 4u);
  // EEPROM ends at 0xF000FF, so a read of 4 bytes from 0xF000FE moves 2. The journal holds the
  // count that went back to the caller, while args keeps the 4 that was asked for.
  EXPECT_EQ(reads[0].outs, std::vector<uint32_t>{2});
  const auto calls = sim().JournalOf("HaltCallback");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{h, static_cast<uint32_t>(kHaltBreakpoint)}));
  EXPECT_EQ(calls[0].result, 7);
  EXPECT_EQ(calls[0].threadId, gLog.Seen()[0].thread);
  const char symbol[] = {'m', 'a', 'i', 'n', '\0', 'Z', '\0'};
  EXPECT_EQ(api().GetSymbolAddress(h, symbol, nullptr), C(0x82000014));
  EXPECT_EQ(sim().JournalOf("DBTGetSymbolAddress").at(0).text, std::string("main\0", 5));
}

// ---------------------------------------------------------------------------
// Forced results

TEST_F(SimulatorTest, ForcedFailureSkipsTheCallAndForcedSuccessReplacesTheAnswer) {
  HTOOL h = Open("PIC18F452");
  EXPECT_FALSE(sim().SetNextResult("DBTNoSuchCall", 0));
  // The sign decides what a forced result does. A negative code takes the place of the call, which
  // then has no effect; with a code of 0 or more the call runs and just its answer is exchanged.
  ASSERT_TRUE(sim().SetNextResult("DBTWriteMemory", -4));
  uint32_t done = 0xDEAD;
  EXPECT_EQ(Write(h, kProg, 0, Bytes({0x12}), &done), -4);
  EXPECT_EQ(done, 0xDEADu);  // skipped: nothing written back
  EXPECT_EQ(sim().Peek(kProg, 0, 1), Bytes({0xFF}));
  EXPECT_EQ(Write(h, kProg, 0, Bytes({0x12})), 0);  // one call only
  EXPECT_EQ(sim().Peek(kProg, 0, 1), Bytes({0x12}));

  ASSERT_TRUE(sim().SetNextResult("PGMBlankCheck", 5));
  EXPECT_EQ(api().BlankCheck(h, 0), 5);
  ASSERT_TRUE(sim().SetNextResult("DBTReadMemory", 3));
  int32_t r = 0;
  EXPECT_EQ(Read(h, kProg, 0, 1, &r), Bytes({0x12}));  // ran, answered 3
  EXPECT_EQ(r, 3);

  // A queue hits later calls in order.
  ASSERT_TRUE(sim().SetNextPass("DBTClearBreakpoint"));
  ASSERT_TRUE(sim().SetNextResult("DBTClearBreakpoint", C(0x82000001)));
  EXPECT_EQ(api().ClearBreakpoint(h, 1), 0);
  EXPECT_EQ(api().ClearBreakpoint(h, 2), kFailed);
  EXPECT_EQ(api().ClearBreakpoint(h, 3), 0);

  ASSERT_TRUE(sim().SetNextResult("PGMErase", -9));
  // Without an entry point the queued results are cleared, so the failure meant for PGMErase must
  // not show in the next line.
  sim().ClearResults();
  EXPECT_EQ(api().Erase(h, 0), 0);
  ASSERT_EQ(api().Uninitialize(h), 0);

  // A forced failure of DBTInitialize opens no session.
  ASSERT_TRUE(sim().SetNextResult("DBTInitialize", C(0x82000012)));
  HTOOL none = 0;
  EXPECT_EQ(api().Initialize("PIC18F452", 0, 0, &none), C(0x82000012));
  EXPECT_EQ(none, 0u);
  EXPECT_EQ(sim().SessionHandle(), 0u);
}

TEST_F(SimulatorTest, ForcedBytesDoneAppliesToTheNextTransferOnly) {
  HTOOL h = Open("PIC16F877A");
  sim().SetNextBytesDone(3);
  uint32_t done = 0;
  int32_t r = 1;
  auto bytes = Read(h, kProg, 0, 8, &r, &done);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(done, 3u);
  // Read fills its buffer with 0xA5, so eight bytes of 0xFF prove that the whole transfer took
  // place. The forced number changes what is reported, not what is moved.
  EXPECT_EQ(bytes, std::vector<uint8_t>(8, 0xFF));  // the transfer itself is whole
  EXPECT_EQ(Write(h, kProg, 0, Bytes({1, 2}), &done), 0);
  EXPECT_EQ(done, 2u);
}

TEST_F(SimulatorTest, ForcedMemorySizeAppliesToTheNextQueryOnly) {
  HTOOL h = Open("PIC18F452");
  uint32_t start = 0, size = 0;
  uint8_t unit = 0, writable = 0;
  sim().SetNextMemorySize(0xFFFFFFF0u);
  ASSERT_EQ(api().GetMemoryParameters(h, kEeprom, &start, &size, &unit, &writable), 0);
  EXPECT_EQ(start, 0xF00000u);
  EXPECT_EQ(size, 0xFFFFFFF0u);
  // The size is the second output in the journal, and it is the forced value, so the journal
  // agrees with what the caller was told.
  EXPECT_EQ(sim().JournalOf("DBTGetMemoryParameters").back().outs.at(1), 0xFFFFFFF0u);
  ASSERT_EQ(api().GetMemoryParameters(h, kEeprom, &start, &size, &unit, &writable), 0);
  EXPECT_EQ(size, 0x100u);
}

TEST_F(SimulatorTest, ForcedDelayHoldsTheNextCallAndLetsOthersRunMeanwhile) {
  HTOOL h = Open("PIC18F452");
  EXPECT_EQ(sim().SetNextDelayMs("NoSuchEntry", 10), -1);
  ASSERT_EQ(sim().SetNextDelayMs("DBTReset", 600), 0);
  std::atomic<bool> resetDone{false};
  // Taken before the thread is started, so the time measured at the end includes the whole delay.
  const auto started = std::chrono::steady_clock::now();
  std::thread slow([&] {
    EXPECT_EQ(api().Reset(h, 1), 0);
    resetDone = true;
  });
  // While the reset waits, another call of the same session answers.
  uint32_t pc = 0xDEAD;
  EXPECT_EQ(api().GetPC(h, &pc), 0);
  // The delay cannot have run out yet unless the machine stalls for 600 ms, so GetPC has answered
  // without waiting for the reset.
  EXPECT_FALSE(resetDone.load());
  slow.join();
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(600));
  EXPECT_EQ(sim().JournalOf("DBTReset").size(), 1u);
}

TEST_F(SimulatorTest, AHeldCallWaitsUntilItIsReleased) {
  HTOOL h = Open("PIC18F452");
  EXPECT_FALSE(sim().HoldNext("NoSuchEntry"));
  EXPECT_FALSE(sim().WaitHeld(0)) << "nothing is held yet";
  toolsim::HeldCall held(sim(), "DBTReset");
  ASSERT_TRUE(held.Armed());
  std::atomic<bool> resetDone{false};
  std::thread caller([&] {
    EXPECT_EQ(api().Reset(h, 1), 0);
    resetDone = true;
  });
  // Returns once the other thread has reached the hold. Without it, the checks below could pass
  // just because the reset had not been called yet.
  ASSERT_TRUE(held.WaitHeld());
  // While the reset is held, other calls answer; the held one has not run.
  uint32_t pc = 0xDEAD;
  EXPECT_EQ(api().GetPC(h, &pc), 0);
  EXPECT_FALSE(resetDone.load());
  // A held call enters the journal after its release, so a test cannot use the journal to learn
  // that a call is being held.
  EXPECT_TRUE(sim().JournalOf("DBTReset").empty());
  held.Release();
  caller.join();
  EXPECT_TRUE(resetDone.load());
  EXPECT_EQ(sim().JournalOf("DBTReset").size(), 1u);
  // The hold was for one call: the next one runs at once.
  EXPECT_EQ(api().Reset(h, 1), 0);
}

TEST_F(SimulatorTest, ForcedHaltCodesAndSilentHalts) {
  HTOOL h = OpenWithCallback("PIC18F452");
  sim().SetNextHaltCode(C(0x02000004));
  ASSERT_EQ(api().Run(h, 1), 0);
  ASSERT_EQ(api().Halt(h, 0), 0);
  ASSERT_TRUE(gLog.WaitFor(1));
  EXPECT_EQ(gLog.Seen()[0].code, C(0x02000004));

  sim().SetNextHaltNone();
  ASSERT_EQ(api().Run(h, 1), 0);
  ASSERT_EQ(api().Halt(h, 0), 0);
  // A silent halt leaves nothing in the log to wait for, so the test waits for idle before it
  // checks the count.
  ASSERT_TRUE(sim().WaitIdle());
  EXPECT_FALSE(sim().IsRunning());
  EXPECT_EQ(gLog.Seen().size(), 1u);

  ASSERT_EQ(api().Run(h, 1), 0);  // the setting lasted one halt
  ASSERT_EQ(api().Halt(h, 0), 0);
  ASSERT_TRUE(gLog.WaitFor(2));
  EXPECT_EQ(gLog.Seen()[1].code, kHaltByDBTHalt);

  // Code 0 is a code like any other: a breakpoint halt reports it once.
  ASSERT_TRUE(sim().WaitIdle());
  ASSERT_EQ(api().SetBreakpoint(h, 0x40), 0);
  // Zero must be stored as a set value. If it were treated as meaning that nothing was forced, the
  // breakpoint code would be reported instead.
  sim().SetNextHaltCode(0);
  ASSERT_EQ(api().Run(h, 1), 0);
  ASSERT_TRUE(gLog.WaitFor(3));
  EXPECT_EQ(gLog.Seen()[2].code, 0);
  EXPECT_EQ(gLog.Seen()[2].handle, h);
  ASSERT_TRUE(sim().WaitIdle());
  EXPECT_EQ(sim().ProgramCounter(), 0x40u);
  ASSERT_EQ(api().Run(h, 1), 0);
  ASSERT_TRUE(gLog.WaitFor(4));
  EXPECT_EQ(gLog.Seen()[3].code, kHaltBreakpoint);
  ASSERT_TRUE(sim().WaitIdle());

  // A report with any handle and code, from the simulator thread.
  ASSERT_EQ(sim().FireHalt(0x1234, 0), 0);
  ASSERT_TRUE(gLog.WaitFor(5));
  EXPECT_EQ(gLog.Seen()[4].handle, 0x1234u);
  EXPECT_EQ(gLog.Seen()[4].code, 0);
  EXPECT_EQ(gLog.Seen()[4].thread, sim().CoreThreadId());
  ASSERT_EQ(api().Uninitialize(h), 0);
  EXPECT_EQ(sim().FireHalt(h, 0), kBadHandle);
}

TEST_F(SimulatorTest, ControlReachesTheTargetWithoutASession) {
  EXPECT_EQ(sim().SelectPart("NoSuchPart"), kUnknownDevice);
  ASSERT_EQ(sim().SelectPart("PIC16F877A"), 0);
  EXPECT_EQ(sim().PartName(), "PIC16F877A");
  uint32_t start = 0, size = 0;
  ASSERT_EQ(sim().Region(kEeprom, start, size), 0);
  EXPECT_EQ(size, 0x100u);
  // Answers with the number of bytes written, or a negative value on failure. Unlike WriteMemory
  // it may change the device ID.
  EXPECT_EQ(sim().Poke(kDevId, 0x2006, Bytes({0x40, 0x0E})), 2);  // tests may change the ID
  EXPECT_EQ(sim().Poke(kProg, 0x10, Bytes({0x34, 0x12})), 2);
  HTOOL h = Open("PIC16F877A");  // the same chip: what was poked is there
  EXPECT_EQ(Read(h, kDevId, 0x2006, 2), Bytes({0x40, 0x0E}));
  EXPECT_EQ(Read(h, kProg, 0x10, 2), Bytes({0x34, 0x12}));
  // The chip cannot be changed under an open session. The code is the one a second Initialize
  // gets.
  EXPECT_EQ(sim().SelectPart("PIC18F452"), C(0x82000012));
  // Program memory of this part ends at address 0x1FFF, so 0x9000 lies outside it and the answer
  // is negative instead of a byte count.
  EXPECT_LT(sim().Poke(kProg, 0x9000, Bytes({1})), 0);
}

}  // namespace
