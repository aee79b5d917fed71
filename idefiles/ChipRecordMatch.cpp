#include "idefiles/ChipRecordMatch.h"

#include "support/IntegerText.h"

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

int32_t RecordIndexOfKey(const std::string& Key) {
  const std::string text = Key.size() > 2 ? Key.substr(2, 5) : std::string();
  try {
    return StrToInt(text);
  } catch (const EConvertError& e) {
    // The standard conversion's own text, which the upload hands to the IDE
    // as it stands.
    throw EChipDatabaseError(e.Message());
  }
}

}  // namespace device_database
