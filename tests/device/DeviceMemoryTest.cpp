// The debug device's memory access, programming and hex export against the
// simulated vendor DLL, in each tool's device class: the vendor types of every
// memory kind, the device-ID address adjustment, the file names' zero bytes,
// erase, blank check and verify with every kind of answer (a negative one is
// a failure), the firmware-update start, the stack read, the hex export of a
// region (writer kinds, a failed read, a region too large), and a download
// followed by an export for a family-0, a family-2 and a family-6 part. The
// exported files and the region bytes are left in roundtrip\ for the srecord
// check that CTest runs afterwards.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "hexoutput/HexFileWriter.h"
#include "hexoutput/HexFormatProvider.h"
#include "hexoutput/OutputStream.h"
#include "platform/Files.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/hexoutput/HexTestSupport.h"
#include "tests/simulator/HexTextBuilder.h"
#include "tests/simulator/SimHexParser.h"
#include "tooldriver/ToolApiClasses.h"

namespace {

using namespace devicetest;
using namespace std::string_literals;

constexpr uint32_t kProg = 0x01, kRam = 0x02, kEeprom = 0x08, kConfig = 0x20, kDevId = 0x80;

// A family of our own whose formatters move each writer kind to its own
// range, so that the file shows which kind the device handed over.
constexpr uint8_t kTaggingFamily = 15;
template <uint32_t Tag>
class TTagFormater : public THexFormaterBase {
 public:
  using THexFormaterBase::THexFormaterBase;
  static std::unique_ptr<THexFormaterBase> Create(const TDeviceInfo& Info) {
    return std::make_unique<TTagFormater>(Info);
  }
  void Convert(const TChipMemRec& Src, TChipMemRec& Dst) const override {
    Dst.Address = Src.Address + Tag;
    Dst.Data = Src.Data;
  }
};
constexpr uint32_t kEepromTag = 0x10000000, kProgramTag = 0x20000000, kConfigTag = 0x30000000;

void SetUpFormatters() {
  static bool done = false;
  if (done) return;
  done = true;
  FinalizeHexFormatProvider();
  InitializeHexFormatProvider();
  RegisterHexFormater(std::make_unique<THexFormaterInfo>(&TTagFormater<kEepromTag>::Create, 0x01, 1u << kTaggingFamily));
  RegisterHexFormater(std::make_unique<THexFormaterInfo>(&TTagFormater<kProgramTag>::Create, 0x02, 1u << kTaggingFamily));
  RegisterHexFormater(std::make_unique<THexFormaterInfo>(&TTagFormater<kConfigTag>::Create, 0x04, 1u << kTaggingFamily));
}

// Byte address -> byte of an Intel HEX text, read with the simulator's own reader.
std::map<uint32_t, uint8_t> HexBytes(const std::string& text) {
  const toolsim::HexParseResult parsed = toolsim::ParseIntelHex(text + ":00000001FF\r\n");
  EXPECT_EQ(parsed.code, 0) << "line " << parsed.line;
  std::map<uint32_t, uint8_t> bytes;
  for (const auto& chunk : parsed.chunks)
    for (size_t i = 0; i < chunk.bytes.size(); ++i) bytes[chunk.address + static_cast<uint32_t>(i)] = chunk.bytes[i];
  return bytes;
}

std::string TempFile(const std::string& name, const std::string& text) {
  char dir[MAX_PATH];
  GetTempPathA(sizeof dir, dir);
  const std::string path = std::string(dir) + "tbdevice_" + std::to_string(GetCurrentProcessId()) + "_" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DeviceMemoryTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    SetUpFormatters();
  }
  // The region of a plain vendor type of the current part.
  std::pair<uint32_t, uint32_t> Region(uint32_t type) {
    uint32_t start = 0, size = 0;
    EXPECT_EQ(sim().Region(type, start, size), 0);
    return {start, size};
  }
};

TEST_P(DeviceMemoryTest, EveryKindPassesItsVendorTypeAndReadsCarryTheReadFlag) {
  const HTOOL h = ConnectTo("PIC18F452");
  struct Case {
    TDeviceMemoryKind kind;
    uint32_t type;
    uint32_t address;
    bool writable;
  };
  const Case cases[] = {
      {dmkEeprom, 0x08, 0xF00010, true},   {dmkRam, 0x02, 0x20, true},         {dmkKind2, 0x01, 0x40, true},
      {dmkProgram, 0x01, 0x80, true},      {dmkConfig, 0x20, 0x300002, true},  {dmkDeviceId, 0x80, 0x3FFFFE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    sim().JournalClear();
    uint8_t out[2] = {0x5A, 0xA5};
    uint32_t done = 0xDEAD;
    EXPECT_EQ(device().WriteMemory(c.address, 2, out, done, c.kind), c.writable) << errorText();
    uint8_t in[2] = {0, 0};
    uint32_t readDone = 0xDEAD;
    ASSERT_TRUE(device().ReadMemory(c.address, 2, in, readDone, c.kind)) << errorText();
    EXPECT_EQ(readDone, 2u);
    if (c.writable) {
      EXPECT_EQ(done, 2u);
      EXPECT_EQ(std::vector<uint8_t>(in, in + 2), std::vector<uint8_t>(out, out + 2));
    }
    EXPECT_EQ(ArgsOf(sim(), "DBTWriteMemory"),
              (std::vector<std::vector<uint32_t>>{{h, c.type, c.address, 2, Address(out), Address(&done)}}));
    EXPECT_EQ(ArgsOf(sim(), "DBTReadMemory"),
              (std::vector<std::vector<uint32_t>>{{h, c.type | 0x10000000, c.address, 2, Address(in), Address(&readDone)}}));
  }
  // Kinds 5 and 6 pass their types too; this tool has no such memory.
  for (const auto& kt : {std::make_pair(dmkKind5, 0x40u), std::make_pair(dmkKind6, 0x20000u)}) {
    sim().JournalClear();
    uint8_t b = 0;
    uint32_t done = 0;
    EXPECT_FALSE(device().ReadMemory(0, 1, &b, done, kt.first));
    EXPECT_EQ(lastError(), C(0x81000001));
    EXPECT_EQ(sim().JournalOf("DBTReadMemory").at(0).args.at(1), kt.second | 0x10000000);
  }
  // A kind beyond the table is refused without a call.
  sim().JournalClear();
  uint8_t b = 0;
  uint32_t done = 0;
  EXPECT_FALSE(device().ReadMemory(0, 1, &b, done, static_cast<TDeviceMemoryKind>(8)));
  EXPECT_FALSE(device().WriteMemory(0, 1, &b, done, static_cast<TDeviceMemoryKind>(200)));
  EXPECT_EQ(lastError(), ToolResultNotSupported);
  EXPECT_EQ(sim().JournalCount(), 0);
  // Done is the tool's, not compared with the count.
  sim().SetNextBytesDone(1);
  uint8_t four[4];
  EXPECT_TRUE(device().ReadMemory(0, 4, four, done, dmkRam));
  EXPECT_EQ(done, 1u);
  // A refused read: its code.
  EXPECT_FALSE(device().ReadMemory(0x5000, 4, four, done, dmkRam));
  EXPECT_EQ(errorText(), "The operation failed");
}

TEST_P(DeviceMemoryTest, OnlyTheDeviceIdCountsItsAddressesFromItsRegionStart) {
  const HTOOL h = ConnectTo("PIC18F452");
  EXPECT_EQ(device().AdjustAddress(0, dmkDeviceId), 0x3FFFFEu);
  EXPECT_EQ(device().AdjustAddress(1, dmkDeviceId), 0x3FFFFFu);
  const auto query = sim().JournalOf("DBTGetMemoryParameters");
  ASSERT_EQ(query.size(), 2u);
  EXPECT_EQ(query[0].args.at(0), h);
  EXPECT_EQ(query[0].args.at(1), kDevId);
  sim().JournalClear();
  for (const TDeviceMemoryKind kind : {dmkEeprom, dmkRam, dmkProgram, dmkConfig})
    EXPECT_EQ(device().AdjustAddress(0x123, kind), 0x123u);
  EXPECT_EQ(sim().JournalCount(), 0);
  // A query that fails gives no start; it is neither tested nor stored.
  device().SetLastError(-77);
  ASSERT_TRUE(sim().SetNextResult("DBTGetMemoryParameters", -3));
  EXPECT_EQ(device().AdjustAddress(0x10, dmkDeviceId), 0x10u);
  EXPECT_EQ(lastError(), -77);
}

TEST_P(DeviceMemoryTest, TheStackReadIsNotSupported) {
  ConnectTo("PIC16F877A");
  uint8_t buffer[4] = {1, 2, 3, 4};
  EXPECT_FALSE(device().ReadStack(buffer, 4));
  EXPECT_EQ(lastError(), -1);
  EXPECT_EQ(errorText(), "The ICD does not support this command.");
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(sim().JournalCount(), 0);
}

TEST_P(DeviceMemoryTest, LoadFileAndVerifyHandTheNameWithTwoAndThreeZeroBytes) {
  const HTOOL h = ConnectTo("PIC18F452");
  const std::string file =
      TempFile("load.hex", hextest::HexTextBuilder().Data(0x0, {0x12, 0x34, 0x56, 0x78}).EndOfFile().Text());

  EXPECT_TRUE(device().LoadFile(file, 0x5A));
  EXPECT_TRUE(Fields::FileLoadedOf(device()));
  EXPECT_EQ(Fields::FileNameOf(device()), file + '\0');
  auto loads = sim().JournalOf("DBTLoadFile");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].args.at(0), h);
  EXPECT_EQ(loads[0].args.at(1), 0u);
  // Exactly two: the heap behind the name is never zero here (FilledHeap.cpp).
  EXPECT_EQ(loads[0].text, file + "\0\0"s);
  EXPECT_EQ(sim().Peek(kProg, 0, 4), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));

  // A file the tool cannot read: its code, FileLoaded False.
  EXPECT_FALSE(device().LoadFile(file + ".missing", 0));
  EXPECT_FALSE(Fields::FileLoadedOf(device()));
  EXPECT_EQ(errorText(), "An error occurred while reading the file");

  sim().JournalClear();
  if (IsIcd2(tool())) {
    // The ICD 2 refuses verification, after the reference has loaded.
    try {
      device().VerifyFile(file);
      ADD_FAILURE() << "no exception";
    } catch (const ENotSupported& e) {
      EXPECT_STREQ(e.what(), "ICD2 does not support this operation.");
    }
  } else {
    EXPECT_TRUE(device().VerifyFile(file));
  }
  loads = sim().JournalOf("DBTLoadFile");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].args.at(1), 0x20000000u);
  EXPECT_EQ(loads[0].text, file + "\0\0\0"s);
  const std::vector<std::vector<uint32_t>> verifies =
      IsIcd2(tool()) ? std::vector<std::vector<uint32_t>>() : std::vector<std::vector<uint32_t>>{{h, 0}};
  EXPECT_EQ(ArgsOf(sim(), "PGMVerify"), verifies);

  // A reference that does not load: False with its code, no verification
  // (and no refusal in the ICD 2).
  sim().JournalClear();
  EXPECT_FALSE(device().VerifyFile(file + ".missing"));
  EXPECT_EQ(lastError(), C(0x8200000C));
  EXPECT_TRUE(sim().JournalOf("PGMVerify").empty());
}

// Blank check and verification: 1 is the negative answer and leaves the last
// error alone; a negative code is a failure with its code as the last error;
// 0 and every other answer count as blank or matching.
TEST_P(DeviceMemoryTest, BlankCheckAndVerifyAnswers) {
  const HTOOL h = ConnectTo("PIC16F877A");
  struct Case {
    int32_t answer;
    bool result;
    bool storesCode;
  };
  const Case cases[] = {{0, true, false}, {1, false, false}, {-4, false, true}, {C(0x82000016), false, true},
                        {7, true, false}};
  const std::string file = TempFile("verify.hex", hextest::HexTextBuilder().Data(0, {1, 2}).EndOfFile().Text());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    device().SetLastError(-77);
    ASSERT_TRUE(sim().SetNextResult("PGMBlankCheck", c.answer));
    EXPECT_EQ(device().BlankCheck(), c.result);
    EXPECT_EQ(lastError(), c.storesCode ? c.answer : -77);
    if (IsIcd2(tool())) continue;  // the ICD 2 never verifies
    device().SetLastError(-77);
    ASSERT_TRUE(sim().SetNextResult("PGMVerify", c.answer));
    EXPECT_EQ(device().VerifyFile(file), c.result);
    // Otherwise the code of the reference's load (0) stays.
    EXPECT_EQ(lastError(), c.storesCode ? c.answer : 0);
  }
  EXPECT_EQ(ArgsOf(sim(), "PGMBlankCheck").at(0), (std::vector<uint32_t>{h, 0}));

  // The tool's own answers: blank, programmed, erased again.
  sim().ClearResults();
  EXPECT_TRUE(device().BlankCheck());
  ASSERT_TRUE(device().LoadFile(file, 0));
  EXPECT_FALSE(device().BlankCheck());
  if (!IsIcd2(tool())) {
    EXPECT_TRUE(device().VerifyFile(file));
    ASSERT_EQ(sim().Poke(kProg, 0, {0x00}), 1);
    EXPECT_FALSE(device().VerifyFile(file));
  }
  sim().JournalClear();
  EXPECT_TRUE(device().Erase());
  EXPECT_EQ(ArgsOf(sim(), "PGMErase"), (std::vector<std::vector<uint32_t>>{{h, 0}}));
  EXPECT_TRUE(device().BlankCheck());
  ASSERT_TRUE(sim().SetNextResult("PGMErase", -5));
  EXPECT_FALSE(device().Erase());
  EXPECT_EQ(lastError(), -5);
}

TEST_P(DeviceMemoryTest, AFirmwareUpdateEndsTheSessionAndStartsWithFlagTwoAndNoHandlePlace) {
  const HTOOL h = ConnectTo("DSPIC30F4011");
  EXPECT_TRUE(device().UpdateFirmware("ignored.bin"));
  EXPECT_FALSE(device().IsConnected());
  EXPECT_EQ(sim().SessionHandle(), 0u);
  const auto journal = sim().Journal();
  ASSERT_EQ(CallNames(sim()), (std::vector<std::string>{"DBTSetOnHaltCallback", "DBTUninitialize", "DBTInitialize"}));
  EXPECT_EQ(journal[0].args, (std::vector<uint32_t>{h, 0}));
  EXPECT_EQ(journal[2].TextString(), "dsPIC30F4011");
  EXPECT_EQ(journal[2].args.at(1), 2u);
  EXPECT_EQ(journal[2].args.at(2), 0u);
  EXPECT_EQ(journal[2].args.at(3), 0u);
  // Without a session: only the start; a refusal is its answer.
  sim().JournalClear();
  ASSERT_TRUE(sim().SetNextResult("DBTInitialize", C(0x82000013)));
  EXPECT_FALSE(device().UpdateFirmware(""));
  EXPECT_EQ(CallNames(sim()), (std::vector<std::string>{"DBTInitialize"}));
  EXPECT_EQ(errorText(), "Programming the ICD failed");
}

TEST_P(DeviceMemoryTest, TheHexExportWritesTheWholeRegionAtItsStartWithItsWriterKind) {
  const HTOOL h = ConnectTo("PIC18F452");
  hextest::FakeDatabase db;
  db.Add("PIC18F452", kTaggingFamily);
  struct Case {
    TDeviceMemoryKind kind;
    uint32_t type;
    uint32_t tag;  // tells the writer kind
  };
  const Case cases[] = {{dmkProgram, kProg, kProgramTag}, {dmkEeprom, kEeprom, kEepromTag}, {dmkConfig, kConfig, kConfigTag},
                        {dmkRam, kRam, kProgramTag}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const auto region = Region(c.type);
    const std::vector<uint8_t> bytes = sim().Peek(c.type, region.first, region.second);
    sim().JournalClear();
    TMemoryOutputStream stream;
    THexFileWriter writer(stream, "PIC18F452", db.Lookup());
    EXPECT_TRUE(device().ExportToHex(writer, c.kind, TChipRecord()));
    // Flushed by the export: the records are in the stream already.
    const auto got = HexBytes(stream.Text());
    ASSERT_EQ(got.size(), region.second);
    EXPECT_EQ(got.begin()->first, region.first + c.tag);
    std::vector<uint8_t> values;
    for (const auto& kv : got) values.push_back(kv.second);
    EXPECT_EQ(values, bytes);
    const auto query = sim().JournalOf("DBTGetMemoryParameters");
    ASSERT_EQ(query.size(), 1u);
    EXPECT_EQ(query[0].args.at(1), c.type);
    const auto reads = sim().JournalOf("DBTReadMemory");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].args.at(0), h);
    EXPECT_EQ(reads[0].args.at(1), c.type | 0x10000000);
    EXPECT_EQ(reads[0].args.at(2), region.first);
    EXPECT_EQ(reads[0].args.at(3), region.second);
  }
}

TEST_P(DeviceMemoryTest, AFailedReadStillWritesAZeroRegionAndAFailedQueryAnEmptyOne) {
  ConnectTo("PIC16F877A");
  hextest::FakeDatabase db;
  db.Add("PIC16F877A", kTaggingFamily);
  const auto region = Region(kEeprom);
  {
    TMemoryOutputStream stream;
    THexFileWriter writer(stream, "PIC16F877A", db.Lookup());
    ASSERT_TRUE(sim().SetNextResult("DBTReadMemory", -6));
    EXPECT_FALSE(device().ExportToHex(writer, dmkEeprom, TChipRecord()));
    EXPECT_EQ(lastError(), -6);
    const auto got = HexBytes(stream.Text());
    ASSERT_EQ(got.size(), region.second);
    EXPECT_EQ(got.begin()->first, region.first + kEepromTag);
    for (const auto& kv : got) EXPECT_EQ(kv.second, 0) << kv.first;
  }
  {
    // A failed query: 0 bytes read at 0, nothing written, and the export
    // fails with the query's code although the empty read succeeded.
    TMemoryOutputStream stream;
    THexFileWriter writer(stream, "PIC16F877A", db.Lookup());
    sim().JournalClear();
    ASSERT_TRUE(sim().SetNextResult("DBTGetMemoryParameters", -3));
    EXPECT_FALSE(device().ExportToHex(writer, dmkProgram, TChipRecord()));
    EXPECT_EQ(lastError(), -3);
    EXPECT_TRUE(HexBytes(stream.Text()).empty()) << stream.Text();
    const auto reads = sim().JournalOf("DBTReadMemory");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].args.at(2), 0u);
    EXPECT_EQ(reads[0].args.at(3), 0u);
  }
  {
    // A region too large for memory: the allocation fails before the read
    // and before anything reaches the writer, with a text that says so and
    // how much was wanted: beyond what a buffer can hold, and beyond what
    // the process can have.
    for (uint32_t size : {0xFFFFFFF0u, 0x7FFFFFF0u}) {
      SCOPED_TRACE(size);
      TMemoryOutputStream stream;
      THexFileWriter writer(stream, "PIC16F877A", db.Lookup());
      sim().JournalClear();
      sim().SetNextMemorySize(size);
      try {
        device().ExportToHex(writer, dmkProgram, TChipRecord());
        ADD_FAILURE() << "allocated";
      } catch (const EOutOfMemory& e) {
        EXPECT_EQ(e.Message(), "Out of memory for the " + std::to_string(size) + " bytes of the program memory");
      }
      EXPECT_TRUE(sim().JournalOf("DBTReadMemory").empty());
      writer.EndOfFile();
      EXPECT_EQ(stream.Text(), ":00000001FF\r\n");
    }
  }
}

// ---------------------------------------------------------------------------
// Download, then export: the exported file against the target's bytes

struct RoundTripPart {
  const char* part;
  uint8_t family;
  uint32_t eepromBase;  // of the device record
  // Where each region's bytes lie in the file, and how many file bytes each
  // region byte takes (2: a pad byte follows).
  uint32_t progHex, eepromHex, eepromStride, configHex;
};
const RoundTripPart kRoundTripParts[] = {
    {"PIC16F877A", 0, 0x2100, 0, 0x4200, 2, 0x2007 * 2},
    {"PIC18F452", 2, 0xF00000, 0, 0xF00000, 1, 0x300000},
    {"dsPIC30F4011", 6, 0x7FFC00, 0, (0x7FFC00 | 0x7F0000) * 2, 1, 0xF80000 * 2},
};

struct RoundTripCase {
  ToolCase tool;
  RoundTripPart part;
};
const ToolCase& ToolOf(const RoundTripCase& c) { return c.tool; }
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.tool.name << "_" << c.part.part; }

std::vector<uint8_t> Random(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

void WriteBinary(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

class DeviceRoundTripTest : public DeviceFixture<RoundTripCase> {};

TEST_P(DeviceRoundTripTest, ADownloadedFileComesBackInTheExportedHexFile) {
  const RoundTripPart& p = GetParam().part;
  ConnectTo(p.part);
  SetUpFormatters();
  std::mt19937 rng(std::hash<std::string>()(std::string(tool().name) + p.part));

  // The file to program: the first part of program memory, all of EEPROM and
  // configuration memory, in the part's file layout.
  uint32_t progStart = 0, progSize = 0, eeStart = 0, eeSize = 0, cfgStart = 0, cfgSize = 0;
  ASSERT_EQ(sim().Region(kProg, progStart, progSize), 0);
  ASSERT_EQ(sim().Region(kEeprom, eeStart, eeSize), 0);
  ASSERT_EQ(sim().Region(kConfig, cfgStart, cfgSize), 0);
  const std::vector<uint8_t> prog = Random(rng, 0x1234);
  const std::vector<uint8_t> eeprom = Random(rng, eeSize);
  const std::vector<uint8_t> config = Random(rng, cfgSize);
  std::vector<uint8_t> eepromInFile;
  for (uint8_t b : eeprom) {
    eepromInFile.push_back(b);
    if (p.eepromStride == 2) eepromInFile.push_back(0x00);
  }
  hextest::HexTextBuilder hex;
  hex.Data(p.progHex, prog).Data(p.configHex, config).Data(p.eepromHex, eepromInFile).EndOfFile();
  const std::string input = TempFile(std::string(tool().name) + p.part + ".hex", hex.Text());
  ASSERT_TRUE(device().LoadFile(input, 0)) << errorText();

  // The target holds the file's bytes and blank program memory after them.
  std::vector<uint8_t> progExpected(progSize, 0xFF);
  std::copy(prog.begin(), prog.end(), progExpected.begin());
  const std::vector<uint8_t> progNow = sim().Peek(kProg, progStart, progSize);
  const std::vector<uint8_t> eeNow = sim().Peek(kEeprom, eeStart, eeSize);
  const std::vector<uint8_t> cfgNow = sim().Peek(kConfig, cfgStart, cfgSize);
  ASSERT_EQ(progNow, progExpected);
  ASSERT_EQ(eeNow, eeprom);
  ASSERT_EQ(cfgNow, config);

  // Export in the upload's order into one file.
  const std::string dir = "roundtrip\\" + std::string(tool().name) + "_" + p.part + "\\";
  ASSERT_TRUE(platform::ForceDirectories(dir));
  for (const char* stale : {"out.hex", "prog.bin", "eeprom.bin", "config.bin", "compare.txt"})
    platform::DeleteFileAt(dir + stale);
  hextest::FakeDatabase db;
  db.Add(p.part, p.family, p.eepromBase);
  {
    std::ofstream file(dir + "out.hex", std::ios::binary);
    TStdOutputStream stream(file);
    THexFileWriter writer(stream, p.part, db.Lookup());
    EXPECT_TRUE(device().ExportToHex(writer, dmkProgram, TChipRecord()));
    EXPECT_TRUE(device().ExportToHex(writer, dmkEeprom, TChipRecord()));
    EXPECT_TRUE(device().ExportToHex(writer, dmkConfig, TChipRecord()));
    writer.EndOfFile();
  }

  // Every byte of the file where the layout puts the target's bytes, and no
  // other byte (read here with the simulator's reader).
  std::vector<uint8_t> eeLaid;
  for (uint8_t b : eeNow) {
    eeLaid.push_back(b);
    if (p.eepromStride == 2) eeLaid.push_back(0x00);
  }
  std::map<uint32_t, uint8_t> expected;
  auto place = [&](uint32_t at, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) expected[at + static_cast<uint32_t>(i)] = bytes[i];
  };
  place(p.progHex, progNow);
  place(p.eepromHex, eeLaid);
  place(p.configHex, cfgNow);
  const std::string text = ReadFile(dir + "out.hex");
  ASSERT_GE(text.size(), 13u);
  EXPECT_EQ(text.substr(text.size() - 13), ":00000001FF\r\n");
  EXPECT_TRUE(HexBytes(text.substr(0, text.size() - 13)) == expected);

  // The same for srecord: the region bytes as binaries, with their offsets.
  WriteBinary(dir + "prog.bin", progNow);
  WriteBinary(dir + "eeprom.bin", eeLaid);
  WriteBinary(dir + "config.bin", cfgNow);
  char list[256];
  std::snprintf(list, sizeof list, "prog.bin 0x%08X\neeprom.bin 0x%08X\nconfig.bin 0x%08X\n", p.progHex, p.eepromHex,
                p.configHex);
  std::ofstream(dir + "compare.txt", std::ios::binary) << list;

  // The tool finds the target matching the file it programmed.
  if (!IsIcd2(tool())) {
    EXPECT_TRUE(device().VerifyFile(input));
  }
}

std::vector<RoundTripCase> RoundTripCases() {
  std::vector<RoundTripCase> all;
  for (const ToolCase& t : Tools())
    for (const RoundTripPart& p : kRoundTripParts) all.push_back({t, p});
  return all;
}

INSTANTIATE_TEST_SUITE_P(Tools, DeviceMemoryTest, ::testing::ValuesIn(Tools()), ToolCaseName);
INSTANTIATE_TEST_SUITE_P(Parts, DeviceRoundTripTest, ::testing::ValuesIn(RoundTripCases()),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                           return std::string(info.param.tool.name) + "_" + info.param.part.part;
                         });

}  // namespace
