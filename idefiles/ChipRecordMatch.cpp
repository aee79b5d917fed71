#include "idefiles/ChipRecordMatch.h"

namespace device_database {

std::string BuildVariantName(const TChipRecord& Rec, int V) {
  if (V < 1 || V > TChipRecord::kVariantCount) return std::string();
  const std::string name = Rec.Name();  // at most 32 characters
  switch (Rec.VariantRule(V)) {
    case vrSuffixIcd:
      return name + "-ICD";
    case vrInsertL: {
      size_t f = name.find('F');
      return f == std::string::npos ? "L" + name : name.substr(0, f) + "L" + name.substr(f);
    }
    case vrSuffixA:
      return name + "A";
    default:
      return std::string();
  }
}

namespace {
// The length of the name that the rule builds from a name of NameLength
// characters, known without building it: a name search tries every record,
// and most keys differ from most names in length already.
size_t VariantNameLength(uint8_t Rule, size_t NameLength) {
  switch (Rule) {
    case vrSuffixIcd:
      return NameLength + 4;
    case vrInsertL:
    case vrSuffixA:
      return NameLength + 1;
    default:
      return 0;
  }
}
}  // namespace

bool MatchDeviceName(const std::string& Key, TChipRecord& Rec) {
  size_t nameLength = Rec.Bytes[TChipRecord::kNameOffset];
  if (nameLength > TChipRecord::kNameMax) nameLength = TChipRecord::kNameMax;
  if (Key.size() == nameLength &&
      Key.compare(0, nameLength, reinterpret_cast<const char*>(&Rec.Bytes[TChipRecord::kNameOffset + 1]),
                  nameLength) == 0)
    return true;
  for (int v = 1; v <= TChipRecord::kVariantCount; ++v) {
    if (Key.size() != VariantNameLength(Rec.VariantRule(v), nameLength) || Key != BuildVariantName(Rec, v)) continue;
    Rec.SetName(Key);
    Rec.SetWordA(Rec.VariantWordA(v));
    Rec.SetWordB(Rec.VariantWordB(v));
    return true;
  }
  return false;
}

bool IsIndexKey(const std::string& Key) { return Key.compare(0, 2, "##") == 0 || Key.compare(0, 2, "@#") == 0; }

namespace {
// The standard conversion's error: the text it was given, as it stands. The
// upload passes it to the IDE unchanged.
[[noreturn]] void NotAnInteger(const std::string& digits) {
  throw EChipDatabaseError("'" + digits + "' is not a valid integer value");
}
}  // namespace

int32_t RecordIndexOfKey(const std::string& Key) {
  const std::string text = Key.size() > 2 ? Key.substr(2, 5) : std::string();
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  unsigned base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == text.size()) NotAnInteger(text);
  int32_t value = 0;  // at most five characters: no overflow
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit = (c >= '0' && c <= '9')                 ? c - '0'
                : base == 16 && (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : base == 16 && (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                       : -1;
    if (digit < 0) NotAnInteger(text);
    value = value * static_cast<int32_t>(base) + digit;
  }
  return negative ? -value : value;
}

}  // namespace device_database
