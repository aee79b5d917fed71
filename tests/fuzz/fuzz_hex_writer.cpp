// Fuzzes the Intel HEX writer with random sequences of regions, flushes and
// formatter kinds, and reads the output back with a small reader of its own
// (written for this check, sharing nothing with the writer). The data bytes
// of the file, in file order, must be exactly the bytes the writer accepted,
// in the order it accepted them, each at its address; every record must be
// well formed. Refused regions (no part, no formatter, past 0xFFFFFFFF) must
// raise and leave nothing behind.
//
// Input: byte 0 the part's family (and whether the part is known), bytes 1-2
// its EEPROM base, then operations: an op byte, and for a region 4 address
// bytes and 2 size bytes. Region contents come from a generator seeded by the
// op, so large regions need no input bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hexoutput/HexFileWriter.h"
#include "idefiles/ChipRecord.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_hex_writer: %s\n", what);
  std::abort();
}

struct Input {
  const uint8_t* p;
  size_t left;
  bool Take(void* out, size_t n) {
    if (left < n) return false;
    std::memcpy(out, p, n);
    p += n;
    left -= n;
    return true;
  }
};

// One accepted region as the file must show it.
struct Expected {
  uint64_t Address;
  std::vector<uint8_t> Bytes;
};

// The layout rules of the IDE's HEX files, restated for the check.
bool ExpectedLayout(uint8_t Family, uint32_t EepromBase, uint8_t Kind, uint32_t Address,
                    const std::vector<uint8_t>& Bytes, Expected& Out) {
  if (Kind > 2) return false;
  Out.Bytes = Bytes;
  if (Family == 0 || Family == 1) {
    if (Kind == 0) {
      Out.Address = static_cast<uint32_t>((Address * 2u) | (EepromBase * 2u));
      Out.Bytes.clear();
      for (uint8_t b : Bytes) {
        Out.Bytes.push_back(b);
        Out.Bytes.push_back(0);
      }
    } else {
      Out.Address = static_cast<uint32_t>(Address * 2u);
    }
    return true;
  }
  if (Family == 6) {
    Out.Address = static_cast<uint32_t>(Kind == 0 ? (Address | 0x7F0000u) * 2u : Address * 2u);
    return true;
  }
  if (Family <= 8) {
    Out.Address = Address;
    return true;
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case or anything else is wrong
}

// Reads the file and checks it against the accepted regions in order.
void CheckFile(const std::string& Text, const std::vector<Expected>& Regions) {
  size_t region = 0, offset = 0;  // next expected byte
  auto skipEmpty = [&] {
    while (region < Regions.size() && offset == Regions[region].Bytes.size()) {
      ++region;
      offset = 0;
    }
  };
  skipEmpty();
  bool haveUpper = false, ended = false;
  uint32_t upper = 0;
  size_t pos = 0;
  while (pos < Text.size()) {
    if (ended) Fail("record after the end-of-file record");
    const size_t eol = Text.find("\r\n", pos);
    if (eol == std::string::npos) Fail("line without CR LF");
    const char* line = Text.data() + pos;
    const size_t lineSize = eol - pos;
    pos = eol + 2;
    if (lineSize < 11 || lineSize > 43 || line[0] != ':' || (lineSize - 1) % 2 != 0) Fail("bad record shape");
    uint8_t bytes[21];
    const size_t count = (lineSize - 1) / 2;
    for (size_t i = 0; i < count; ++i) {
      const int hi = HexDigit(line[1 + 2 * i]), lo = HexDigit(line[2 + 2 * i]);
      if (hi < 0 || lo < 0) Fail("not an upper-case hex digit");
      bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    const size_t len = bytes[0];
    if (count != len + 5) Fail("length field does not match");
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i) sum += bytes[i];
    if (sum % 256 != 0) Fail("bad checksum");
    const uint32_t low = static_cast<uint32_t>(bytes[1]) << 8 | bytes[2];
    switch (bytes[3]) {
      case 0x00: {
        if (!haveUpper) Fail("data record before any extended address record");
        if (len < 1 || len > 16) Fail("data record length outside 1..16");
        if (low + len > 0x10000) Fail("data record crosses a 64 KiB boundary");
        for (size_t i = 0; i < len; ++i) {
          if (region >= Regions.size()) Fail("more data in the file than was accepted");
          const uint64_t address = (static_cast<uint64_t>(upper) << 16) + low + i;
          if (address != Regions[region].Address + offset) Fail("byte at the wrong address");
          if (bytes[4 + i] != Regions[region].Bytes[offset]) Fail("wrong byte");
          ++offset;
          skipEmpty();
        }
        break;
      }
      case 0x01:
        if (std::string(line, lineSize) != ":00000001FF") Fail("bad end-of-file record");
        ended = true;
        break;
      case 0x04:
        if (len != 2 || low != 0) Fail("bad extended address record");
        upper = static_cast<uint32_t>(bytes[4]) << 8 | bytes[5];
        haveUpper = true;
        break;
      default:
        Fail("unexpected record type");
    }
  }
  if (!ended) Fail("no end-of-file record");
  if (region != Regions.size()) Fail("accepted bytes missing from the file");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeHexFormatProvider();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  Input in{Data, Size};
  uint8_t head = 0;
  uint16_t base = 0;
  if (!in.Take(&head, 1) || !in.Take(&base, 2)) return 0;
  const uint8_t family = head % 11;  // 9 and 10: found, but no formatter
  const bool known = (head & 0x80) == 0;
  TChipRecord rec;
  rec.SetU8(TChipRecord::kFamilyCodeOffset, family);
  rec.SetU32(TChipRecord::kEepromBaseOffset, base);

  TMemoryOutputStream out;
  THexFileWriter writer(out, "PART", [&](const std::string& Key, TChipRecord& Rec) {
    if (!known || Key != "PART") return false;
    Rec = rec;
    return true;
  });
  std::vector<Expected> accepted;
  uint64_t lastEnd = 0;
  size_t budget = 192u << 10;  // bytes of region data per input: a few 64 KiB crossings

  uint8_t op = 0;
  while (in.Take(&op, 1)) {
    if ((op & 3) == 0) {
      writer.FlushAll();
      continue;
    }
    uint32_t raw = 0;
    uint16_t size16 = 0;
    if (!in.Take(&raw, 4) || !in.Take(&size16, 2)) break;
    uint32_t address = raw;
    switch ((op >> 2) & 3) {
      case 1: address = 0xFFFFFFFFu - (raw & 0xFFFF); break;                      // near the top
      case 2: address = (raw & 0xFFFF0000u) | (0xFFFFu - (raw & 0x3F)); break;    // near a boundary
      case 3: address = static_cast<uint32_t>(lastEnd + (raw & 1)); break;        // follows on
      default: break;
    }
    size_t size = 0;
    switch ((op >> 4) & 3) {
      case 0: size = size16 & 0x3F; break;
      case 1: size = size16 & 0x3FF; break;
      case 2: size = size16; break;
      default: size = static_cast<size_t>(size16) * 4; break;
    }
    if (size > budget) size = budget;
    budget -= size;
    std::vector<uint8_t> bytes(size);
    uint32_t x = raw ^ (static_cast<uint32_t>(size16) << 16) ^ 0x9E3779B9u;
    for (uint8_t& b : bytes) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<uint8_t>(x);
    }

    const bool formatted = (op & 3) == 2;
    const uint8_t kind = static_cast<uint8_t>((op >> 6) & 3);  // 3: no such kind
    Expected expected{address, bytes};
    const char* refusal = nullptr;
    if (formatted && !known) {
      refusal = "Writting this chip to a hex file not supported";
    } else if (formatted && !ExpectedLayout(family, base, kind, address, bytes, expected)) {
      refusal = "No formater available for this hex file";
    }
    const bool outOfRange = refusal == nullptr && expected.Address + expected.Bytes.size() > 0x100000000ull;

    const size_t before = out.Text().size();
    try {
      if (formatted) {
        writer.Write(address, kind, bytes);
      } else {
        writer.WriteBytes(address, bytes);
      }
      if (refusal != nullptr || outOfRange) Fail("a region that must be refused was accepted");
    } catch (const EHexOutputError& e) {
      if (refusal != nullptr ? e.Message() != refusal : !outOfRange) Fail(e.what());
      if (out.Text().size() != before) Fail("a refused region wrote something");
      continue;
    }
    lastEnd = expected.Address + expected.Bytes.size();
    accepted.push_back(std::move(expected));
  }
  writer.EndOfFile();
  CheckFile(out.Text(), accepted);
  return 0;
}
