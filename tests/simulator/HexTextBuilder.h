// Builds Intel HEX text for tests: records with their checksums computed,
// data placed at absolute addresses through 04 or 02 records.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace hextest {

class HexTextBuilder {
 public:
  // Any record; the checksum is computed.
  HexTextBuilder& Record(uint8_t type, uint16_t offset, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> rec = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(offset >> 8),
                                static_cast<uint8_t>(offset), type};
    rec.insert(rec.end(), data.begin(), data.end());
    uint8_t sum = 0;
    for (uint8_t b : rec) sum = static_cast<uint8_t>(sum + b);
    rec.push_back(static_cast<uint8_t>(0x100 - sum));
    std::string line = ":";
    char two[3];
    for (uint8_t b : rec) {
      std::snprintf(two, sizeof two, "%02X", b);
      line += two;
    }
    return Line(line);
  }
  HexTextBuilder& Line(const std::string& text) {
    text_ += text + "\r\n";
    return *this;
  }
  HexTextBuilder& ExtendedLinear(uint16_t upper) {
    return Record(0x04, 0, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)});
  }
  HexTextBuilder& ExtendedSegment(uint16_t segment) {
    return Record(0x02, 0, {static_cast<uint8_t>(segment >> 8), static_cast<uint8_t>(segment)});
  }
  // Data at an absolute address, in lines of up to 16 bytes, with an 04
  // record whenever the upper 16 address bits change.
  HexTextBuilder& Data(uint32_t address, const std::vector<uint8_t>& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const uint32_t a = address + static_cast<uint32_t>(i);
      if (!haveUpper_ || (a >> 16) != upper_) {
        upper_ = a >> 16;
        haveUpper_ = true;
        ExtendedLinear(static_cast<uint16_t>(upper_));
      }
      std::size_t n = std::min<std::size_t>(16, bytes.size() - i);
      n = std::min<std::size_t>(n, 0x10000 - (a & 0xFFFF));  // stay inside the 64 KB page
      Record(0x00, static_cast<uint16_t>(a), std::vector<uint8_t>(bytes.begin() + i, bytes.begin() + i + n));
      i += n;
    }
    return *this;
  }
  // Data at an absolute address below 1 MB through an 02 record.
  HexTextBuilder& SegmentData(uint32_t address, const std::vector<uint8_t>& bytes) {
    haveUpper_ = false;
    ExtendedSegment(static_cast<uint16_t>((address >> 4) & 0xF000));
    return Record(0x00, static_cast<uint16_t>(address & 0xFFFF), bytes);
  }
  HexTextBuilder& EndOfFile() { return Record(0x01, 0, {}); }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  uint32_t upper_ = 0;
  bool haveUpper_ = false;
};

}  // namespace hextest
