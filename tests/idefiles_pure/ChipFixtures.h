// Device records and database files for tests, built through the record's
// accessors rather than counted bytes.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "idefiles/ChipRecord.h"

namespace chipfixtures {

struct Variant {
  int number;  // 1 to 5
  uint8_t rule;
  uint16_t wordA;
  uint16_t wordB;
};

// A record with the given name and kind, words A/B, and variants; every other
// byte carries a pattern so that a test sees whether it came through.
inline TChipRecord MakeRecord(const std::string& name, char kind = 'C', std::initializer_list<Variant> variants = {},
                              uint16_t wordA = 0x1111, uint16_t wordB = 0x2222) {
  TChipRecord r;
  for (size_t i = 0; i < TChipRecord::kSize; ++i) r.Bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  r.SetName(name);
  r.SetKind(kind);
  r.SetWordA(wordA);
  r.SetWordB(wordB);
  for (int v = 1; v <= TChipRecord::kVariantCount; ++v) r.SetVariant(v, 0xF0, 0, 0);  // rule 240: no name
  for (const Variant& v : variants) r.SetVariant(v.number, v.rule, v.wordA, v.wordB);
  return r;
}

// A record whose length byte claims more than the 32 name characters.
inline TChipRecord WithNameLengthByte(TChipRecord r, uint8_t length) {
  r.Bytes[TChipRecord::kNameOffset] = length;
  return r;
}

// The bytes of a database file: the records in order, then `trailing` bytes
// that do not fill a record.
inline std::string DatabaseBytes(const std::vector<TChipRecord>& records, const std::string& trailing = "") {
  std::string out;
  for (const auto& r : records) out.append(reinterpret_cast<const char*>(r.Bytes.data()), TChipRecord::kSize);
  return out + trailing;
}

using ByteRanges = std::vector<std::pair<size_t, size_t>>;  // [from, to) each

// True when a and b differ only inside the ranges.
inline bool SameOutside(const TChipRecord& a, const TChipRecord& b, const ByteRanges& ranges) {
  for (size_t i = 0; i < TChipRecord::kSize; ++i) {
    bool inside = false;
    for (const auto& r : ranges) inside = inside || (i >= r.first && i < r.second);
    if (!inside && a.Bytes[i] != b.Bytes[i]) return false;
  }
  return true;
}

// The byte ranges that a variant match may change: the name, WordA, WordB.
inline ByteRanges VariantRewriteRanges() {
  return {{TChipRecord::kNameOffset, TChipRecord::kNameOffset + 1 + TChipRecord::kNameMax},
          {TChipRecord::kWordAOffset, TChipRecord::kWordAOffset + 2},
          {TChipRecord::kWordBOffset, TChipRecord::kWordBOffset + 2}};
}

}  // namespace chipfixtures
