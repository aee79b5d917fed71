// Fixtures of the hex output tests: device records, a fake device database
// and the text of expected records, built independently of the writer.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "hexoutput/HexFormatProvider.h"
#include "idefiles/ChipRecord.h"

namespace hextest {

inline TChipRecord MakeRecord(const std::string& Name, uint8_t Family, uint32_t EepromBase = 0) {
  TChipRecord rec;
  rec.SetName(Name);
  rec.SetU8(TChipRecord::kKindOffset, 'C');
  rec.SetU8(TChipRecord::kFamilyCodeOffset, Family);
  rec.SetU32(TChipRecord::kEepromBaseOffset, EepromBase);
  return rec;
}

// A device database in memory that counts its lookups.
struct FakeDatabase {
  std::map<std::string, TChipRecord> Parts;
  std::vector<std::string> Keys;  // every key asked for, in order

  void Add(const std::string& Name, uint8_t Family, uint32_t EepromBase = 0) {
    Parts[Name] = MakeRecord(Name, Family, EepromBase);
  }
  TDeviceLookup Lookup() {
    return [this](const std::string& Key, TChipRecord& Rec) {
      Keys.push_back(Key);
      auto it = Parts.find(Key);
      if (it == Parts.end()) return false;
      Rec = it->second;
      return true;
    };
  }
};

// One Intel HEX record as text with CR LF, its checksum computed here.
inline std::string Record(uint8_t Type, uint16_t Address, const std::vector<uint8_t>& Data) {
  char field[16];
  unsigned sum = static_cast<unsigned>(Data.size()) + (Address >> 8) + (Address & 0xFF) + Type;
  std::snprintf(field, sizeof field, ":%02X%04X%02X", static_cast<unsigned>(Data.size()), Address, Type);
  std::string line = field;
  for (uint8_t b : Data) {
    std::snprintf(field, sizeof field, "%02X", b);
    line += field;
    sum += b;
  }
  std::snprintf(field, sizeof field, "%02X", (256 - sum % 256) % 256);
  return line + field + "\r\n";
}
inline std::string DataRecord(uint16_t Address, const std::vector<uint8_t>& Data) { return Record(0, Address, Data); }
inline std::string ExtendedRecord(uint16_t Upper) {
  return Record(4, 0, {static_cast<uint8_t>(Upper >> 8), static_cast<uint8_t>(Upper)});
}
inline const std::string kEndOfFile = ":00000001FF\r\n";

// Bytes First, First+1, ... (mod 256).
inline std::vector<uint8_t> Counting(size_t Count, uint8_t First = 1) {
  std::vector<uint8_t> v(Count);
  for (size_t i = 0; i < Count; ++i) v[i] = static_cast<uint8_t>(First + i);
  return v;
}

}  // namespace hextest
