// Matching a part name against a device record: the record's own name or one
// of its five name variants, each built from the name by a rule byte. Pure
// text work on the record, the same in every build.
#pragma once
#include <cstdint>
#include <string>

#include "idefiles/ChipRecord.h"
#include "support/Exception.h"

// A failure of the device database: an index text that is not a number, a
// negative record number, a read that fails. The message names the cause.
class EChipDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

namespace device_database {

// How a name variant is built from the record's name N.
enum TVariantRule : uint8_t {
  vrNone = 0,       // no name
  vrSuffixIcd = 1,  // N + "-ICD"
  vrInsertL = 2,    // "L" before the first "F" of N; "L" + N when N has no "F"
  vrSuffixA = 3,    // N + "A"
  // 4 to 255 build no name, as vrNone
};

// The name of variant V (1 to 5) of Rec; empty for a rule that builds none
// and for a V outside 1 to 5.
std::string BuildVariantName(const TChipRecord& Rec, int V);

// True when Key is Rec's name (Rec unchanged) or the name of one of its
// variants, the first that matches in the order 1 to 5: then Rec's name
// becomes that variant name (cut to 32 characters) and its WordA and WordB
// the variant's words. Exact, case-sensitive comparisons; an empty Key matches
// a variant that builds no name.
bool MatchDeviceName(const std::string& Key, TChipRecord& Rec);

// Key forms "##n" (any record) and "@#n" (device records only).
bool IsIndexKey(const std::string& Key);
// The record number of an index key: the integer written in the (at most)
// five characters after the prefix, as the standard conversion (StrToInt)
// reads it. Raises EChipDatabaseError with the conversion's text, "'<text>' is
// not a valid integer value", when that text is not an integer.
int32_t RecordIndexOfKey(const std::string& Key);

}  // namespace device_database
