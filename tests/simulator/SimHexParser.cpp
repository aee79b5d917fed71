/*
 * Turns Intel HEX text into byte chunks with absolute addresses, in one pass over the lines. Each
 * line is trimmed, decoded to raw bytes, checked for length and checksum, and then handled by
 * record type. The base set by a type 02 or 04 record stays in force for the data records after
 * it. The first fault stops the pass and drops the chunks gathered so far, so a caller gets the
 * whole file's data or none.
 */
#include "tests/simulator/SimHexParser.h"

namespace toolsim {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Decodes the hex digits after ':' into bytes; false on a bad digit or an odd count.
bool DecodeBytes(const std::string& line, std::size_t from, std::vector<uint8_t>& out) {
  std::size_t n = line.size() - from;
  // An even count also keeps line[i + 1] below inside the string.
  if (n % 2 != 0) return false;
  out.clear();
  out.reserve(n / 2);
  for (std::size_t i = from; i < line.size(); i += 2) {
    int hi = HexDigit(line[i]), lo = HexDigit(line[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

}  // namespace

HexParseResult ParseIntelHex(const std::string& text) {
  HexParseResult result;
  uint32_t base = 0;
  std::size_t pos = 0, lineNo = 0;
  std::vector<uint8_t> rec;
  auto fail = [&](int32_t code) {
    result.code = code;
    result.line = lineNo;
    result.chunks.clear();
    return result;
  };
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    while (!line.empty() && IsBlank(line.back())) line.pop_back();
    if (line.empty()) continue;
    if (line[0] != ':') return fail(kFileFormatError);
    // Five bytes are the fixed part: count, two address bytes, type and checksum. The size test
    // must come before rec[0] is read.
    if (!DecodeBytes(line, 1, rec) || rec.size() < 5 || rec.size() != 5u + rec[0]) return fail(kFileFormatError);
    // The sum includes the checksum byte and wraps at 256: for ":00000001FF" it is 0x01 + 0xFF =
    // 0x100, kept as 0.
    uint8_t sum = 0;
    for (uint8_t b : rec) sum = static_cast<uint8_t>(sum + b);
    if (sum != 0) return fail(kFileChecksumError);
    const uint8_t count = rec[0];
    const uint32_t offset = (uint32_t{rec[1]} << 8) | rec[2];
    const uint8_t type = rec[3];
    const uint8_t* data = rec.data() + 4;
    switch (type) {
      case 0x00:
        if (count > 0) result.chunks.push_back({base + offset, std::vector<uint8_t>(data, data + count)});
        break;
      case 0x01:
        if (count != 0) return fail(kFileFormatError);
        result.line = 0;
        return result;
      case 0x02:
        if (count != 2) return fail(kFileFormatError);
        base = ((uint32_t{data[0]} << 8) | data[1]) << 4;
        break;
      case 0x04:
        if (count != 2) return fail(kFileFormatError);
        // A value of 0x0030 gives base 0x300000.
        base = ((uint32_t{data[0]} << 8) | data[1]) << 16;
        break;
      case 0x03:
      case 0x05:
        if (count != 4) return fail(kFileFormatError);
        break;
      default:
        return fail(kFileFormatError);
    }
  }
  lineNo = 0;
  return fail(kFileUnexpectedEnd);
}

}  // namespace toolsim
