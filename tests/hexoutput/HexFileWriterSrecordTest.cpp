// The writer checked against an independent Intel HEX reader: Debian's
// srecord. Large random regions (runs, gaps, 64 KiB crossings, the top of the
// address range) are written to a file, each region also as a binary file,
// and srec_cmp compares every address and byte of the HEX file with the
// binaries placed at their addresses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "hexoutput/HexFileWriter.h"
#include "tests/hexoutput/HexTestSupport.h"

#ifndef TB_SREC_CMP
#define TB_SREC_CMP "srec_cmp"
#endif

namespace fs = std::filesystem;

namespace {

struct Region {
  uint32_t Address;
  std::vector<uint8_t> Bytes;
  bool ThroughFormatter;  // Write (family 2, unchanged) rather than WriteBytes
  uint8_t Kind;
  bool FlushAfter;
};

// Disjoint regions in ascending order from several anchors, the last anchor
// ending exactly at the top of the address range.
std::vector<Region> MakeScenario(std::mt19937& rng) {
  auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
  std::vector<Region> regions;
  const uint64_t anchors[] = {0, pick(0x10000, 0x00FFFFFF), 0x00FFFFFF + pick(0, 0x7FFFFFFF), 0};
  const int count[] = {6, 8, 6, 5};
  uint64_t cursor = 0;
  for (int a = 0; a < 4; ++a) {
    if (anchors[a] > cursor) cursor = anchors[a];
    std::vector<Region> group;
    for (int i = 0; i < count[a]; ++i) {
      uint64_t gap = 0;
      switch (pick(0, 3)) {
        case 0: gap = 0; break;                       // follows on: one run
        case 1: gap = pick(1, 40); break;             // small gap
        case 2: gap = pick(0x100, 0x30000); break;    // large gap, new upper bits
        default: {  // ends just before a 64 KiB boundary
          const uint64_t left = 0x10000 - (cursor & 0xFFFF), back = pick(0, 20);
          gap = left > back ? left - back : left;
        }
      }
      size_t size = 0;
      switch (pick(0, 4)) {
        case 0: size = 0; break;
        case 1: size = pick(1, 40); break;
        case 2: size = pick(100, 5000); break;
        default: size = pick(0x10000, 0x40000); break;  // crosses 64 KiB boundaries
      }
      group.push_back({static_cast<uint32_t>(cursor + gap), std::vector<uint8_t>(size), pick(0, 1) == 1,
                       static_cast<uint8_t>(pick(0, 2)), pick(0, 2) == 0});
      cursor += gap + size;
    }
    if (a == 3) {
      // The last group is moved to end exactly at 0x100000000.
      uint64_t span = cursor - group.front().Address;
      uint64_t shift = 0x100000000ull - span - group.front().Address;
      for (Region& r : group) r.Address = static_cast<uint32_t>(r.Address + shift);
    }
    for (Region& r : group) regions.push_back(std::move(r));
  }
  for (Region& r : regions)
    for (uint8_t& b : r.Bytes) b = static_cast<uint8_t>(rng());
  return regions;
}

std::string Hex32(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

void WriteFile(const fs::path& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream f(Path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  ASSERT_TRUE(f.good()) << Path;
}

// srec_cmp of the HEX file against the binaries at their offsets; its exit code.
int Compare(const fs::path& Dir, const std::vector<Region>& Regions) {
  std::string cmd = std::string(TB_SREC_CMP) + " '" + (Dir / "out.hex").string() + "' -Intel '('";
  for (size_t i = 0; i < Regions.size(); ++i) {
    if (Regions[i].Bytes.empty()) continue;
    cmd += " '" + (Dir / ("r" + std::to_string(i) + ".bin")).string() + "' -Binary -offset " + Hex32(Regions[i].Address);
  }
  cmd += " ')' >'" + (Dir / "cmp.log").string() + "' 2>&1";
  return std::system(cmd.c_str());
}

class HexFileWriterSrecordTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(HexFileWriterSrecordTest, EveryAddressAndByteReadsBack) {
  FinalizeHexFormatProvider();
  InitializeHexFormatProvider();
  hextest::FakeDatabase db;
  db.Add("PIC18F452", 2);

  std::mt19937 rng(GetParam());
  std::vector<Region> regions = MakeScenario(rng);
  if (GetParam() % 3 == 0) {
    // Out of address order: every region becomes its own run.
    std::shuffle(regions.begin(), regions.end(), rng);
  }

  const fs::path dir = fs::current_path() / ("srecord_" + std::to_string(GetParam()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    std::ofstream file(dir / "out.hex", std::ios::binary);
    TStdOutputStream stream(file);
    THexFileWriter w(stream, "PIC18F452", db.Lookup());
    for (const Region& r : regions) {
      if (r.ThroughFormatter) {
        w.Write(r.Address, r.Kind, r.Bytes);
      } else {
        w.WriteBytes(r.Address, r.Bytes);
      }
      if (r.FlushAfter) w.FlushAll();
    }
    w.EndOfFile();
  }
  size_t total = 0;
  for (size_t i = 0; i < regions.size(); ++i) {
    if (!regions[i].Bytes.empty()) WriteFile(dir / ("r" + std::to_string(i) + ".bin"), regions[i].Bytes);
    total += regions[i].Bytes.size();
  }
  ASSERT_GT(total, 0x10000u);

  EXPECT_EQ(Compare(dir, regions), 0) << "see " << (dir / "cmp.log");

  // The comparison does see a wrong byte: one changed in the reference fails it.
  for (size_t i = regions.size(); i-- > 0;) {
    if (regions[i].Bytes.empty()) continue;
    std::vector<uint8_t> changed = regions[i].Bytes;
    changed[changed.size() / 2] ^= 0x01;
    WriteFile(dir / ("r" + std::to_string(i) + ".bin"), changed);
    EXPECT_NE(Compare(dir, regions), 0);
    break;
  }

  // The file ends with the end-of-file record and every line with CR LF.
  std::ifstream in(dir / "out.hex", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(text.size(), 13u);
  EXPECT_EQ(text.substr(text.size() - 13), ":00000001FF\r\n");
  size_t lines = 0, crlf = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++lines;
      if (i > 0 && text[i - 1] == '\r') ++crlf;
    }
  }
  EXPECT_EQ(lines, crlf);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Seeds, HexFileWriterSrecordTest, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

}  // namespace
