// Device record matching under arbitrary records and keys: no read or write
// outside the 4096-byte record (it lies on the heap at its exact size), a name
// that never exceeds 32 characters, and a variant rewrite that changes only the
// name and the two words. The record-number conversion answers or raises,
// never anything else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "idefiles/ChipRecordMatch.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}

bool InRewrite(size_t i) {
  return i <= TChipRecord::kNameOffset + TChipRecord::kNameMax ||
         (i >= TChipRecord::kWordAOffset && i < TChipRecord::kWordAOffset + 2) ||
         (i >= TChipRecord::kWordBOffset && i < TChipRecord::kWordBOffset + 2);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first bytes fill the fields that matching reads (the name and the
  // variant block); the rest is the key.
  auto rec = std::make_unique<TChipRecord>();
  size_t used = 0;
  auto take = [&](size_t offset, size_t n) {
    for (size_t i = 0; i < n && used < size; ++i) rec->Bytes[offset + i] = data[used++];
  };
  take(TChipRecord::kNameOffset, 1 + TChipRecord::kNameMax);
  take(TChipRecord::kVariantWordABase + 2, 2 * TChipRecord::kVariantCount);
  take(TChipRecord::kVariantWordBBase + 2, 2 * TChipRecord::kVariantCount);
  take(TChipRecord::kVariantRuleBase + 1, TChipRecord::kVariantCount);
  const std::string key(reinterpret_cast<const char*>(data) + used, size - used);

  const auto before = std::make_unique<TChipRecord>(*rec);
  Check(rec->Name().size() <= TChipRecord::kNameMax);
  for (int v = 0; v <= 6; ++v) {
    std::string name = device_database::BuildVariantName(*rec, v);
    Check(name.size() <= TChipRecord::kNameMax + 4);
    if (v < 1 || v > 5) Check(name.empty());
  }

  const bool matched = device_database::MatchDeviceName(key, *rec);
  Check(rec->Name().size() <= TChipRecord::kNameMax);
  Check(rec->Bytes[TChipRecord::kNameOffset] <= TChipRecord::kNameMax || rec->Bytes == before->Bytes);
  if (!matched || key == before->Name()) {
    Check(rec->Bytes == before->Bytes);
  } else {
    Check(rec->Name() == key.substr(0, TChipRecord::kNameMax));
    int v = 1;
    while (v <= 5 && device_database::BuildVariantName(*before, v) != key) ++v;
    Check(v <= 5);
    Check(rec->WordA() == before->VariantWordA(v) && rec->WordB() == before->VariantWordB(v));
    for (size_t i = 0; i < TChipRecord::kSize; ++i)
      if (!InRewrite(i)) Check(rec->Bytes[i] == before->Bytes[i]);
  }

  if (device_database::IsIndexKey(key)) {
    try {
      int32_t n = device_database::RecordIndexOfKey(key);
      Check(n >= -0xFFFFF && n <= 0xFFFFF);  // five characters at most
    } catch (const EChipDatabaseError&) {
    }
  }
  return 0;
}
