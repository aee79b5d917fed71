// The ICD 2 device with a vendor DLL that lacks PGMErase, PGMBlankCheck and
// PGMVerify: the erase and the blank check go through the tool-API class's
// memory writes and reads of program memory, a failed read is a failed blank
// check, and verification is refused once its reference has loaded.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/device/DeviceTestSupport.h"
#include "tests/simulator/HexTextBuilder.h"
#include "tooldriver/ToolApiClasses.h"

namespace {

using namespace devicetest;

constexpr uint32_t kProg = 0x01, kEeprom = 0x08;

TEST(DeviceIcd2Replacements, EraseAndBlankCheckGoThroughProgramMemory) {
  const ToolCase& icd2 = Tools().at(0);
  ASSERT_TRUE(IsIcd2(icd2));
  const toolsim::SimControl& sim = SimFor(icd2, "no_pgm");
  ASSERT_EQ(sim.Proc("PGMErase"), nullptr);
  sim.Reset();
  DevicePtr owner = NewTestDevice(icd2);
  TgenericMpDevice& d = *owner;
  ASSERT_TRUE(d.Connect("PIC18F452"));
  const HTOOL h = sim.SessionHandle();
  uint32_t start = 0, size = 0;
  ASSERT_EQ(sim.Region(kProg, start, size), 0);

  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  const std::string file = std::string(temp) + "tbdevice_icd2_" + std::to_string(GetCurrentProcessId()) + ".hex";
  std::ofstream(file, std::ios::binary)
      << hextest::HexTextBuilder().Data(0x10, {1, 2, 3}).Data(0xF00000, {9}).EndOfFile().Text();
  ASSERT_TRUE(d.LoadFile(file, 0));

  // Not blank: read of the whole program-memory region, compared with 0xFF.
  sim.JournalClear();
  EXPECT_FALSE(d.BlankCheck());
  EXPECT_EQ(CallNames(sim), (std::vector<std::string>{"DBTGetMemoryParameters", "DBTReadMemory"}));
  EXPECT_EQ(sim.JournalOf("DBTGetMemoryParameters").at(0).args.at(1), kProg);
  auto read = sim.JournalOf("DBTReadMemory").at(0).args;
  EXPECT_EQ(read.at(0), h);
  EXPECT_EQ(read.at(1), 0x10000001u);
  EXPECT_EQ(read.at(2), start);
  EXPECT_EQ(read.at(3), size);

  // Erase: 0xFF written over program memory only.
  sim.JournalClear();
  EXPECT_TRUE(d.Erase());
  EXPECT_EQ(CallNames(sim), (std::vector<std::string>{"DBTGetMemoryParameters", "DBTWriteMemory"}));
  const auto write = sim.JournalOf("DBTWriteMemory").at(0).args;
  EXPECT_EQ(write.at(1), kProg);
  EXPECT_EQ(write.at(3), size);
  EXPECT_EQ(sim.Peek(kProg, start, size), std::vector<uint8_t>(size, 0xFF));
  EXPECT_EQ(sim.Peek(kEeprom, 0xF00000, 1), std::vector<uint8_t>{9});
  EXPECT_TRUE(d.BlankCheck());

  // A read that fails is a failed blank check with its code; a positive
  // read answer counts as blank.
  d.SetLastError(-77);
  ASSERT_TRUE(sim.SetNextResult("DBTReadMemory", -4));
  EXPECT_FALSE(d.BlankCheck());
  EXPECT_EQ(Fields::LastErrorOf(d), -4);
  ASSERT_EQ(sim.Poke(kProg, start, {0x00}), 1);
  ASSERT_TRUE(sim.SetNextResult("DBTReadMemory", 5));
  d.SetLastError(-77);
  EXPECT_TRUE(d.BlankCheck());
  EXPECT_EQ(Fields::LastErrorOf(d), -77);
  // A write that fails is the erase's code.
  ASSERT_TRUE(sim.SetNextResult("DBTWriteMemory", -6));
  EXPECT_FALSE(d.Erase());
  EXPECT_EQ(Fields::LastErrorOf(d), -6);

  // Verification: refused after the reference loaded.
  sim.JournalClear();
  EXPECT_THROW(d.VerifyFile(file), ENotSupported);
  EXPECT_EQ(CallNames(sim), (std::vector<std::string>{"DBTLoadFile"}));
  EXPECT_EQ(sim.JournalOf("DBTLoadFile").at(0).args.at(1), 0x20000000u);
  DeleteFileA(file.c_str());
}

}  // namespace
