// Reads the Intel HEX text that the simulated tool is asked to program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace toolsim {

// Vendor result codes of a file load.
constexpr int32_t kFileReadError = static_cast<int32_t>(0x8200000C);
constexpr int32_t kFileFormatError = static_cast<int32_t>(0x8200000D);
constexpr int32_t kFileChecksumError = static_cast<int32_t>(0x8200000E);
constexpr int32_t kFileUnexpectedEnd = static_cast<int32_t>(0x8200000F);

struct HexChunk {
  uint32_t address;  // absolute byte address
  std::vector<uint8_t> bytes;
};

struct HexParseResult {
  int32_t code = 0;  // 0, or one of the codes above (the first fault in line order)
  std::size_t line = 0;  // 1-based line of the fault; 0 when none or at the end
  std::vector<HexChunk> chunks;  // data records in file order
};

// Records: 00 data, 01 end of file (anything after it is ignored), 02 extended
// segment address (base = value * 16), 03 start segment and 05 start linear
// address (ignored), 04 extended linear address (base = value << 16). Blank
// lines and trailing white space are allowed; a text that ends before the
// end-of-file record gives kFileUnexpectedEnd.
HexParseResult ParseIntelHex(const std::string& text);

}  // namespace toolsim
