#include "idefiles/DeviceDatabase.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileStream.h"
#include "platform/Files.h"

namespace device_database {

const char* const kNeedsReloadKey = "/--needs reload--\\";

namespace {
// Process-wide, used from the IDE's calling thread only.
struct DatabaseState {
  std::string DatabaseFile;
  std::string CacheKey;
  uint16_t CacheIndex = 0;
};
DatabaseState& State() {
  static DatabaseState state;
  return state;
}

constexpr size_t kRecordSize = TChipRecord::kSize;
// A name search reads this many whole records at a time through the file
// pointer: one read per block instead of a positioned read per record, which
// under wine costs a server round trip each.
constexpr uint64_t kBlockRecords = 64;

[[noreturn]] void CannotRead(const std::string& path, uint64_t n) {
  throw EChipDatabaseError("Cannot read record " + std::to_string(n) + " of the device database " + path);
}

// Reads record n whole into Rec; Rec is untouched when the read fails.
void ReadRecord(const platform::ReadOnlyFile& file, const std::string& path, uint64_t n, TChipRecord& Rec) {
  TChipRecord buffer;
  if (!file.ReadAt(n * kRecordSize, buffer.Bytes.data(), static_cast<uint32_t>(kRecordSize))) CannotRead(path, n);
  Rec = buffer;
}
}  // namespace

void SetDatabaseFile(const std::string& Path) {
  DatabaseState& s = State();
  if (Path == s.DatabaseFile) return;
  s.DatabaseFile = Path;
  s.CacheKey = kNeedsReloadKey;
  s.CacheIndex = 0xFFFF;
}

std::string GetDatabaseFile() { return State().DatabaseFile; }

bool FindDevice(const std::string& Key, TChipRecord& Rec) {
  DatabaseState& s = State();
  const std::string path = s.DatabaseFile;
  if (!platform::FileExists(path)) return false;
  std::unique_ptr<platform::ReadOnlyFile> file = platform::ReadOnlyFile::Open(path);  // closed on every way out
  if (!file) return false;
  std::optional<uint64_t> size = file->Size();
  if (!size) throw EChipDatabaseError("Cannot tell the size of the device database " + path);
  const uint64_t count = *size / kRecordSize;  // a partial record at the end is never read

  std::string key = Key;
  if (key == s.CacheKey) key = "##" + std::to_string(s.CacheIndex);

  if (IsIndexKey(key)) {
    int32_t n = RecordIndexOfKey(key);
    if (n < 0)
      throw EChipDatabaseError("Record number " + std::to_string(n) + " of the device key '" + key +
                               "' is negative");
    if (static_cast<uint64_t>(n) >= count) {
      Rec.SetName("@EOF");  // the rest of Rec stays as it was
      return false;
    }
    ReadRecord(*file, path, static_cast<uint64_t>(n), Rec);
    MatchDeviceName(Key, Rec);  // after a cache hit this applies the variant again
    return Rec.IsDeviceRecord() || key[0] == '#';
  }

  // The records in file order from record 0, matched in the block as they
  // were read; Rec gets the matching record, or else the last one read.
  std::vector<TChipRecord> block(static_cast<size_t>(std::min(count, kBlockRecords)));
  for (uint64_t first = 0; first < count;) {
    const uint64_t want = std::min(count - first, kBlockRecords);
    uint32_t done = 0;
    file->Read(block.data(), static_cast<uint32_t>(want * kRecordSize), done);  // a failure shows as a short block
    const uint64_t whole = done / kRecordSize;
    for (uint64_t i = 0; i < whole; ++i) {
      if (!MatchDeviceName(key, block[i])) continue;
      Rec = block[i];
      // Record numbers are 16 bits; a record past 65535 is found but not
      // remembered, since its number would not fit.
      const uint64_t n = first + i;
      if (n <= 0xFFFF) {
        s.CacheKey = key;
        s.CacheIndex = static_cast<uint16_t>(n);
      }
      return true;
    }
    if (whole > 0) Rec = block[whole - 1];
    if (whole < want) CannotRead(path, first + whole);
    first += want;
  }
  return false;
}

void FinalizeDeviceDatabase() { State() = DatabaseState(); }

}  // namespace device_database
