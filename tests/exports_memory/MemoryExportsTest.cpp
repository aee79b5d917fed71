// The memory access exports through the test host, against the simulated
// tool: what reaches the vendor DLL (type, address, count), what reaches the
// IDE's buffers and texts, the widths and units at the boundary, the device
// ID with its stand-in, the log lines, and the answers while not connected.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/exports_memory/ExportsFixture.h"

namespace exptest {
namespace {

constexpr uint32_t kRam = 0x02, kProg = 0x01, kEeprom = 0x08, kDevId = 0x80;
constexpr uint32_t kReadFlag = 0x10000000;
constexpr int32_t kFailed = static_cast<int32_t>(0x82000001u);
const std::string kFailedText = "The operation failed";
const std::string kNotSupportedText = "The ICD does not support this command.";

// A buffer of the IDE with a marker in every byte and room beyond what any
// call here may touch.
struct IdeBuffer {
  static constexpr uint8_t kFill = 0xA5;
  static constexpr std::size_t kRoom = 64;
  std::vector<uint8_t> bytes;
  IdeBuffer() : bytes(kRoom, kFill) {}
  // The head, then room for `moved` bytes and more.
  explicit IdeBuffer(const std::vector<uint8_t>& head, std::size_t moved = 0)
      : bytes(std::max(head.size(), moved) + kRoom, kFill) {
    std::copy(head.begin(), head.end(), bytes.begin());
  }
  uint32_t Address() const { return Slot(bytes.data()); }
  std::vector<uint8_t> Head(std::size_t n) const { return {bytes.begin(), bytes.begin() + n}; }
  bool UntouchedFrom(std::size_t offset) const {
    for (std::size_t i = offset; i < bytes.size(); ++i)
      if (bytes[i] != kFill) return false;
    return true;
  }
};

std::vector<uint8_t> Pattern(std::size_t n, uint8_t first) {
  std::vector<uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + 3 * i);
  return v;
}

// The two argument layouts of the guarded memory exports, in the IDE's order.
enum class Layout {
  AddressFirst,   // Address, Count, Buffer, ErrMsg
  ReservedFirst,  // Reserved, Address, Count, Buffer, ErrMsg
};

Slots MemorySlots(Layout layout, uint32_t address, uint32_t count, uint32_t buffer, const ErrMsgBuffer& err) {
  Slots slots;
  if (layout == Layout::ReservedFirst) slots.push_back(0xCCCC0001u);  // never read
  slots.insert(slots.end(), {address, count, buffer});
  err.AppendTo(slots);
  return slots;
}

struct TransferCase {
  const char* exportName;
  Layout layout;
  const char* part;
  bool writes;
  uint32_t memType;         // plain vendor type
  uint32_t addressSlot;     // as the IDE passes it
  uint32_t countSlot;
  uint32_t toolAddress;     // what the tool receives
  uint32_t toolBytes;
  const char* entryLine;    // nullptr: none
  const char* closingLine;  // nullptr: none
};

const TransferCase kTransfers[] = {
    // RAM and EEPROM: bytes, addresses and counts cut to their low 16 bits.
    {"DBG_READ_RAM", Layout::AddressFirst, "PIC18F452", false, kRam, 0x0020, 4, 0x20, 4, "DBG_READ_RAM",
     "DONE->DBG_READ_RAM"},
    {"DBG_READ_RAM", Layout::AddressFirst, "PIC18F452", false, kRam, 0xABCD0020, 0x00050004, 0x20, 4,
     "DBG_READ_RAM", "DONE->DBG_READ_RAM"},
    {"DBG_WRITE_RAM", Layout::AddressFirst, "PIC18F452", true, kRam, 0x7FFF0040, 0x80000006, 0x40, 6,
     "DBG_WRITE_RAM", "DONE->DBG_WRITE_RAM"},
    {"DBG_READ_EEPROM", Layout::ReservedFirst, "PIC18F452", false, kEeprom, 0x11110010, 0x22220008, 0x10, 8,
     "DBG_READ_EEPROM->DBG_READ_EEROM", "DONE->DBG_READ_EEPROM"},
    {"DBG_WRITE_EEPROM", Layout::ReservedFirst, "PIC18F452", true, kEeprom, 0xFFFF0030, 0xFFFF0005, 0x30, 5,
     "DBG_WRITE_EEPROM", "DONE->DBG_WRITE_EEPROM"},
    {"DBG_MODIFY_EEPROM", Layout::AddressFirst, "PIC18F452", true, kEeprom, 0x00010008, 0x00010003, 0x08, 3,
     nullptr, nullptr},
    // Program memory: 32-bit addresses, counts in words of two bytes.
    {"DBG_READ_ROM", Layout::ReservedFirst, "PIC18F452", false, kProg, 0x0100, 4, 0x100, 8, "DBG_READ_ROM",
     "DONE->DBG_READ_ROM"},
    {"DBG_READ_ROM", Layout::ReservedFirst, "dsPIC30F6014", false, kProg, 0x00012340, 3, 0x12340, 6,
     "DBG_READ_ROM", "DONE->DBG_READ_ROM"},
    {"DBG_WRITE_ROM", Layout::ReservedFirst, "PIC18F452", true, kProg, 0x0200, 4, 0x200, 8, "DBG_WRITE_ROM",
     "DONE->WRITE_ROM"},
    {"DBG_WRITE_ROM", Layout::ReservedFirst, "dsPIC30F6014", true, kProg, 0x00010000, 5, 0x10000, 10,
     "DBG_WRITE_ROM", "DONE->WRITE_ROM"},
    {"DBG_MODIFY_ROM", Layout::AddressFirst, "PIC18F452", true, kProg, 0x0300, 4, 0x300, 8, nullptr, nullptr},
    {"DBG_MODIFY_ROM", Layout::AddressFirst, "dsPIC30F6014", true, kProg, 0x00012340, 3, 0x12340, 6, nullptr,
     nullptr},
    // Counts above 0xFFFF words.
    {"DBG_READ_ROM", Layout::ReservedFirst, "dsPIC30F6014", false, kProg, 0, 0x00010001, 0, 0x20002, "DBG_READ_ROM",
     "DONE->DBG_READ_ROM"},
    {"DBG_WRITE_ROM", Layout::ReservedFirst, "dsPIC30F6014", true, kProg, 0, 0x00010001, 0, 0x20002,
     "DBG_WRITE_ROM", "DONE->WRITE_ROM"},
    {"DBG_MODIFY_ROM", Layout::AddressFirst, "dsPIC30F6014", true, kProg, 0x00000100, 0x00010002, 0x100, 0x20004,
     nullptr, nullptr},
};

class MemoryExportsTest : public ExportsTest {};

TEST_F(MemoryExportsTest, TransfersReachTheToolWithTheirUnitsAndWidths) {
  for (const TransferCase& c : kTransfers) {
    SCOPED_TRACE(std::string(c.exportName) + " on " + c.part + " at 0x" + std::to_string(c.toolAddress));
    UsePart(c.part);
    const std::vector<uint8_t> targetBefore = Pattern(c.toolBytes, 0x10);
    const std::vector<uint8_t> ideData = Pattern(c.toolBytes, 0x61);
    if (!c.writes) {
      ASSERT_EQ(Sim().Poke(c.memType, c.toolAddress, targetBefore), static_cast<int32_t>(c.toolBytes));
    }
    IdeBuffer buffer(c.writes ? ideData : std::vector<uint8_t>{}, c.toolBytes);
    ErrMsgBuffer err;

    const CallResult r = Call(c.exportName, MemorySlots(c.layout, c.addressSlot, c.countSlot, buffer.Address(), err));
    ASSERT_FALSE(r.raised) << r.message;
    EXPECT_EQ(r.al(), 1);
    EXPECT_TRUE(err.Written());
    EXPECT_EQ(err.Text(), "");

    const char* entry = c.writes ? "DBTWriteMemory" : "DBTReadMemory";
    const auto transfers = Sim().JournalOf(entry);
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(transfers[0].args.at(1), c.writes ? c.memType : (c.memType | kReadFlag));
    EXPECT_EQ(transfers[0].args.at(2), c.toolAddress);
    EXPECT_EQ(transfers[0].args.at(3), c.toolBytes);
    EXPECT_TRUE(Sim().JournalOf(c.writes ? "DBTReadMemory" : "DBTWriteMemory").empty());

    if (c.writes) {
      EXPECT_EQ(Sim().Peek(c.memType, c.toolAddress, c.toolBytes), ideData);
      EXPECT_EQ(buffer.Head(c.toolBytes), ideData) << "the data to write is the IDE's";
    } else {
      EXPECT_EQ(buffer.Head(c.toolBytes), targetBefore);
    }
    EXPECT_TRUE(buffer.UntouchedFrom(c.toolBytes));

    std::vector<std::string> expectedLog;
    if (c.entryLine) expectedLog.push_back(c.entryLine);
    if (c.closingLine) expectedLog.push_back(c.closingLine);
    EXPECT_EQ(Lib().TakeLog(), expectedLog);
    EXPECT_EQ(Lib().Lock(), 0);
  }
}

struct ShortWriteCase {
  const char* exportName;
  Layout layout;
  uint32_t memType;
  uint32_t countSlot;
  uint32_t toolBytes;
};

const ShortWriteCase kWrites[] = {
    {"DBG_WRITE_RAM", Layout::AddressFirst, kRam, 4, 4},
    {"DBG_WRITE_EEPROM", Layout::ReservedFirst, kEeprom, 4, 4},
    {"DBG_MODIFY_EEPROM", Layout::AddressFirst, kEeprom, 4, 4},
    {"DBG_WRITE_ROM", Layout::ReservedFirst, kProg, 4, 8},
    {"DBG_MODIFY_ROM", Layout::AddressFirst, kProg, 4, 8},
};

// Success is the count of bytes done alone: a tool that answers success but
// moved one byte less fails the write with an empty text; a failing code
// gives its text.
TEST_F(MemoryExportsTest, AWriteSucceedsOnlyWhenTheToolReportsEveryByteDone) {
  for (const ShortWriteCase& c : kWrites) {
    SCOPED_TRACE(c.exportName);
    UsePart("PIC18F452");
    IdeBuffer buffer(Pattern(c.toolBytes, 1));

    Sim().SetNextBytesDone(c.toolBytes - 1);
    ErrMsgBuffer shortErr;
    CallResult r = Call(c.exportName, MemorySlots(c.layout, 0x40, c.countSlot, buffer.Address(), shortErr));
    ASSERT_FALSE(r.raised) << r.message;
    EXPECT_EQ(r.al(), 0);
    EXPECT_TRUE(shortErr.Written());
    EXPECT_EQ(shortErr.Text(), "");
    EXPECT_EQ(Done(Sim().JournalOf("DBTWriteMemory").at(0)), c.toolBytes - 1);

    ASSERT_TRUE(Sim().SetNextResult("DBTWriteMemory", kFailed));
    ErrMsgBuffer failedErr;
    r = Call(c.exportName, MemorySlots(c.layout, 0x40, c.countSlot, buffer.Address(), failedErr));
    EXPECT_EQ(r.al(), 0);
    EXPECT_EQ(failedErr.Text(), kFailedText);

    ErrMsgBuffer wholeErr;
    r = Call(c.exportName, MemorySlots(c.layout, 0x40, c.countSlot, buffer.Address(), wholeErr));
    EXPECT_EQ(r.al(), 1);
    EXPECT_EQ(wholeErr.Text(), "");
    EXPECT_EQ(Lib().Lock(), 0);
  }
}

struct ReadFailureCase {
  const char* exportName;
  Layout layout;
};

TEST_F(MemoryExportsTest, AReadTheToolFailsAnswersFalseWithTheToolsText) {
  const ReadFailureCase cases[] = {
      {"DBG_READ_RAM", Layout::AddressFirst},
      {"DBG_READ_EEPROM", Layout::ReservedFirst},
      {"DBG_READ_ROM", Layout::ReservedFirst},
  };
  for (const ReadFailureCase& c : cases) {
    SCOPED_TRACE(c.exportName);
    UsePart("PIC16F877A");
    IdeBuffer buffer;
    ErrMsgBuffer err;
    ASSERT_TRUE(Sim().SetNextResult("DBTReadMemory", kFailed));
    const CallResult r = Call(c.exportName, MemorySlots(c.layout, 0, 2, buffer.Address(), err));
    ASSERT_FALSE(r.raised) << r.message;
    EXPECT_EQ(r.al(), 0);
    EXPECT_EQ(err.Text(), kFailedText);
    EXPECT_TRUE(buffer.UntouchedFrom(0)) << "a failed call was skipped by the tool";
  }
}

// The IDE's reply record of DBG_READ_DEVICE_ID, with a marker in every byte.
struct DeviceIdReply {
  std::array<uint8_t, 300> bytes;
  DeviceIdReply() { bytes.fill(0xCC); }
  uint32_t Address() const { return Slot(bytes.data()); }
  uint32_t DeviceId() const {
    uint32_t v;
    std::memcpy(&v, &bytes[4], 4);
    return v;
  }
  std::string Message() const { return std::string(reinterpret_cast<const char*>(&bytes[9]), bytes[8]); }
  bool UntouchedOutsideIdAndMessage() const {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const bool inId = i >= 4 && i < 8;
      const bool inMessage = i >= 8 && i < 9u + bytes[8];
      if (!inId && !inMessage && bytes[i] != 0xCC) return false;
    }
    return true;
  }
};

CallResult ReadDeviceId(tbhost::Host& dll, const DeviceIdReply& reply) {
  return dll.Call("DBG_READ_DEVICE_ID", {0xCCCC0005u, reply.Address()});
}

// An ID whose low 12 bits are all ones is no ID: the target record's word A
// stands in. PIC16F877A's record carries 0x0E20.
TEST_F(MemoryExportsTest, ReadDeviceIdGivesTheToolsIdOrTheRecordsWordA) {
  const struct {
    uint16_t fromTool;
    uint32_t expected;
  } cases[] = {{0x3FFF, 0x0E20}, {0x0FFF, 0x0E20}, {0xFFFF, 0x0E20}, {0x1234, 0x1234}, {0x0FFE, 0x0FFE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fromTool);
    UsePart("PIC16F877A");
    ASSERT_EQ(Sim().Poke(kDevId, 0x2006, {static_cast<uint8_t>(c.fromTool), static_cast<uint8_t>(c.fromTool >> 8)}),
              2);
    DeviceIdReply reply;
    const CallResult r = ReadDeviceId(Dll(), reply);
    ASSERT_FALSE(r.raised) << r.message;
    EXPECT_EQ(r.al(), 1);
    EXPECT_EQ(reply.DeviceId(), c.expected);
    EXPECT_EQ(reply.bytes[8], 0) << "the message is emptied after a success";
    EXPECT_TRUE(reply.UntouchedOutsideIdAndMessage());
    // The region's start comes from the tool; the read counts from it.
    const auto reads = Sim().JournalOf("DBTReadMemory");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].args.at(1), kDevId | kReadFlag);
    EXPECT_EQ(reads[0].args.at(2), 0x2006u);
    EXPECT_EQ(reads[0].args.at(3), 2u);
    EXPECT_EQ(Lib().TakeLog(), (std::vector<std::string>{"DBG_READ_DEVICE_ID", "DONE->READ_DEVICE_ID"}));
  }
}

TEST_F(MemoryExportsTest, ReadDeviceIdThatTheToolFailsGivesItsTextAndTheZeroedId) {
  UsePart("PIC18F452");
  ASSERT_TRUE(Sim().SetNextResult("DBTReadMemory", kFailed));
  DeviceIdReply reply;
  const CallResult r = ReadDeviceId(Dll(), reply);
  ASSERT_FALSE(r.raised) << r.message;
  EXPECT_EQ(r.al(), 0);
  EXPECT_EQ(reply.DeviceId(), 0u);
  EXPECT_EQ(reply.Message(), kFailedText);
}

// Without a target record from the IDE, the stand-in is 0.
TEST_F(MemoryExportsTest, ReadDeviceIdStandInIsZeroBeforeTheIdePassedARecord) {
  Unconnected();
  Lib().Connect();  // the settings file names PIC16F877A
  Sim().Reset();
  ASSERT_EQ(Sim().SelectPart("PIC16F877A"), 0);
  ASSERT_EQ(Sim().Poke(kDevId, 0x2006, {0xFF, 0x3F}), 2);
  DeviceIdReply reply;
  const CallResult r = ReadDeviceId(Dll(), reply);
  ASSERT_FALSE(r.raised) << r.message;
  EXPECT_EQ(r.al(), 1);
  EXPECT_EQ(reply.DeviceId(), 0u);
}

TEST_F(MemoryExportsTest, ReadStackIsNeverSupportedAndTheTextIsCutToTheCapacity) {
  const struct {
    uint32_t capacity;
    std::string text;
  } cases[] = {{255, kNotSupportedText}, {10, kNotSupportedText.substr(0, 10)}, {0x120, kNotSupportedText.substr(0, 32)},
               {0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    UsePart("PIC18F452");
    IdeBuffer buffer;
    ErrMsgBuffer err(c.capacity);
    Slots slots{buffer.Address(), 0xCCCC0050u};
    err.AppendTo(slots);
    const CallResult r = Call("DBG_READ_STACK", slots);
    ASSERT_FALSE(r.raised) << r.message;
    EXPECT_EQ(r.al(), 1);
    EXPECT_EQ(err.Text(), c.text);
    EXPECT_TRUE(err.UntouchedFrom(1 + c.text.size()));
    EXPECT_TRUE(buffer.UntouchedFrom(0));
    EXPECT_TRUE(Sim().JournalOf("DBTReadMemory").empty());
    EXPECT_EQ(Lib().TakeLog(), (std::vector<std::string>{"DBG_READ_STACK", "DONE->DBG_READ_STATCK"}));
  }
}

TEST_F(MemoryExportsTest, ValidRamMarksTheCountedBytesValidWithoutATool) {
  UsePart("PIC18F452");
  IdeBuffer buffer;
  ErrMsgBuffer err;
  Slots slots{0xCCCC0047u, 0x00010003u, buffer.Address()};  // the count's low 16 bits: 3
  err.AppendTo(slots);
  const CallResult r = Call("DBG_VALID_RAM", slots);
  ASSERT_FALSE(r.raised) << r.message;
  EXPECT_EQ(r.al(), 1);
  EXPECT_EQ(buffer.Head(3), (std::vector<uint8_t>{1, 1, 1}));
  EXPECT_TRUE(buffer.UntouchedFrom(3));
  EXPECT_FALSE(err.Written());
  EXPECT_EQ(Sim().JournalCount(), 0);
  EXPECT_EQ(Lib().TakeLog(), (std::vector<std::string>{"DBG_VALID_RAM", "DONE->DBG_VALID_RAM"}));
}

struct UnconnectedCase {
  const char* exportName;
  std::vector<std::string> log;
  bool writesText;  // DBG_MODIFY_ROM copies the last-error text all the same
};

// Not connected: False and nothing written, no tool call; the log lines as
// each export has them.
TEST_F(MemoryExportsTest, NotConnectedEveryMemoryExportAnswersFalseAndLeavesTheBuffersAlone) {
  const UnconnectedCase cases[] = {
      {"DBG_READ_RAM", {"DBG_READ_RAM", "DONE->DBG_READ_RAM"}, false},
      {"DBG_WRITE_RAM", {"DBG_WRITE_RAM", "DONE->DBG_WRITE_RAM"}, false},
      {"DBG_READ_ROM", {"DBG_READ_ROM", "DONE->DBG_READ_ROM"}, false},
      {"DBG_WRITE_ROM", {"DBG_WRITE_ROM", "DONE->WRITE_ROM"}, false},
      {"DBG_MODIFY_ROM", {}, true},
      {"DBG_READ_EEPROM", {"DBG_READ_EEPROM->DBG_READ_EEROM", "DONE->DBG_READ_EEPROM"}, false},
      {"DBG_WRITE_EEPROM", {"DBG_WRITE_EEPROM", "DONE->DBG_WRITE_EEPROM"}, false},
      {"DBG_MODIFY_EEPROM", {}, false},
      {"DBG_READ_STACK", {"DBG_READ_STACK", "DONE->DBG_READ_STATCK"}, false},
      {"DBG_VALID_RAM", {"DBG_VALID_RAM"}, false},
  };
  Unconnected();
  for (const UnconnectedCase& c : cases) {
    SCOPED_TRACE(c.exportName);
    IdeBuffer buffer(Pattern(8, 1));
    ErrMsgBuffer err;
    const std::string name = c.exportName;
    Slots slots;
    if (name == "DBG_READ_STACK") {
      slots = {buffer.Address(), 0};
      err.AppendTo(slots);
    } else if (name == "DBG_VALID_RAM") {
      slots = {0, 4, buffer.Address()};  // Reserved, Count, Buffer, ErrMsg
      err.AppendTo(slots);
    } else {
      const bool reservedFirst = name == "DBG_READ_ROM" || name == "DBG_WRITE_ROM" || name == "DBG_READ_EEPROM" ||
                                 name == "DBG_WRITE_EEPROM";
      slots = MemorySlots(reservedFirst ? Layout::ReservedFirst : Layout::AddressFirst, 0, 4, buffer.Address(), err);
    }
    const CallResult r = Call(c.exportName, slots);
    ASSERT_FALSE(r.raised) << r.message;
    EXPECT_EQ(r.al(), 0);
    EXPECT_EQ(buffer.Head(8), Pattern(8, 1));
    EXPECT_TRUE(buffer.UntouchedFrom(8));
    if (c.writesText) {
      EXPECT_TRUE(err.Written());
      EXPECT_EQ(err.Text(), "");  // the device's last result is a success
    } else {
      EXPECT_FALSE(err.Written());
    }
    EXPECT_EQ(Lib().TakeLog(), c.log);
    EXPECT_EQ(Lib().Lock(), 0);
  }
  DeviceIdReply reply;
  const CallResult r = ReadDeviceId(Dll(), reply);
  EXPECT_EQ(r.al(), 0);
  EXPECT_TRUE(reply.UntouchedOutsideIdAndMessage());
  EXPECT_EQ(reply.DeviceId(), 0xCCCCCCCCu);
  EXPECT_EQ(Lib().TakeLog(), (std::vector<std::string>{"DBG_READ_DEVICE_ID", "DONE->READ_DEVICE_ID"}));
  EXPECT_EQ(Sim().JournalCount(), 0) << "no vendor DLL call while not connected";
}

// A session that cannot be opened leaves as an exception; the busy flag is
// cleared first and the closing line is not written. The device-ID reply's
// message was emptied before.
TEST_F(MemoryExportsTest, ASessionThatCannotBeOpenedPassesOutAndFreesTheFlag) {
  UsePart("PIC18F452");
  IdeBuffer buffer;
  ErrMsgBuffer err;
  ASSERT_TRUE(Sim().SetNextResult("DBTInitialize", static_cast<int32_t>(0x82000012u)));
  CallResult r = Call("DBG_READ_RAM", MemorySlots(Layout::AddressFirst, 0, 4, buffer.Address(), err));
  ASSERT_TRUE(r.raised);
  EXPECT_EQ(r.message, std::string(kOpenFailedText) + "Connecting to the ICD puck failed");
  EXPECT_FALSE(err.Written());
  EXPECT_EQ(Lib().Lock(), 0);
  // The closing line is skipped (the vendor DLL's load may have logged its own lines).
  std::vector<std::string> log = Lib().TakeLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "DBG_READ_RAM");
  EXPECT_EQ(std::count(log.begin(), log.end(), "DONE->DBG_READ_RAM"), 0);

  // The failed open left the tool interface unconnected: the IDE connects again.
  UsePart("PIC18F452");
  ASSERT_TRUE(Sim().SetNextResult("DBTInitialize", static_cast<int32_t>(0x82000012u)));
  DeviceIdReply reply;
  r = ReadDeviceId(Dll(), reply);
  ASSERT_TRUE(r.raised);
  EXPECT_EQ(reply.bytes[8], 0);
  EXPECT_EQ(reply.DeviceId(), 0xCCCCCCCCu);
  log = Lib().TakeLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "DBG_READ_DEVICE_ID");
  EXPECT_EQ(std::count(log.begin(), log.end(), "DONE->READ_DEVICE_ID"), 0);
}

// What the IDE's message handler saw while DBG_GO2 waited.
struct WaitProbe {
  tbhost::Host* dll = nullptr;
  bool ran = false;
  int32_t lock = -1;
  CallResult readRam, deviceId, readStack, erase, stop;
  std::string readRamText, readStackText, eraseText;
  DeviceIdReply reply;
};
WaitProbe* g_probe = nullptr;

// A timer of the IDE's thread: its message is dispatched by the wait's pump.
void CALLBACK OnIdeTimer(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  WaitProbe& p = *g_probe;
  if (p.ran) return;
  p.ran = true;
  p.lock = static_cast<int32_t>(p.dll->Call("DBG_LOCK").eax);
  IdeBuffer buffer;
  ErrMsgBuffer ramErr, stackErr, eraseErr, stopErr;
  p.readRam = p.dll->Call("DBG_READ_RAM", MemorySlots(Layout::AddressFirst, 0, 4, buffer.Address(), ramErr));
  p.readRamText = ramErr.Text();
  p.deviceId = ReadDeviceId(*p.dll, p.reply);
  Slots stack{buffer.Address(), 0};
  stackErr.AppendTo(stack);
  p.readStack = p.dll->Call("DBG_READ_STACK", stack);
  p.readStackText = stackErr.Text();
  Slots erase{0};
  eraseErr.AppendTo(erase);
  p.erase = p.dll->Call("DBG_ERASE_CHIP", erase);
  p.eraseText = eraseErr.Text();
  Slots stop;
  stopErr.AppendTo(stop);
  p.stop = p.dll->Call("DBG_STOP", stop);  // ends the wait
}

// While DBG_GO2 waits for the halt with the IDE thread's messages pumped, the
// IDE's handlers run: a guarded command is refused with "DBG_GO2"; the
// unguarded device-ID read, stack read and erase run, and reach the running
// target (which refuses what needs it stopped); DBG_STOP ends the wait.
TEST_F(MemoryExportsTest, UnguardedExportsRunWhileARunWaitsForTheHalt) {
  UsePart("PIC18F452");
  Sim().SetRunTimeMs(8000);  // a pump that never dispatches still ends the test
  WaitProbe probe;
  probe.dll = &Dll();
  g_probe = &probe;
  ASSERT_NE(SetTimer(nullptr, 0, 200, &OnIdeTimer), 0u);
  uint32_t pc = 0;
  uint8_t reason = 0xFF, reserved = 0;
  ErrMsgBuffer goErr;
  Slots go{Slot(&pc), Slot(&reserved), Slot(&reason)};
  goErr.AppendTo(go);
  go.push_back(1);
  const CallResult r = Call("DBG_GO2", go);
  g_probe = nullptr;
  ASSERT_FALSE(r.raised) << r.message;
  ASSERT_TRUE(probe.ran) << "the wait dispatched no message";
  EXPECT_EQ(probe.lock, 1);
  EXPECT_EQ(probe.readRam.al(), 0);
  EXPECT_EQ(probe.readRamText, std::string(kBusyText) + "DBG_GO2");
  const std::string running = "The requested operation failed because the target is running";
  EXPECT_FALSE(probe.deviceId.raised) << probe.deviceId.message;
  EXPECT_EQ(probe.deviceId.al(), 0);
  EXPECT_EQ(probe.reply.Message(), running);
  EXPECT_EQ(probe.readStack.al(), 1);
  EXPECT_EQ(probe.readStackText, kNotSupportedText);
  EXPECT_FALSE(probe.erase.raised) << probe.erase.message;
  EXPECT_EQ(probe.erase.al(), 0);
  EXPECT_EQ(probe.eraseText, running);
  EXPECT_EQ(probe.stop.al(), 1);
  EXPECT_EQ(r.al(), 1) << goErr.Text();
  EXPECT_EQ(Lib().Lock(), 0);
  EXPECT_EQ(Sim().JournalOf("PGMErase").size(), 1u);
}

// Every export of this area is bound by its name and by its fixed ordinal.
TEST_F(MemoryExportsTest, EachExportHasItsOrdinal) {
  const struct {
    const char* name;
    uint16_t ordinal;
  } exports[] = {{"DBG_READ_DEVICE_ID", 5},       {"DBG_MODIFY_EEPROM", 22},       {"DBG_MODIFY_ROM", 23},
                 {"DBG_UPLOAD_FROM_TARGET", 34},  {"DBG_VERIFY_BLANK", 36},        {"DBG_GET_VERIFICATION_RESULTS", 38},
                 {"DBG_VERIFY_HEX_FILE", 39},     {"DBG_ERASE_CHIP", 40},          {"DBG_VALID_RAM", 47},
                 {"DBG_READ_STACK", 50},          {"DBG_WRITE_EEPROM", 51},        {"DBG_WRITE_ROM", 52},
                 {"DBG_WRITE_RAM", 53},           {"DBG_READ_EEPROM", 54},         {"DBG_READ_ROM", 55},
                 {"DBG_READ_RAM", 56},            {"DBG_DOWNLOAD_TO_TARGET1", 78}, {"DBG_DOWNLOAD_TO_TARGET", 79},
                 {"DBG_UPDATE_FIRMWARE", 83}};
  for (const auto& e : exports) {
    ASSERT_NE(Dll().Proc(e.name), nullptr) << e.name;
    EXPECT_EQ(Dll().ProcOrdinal(e.ordinal), Dll().Proc(e.name)) << e.name;
  }
}

}  // namespace
}  // namespace exptest
