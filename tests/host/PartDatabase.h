// The IDE's device database for the parts of the simulated tool, as the test
// host and the export tests hand it to a deliverable: one record per part
// with its family (which picks the HEX layout of an upload), its EEPROM base
// and its word A (the device ID that stands in for one the tool cannot give).
//
// dsPIC30F6014 is left out on purpose: the simulated tool knows it, the
// database does not, so its upload is refused.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "idefiles/ChipRecord.h"
#include "platform/Files.h"
#include "tests/idefiles_pure/ChipFixtures.h"

namespace tbhost {

struct DatabasePart {
  const char* name;
  uint8_t family;
  uint32_t eepromBase;
  uint16_t wordA;
};

inline const DatabasePart kDatabaseParts[] = {
    {"PIC16F877A", 0, 0x2100, 0x0E20},
    {"PIC18F452", 2, 0, 0x0420},
    {"dsPIC30F4011", 6, 0, 0x0101},
};

inline TChipRecord PartRecord(const DatabasePart& part) {
  TChipRecord r = chipfixtures::MakeRecord(part.name, 'C', {}, part.wordA);
  r.SetFamilyCode(part.family);
  r.SetEepromBase(part.eepromBase);
  return r;
}

// The record the IDE would pass for a part; a part the database lacks gets a
// record of family 9, which no HEX layout serves.
inline TChipRecord PartRecord(const std::string& name) {
  for (const DatabasePart& p : kDatabaseParts)
    if (name == p.name) return PartRecord(p);
  return PartRecord(DatabasePart{name.c_str(), 9, 0, 0});
}

// Writes the database file ("devices5.dat" where the IDE keeps it); false
// when the file cannot be written.
inline bool WritePartDatabase(const std::string& path) {
  std::vector<TChipRecord> records;
  for (const DatabasePart& p : kDatabaseParts) records.push_back(PartRecord(p));
  const std::string bytes = chipfixtures::DatabaseBytes(records);
  return platform::WriteWholeFile(path, bytes.data(), bytes.size()) == platform::WriteResult::Ok;
}

}  // namespace tbhost
