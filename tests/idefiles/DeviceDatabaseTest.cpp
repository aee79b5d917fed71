// The device database on real files under wine: lookups by name, variant and
// record number, the one-entry memory of the last name found, and the errors.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "idefiles/DeviceDatabase.h"
#include "platform/Files.h"
#include "tests/idefiles_pure/ChipFixtures.h"

using namespace chipfixtures;

namespace {

std::string TempFolder() {
  char buf[MAX_PATH];
  GetTempPathA(sizeof buf, buf);
  std::string dir = std::string(buf) + "tbchipdb_" + std::to_string(GetCurrentProcessId()) + "\\";
  platform::ForceDirectories(dir);
  return dir;
}

// A record that the lookups never return unchanged: shows whether Rec was touched.
TChipRecord Untouched() {
  TChipRecord r;
  r.Bytes.fill(0xEE);
  return r;
}

// No other handle may be open on the file: true when it can be opened unshared.
bool NobodyHoldsFile(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

class DeviceDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    device_database::FinalizeDeviceDatabase();
    path = TempFolder() + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dat";
  }
  void TearDown() override {
    device_database::FinalizeDeviceDatabase();
    platform::DeleteFileAt(path);
  }
  void Write(const std::vector<TChipRecord>& records, const std::string& trailing = "") {
    std::string bytes = DatabaseBytes(records, trailing);
    ASSERT_EQ(platform::WriteWholeFile(path, bytes.data(), bytes.size()), platform::WriteResult::Ok);
  }
  // The five records of most tests: kinds F, C, I, C, F; record 3 has a variant.
  void WriteFive() {
    Write({MakeRecord("TEXT0", 'F'), MakeRecord("PIC16F84", 'C'), MakeRecord("PIC16F877A", 'I'),
           MakeRecord("PIC18F452", 'C', {{1, device_database::vrInsertL, 0x0424, 0x4242}}), MakeRecord("TEXT4", 'F')});
    device_database::SetDatabaseFile(path);
  }
  std::string path;
};

TEST_F(DeviceDatabase, IndexKeysReadTheRecordWithTheirOwnAnswer) {
  WriteFive();
  struct Case {
    std::string key;
    bool found;
    std::string name;  // of the record that Rec holds afterwards
  };
  const std::vector<Case> cases = {
      {"##4", true, "TEXT4"},        // "##": any record
      {"##0", true, "TEXT0"},
      {"@#4", false, "TEXT4"},       // "@#": a text record is read but refused
      {"@#0", false, "TEXT0"},
      {"@#1", true, "PIC16F84"},     // kind C
      {"@#2", true, "PIC16F877A"},   // kind I
      {"##000012", true, "PIC16F84"},  // only the five characters after the prefix count
      {"##5", false, "@EOF"},
      {"@#5", false, "@EOF"},
      {"##99999", false, "@EOF"},
  };
  for (const auto& c : cases) {
    TChipRecord rec = Untouched();
    EXPECT_EQ(device_database::FindDevice(c.key, rec), c.found) << c.key;
    EXPECT_EQ(rec.Name(), c.name) << c.key;
  }
  // Past the end only the name changes; the rest of Rec stays as it was.
  TChipRecord rec = Untouched();
  device_database::FindDevice("##5", rec);
  EXPECT_TRUE(SameOutside(rec, Untouched(), {{0, 5}}));
  // An index key names the record, so its variant rewrite does not apply.
  ASSERT_TRUE(device_database::FindDevice("##3", rec));
  EXPECT_EQ(rec.Name(), "PIC18F452");
  EXPECT_EQ(rec.WordA(), 0x1111);
}

TEST_F(DeviceDatabase, NameLookupIsExactAndReturnsTheWholeRecord) {
  WriteFive();
  TChipRecord rec = Untouched();
  ASSERT_TRUE(device_database::FindDevice("PIC16F877A", rec));
  EXPECT_EQ(rec.Bytes, MakeRecord("PIC16F877A", 'I').Bytes);

  // Other case is another name: not found, Rec holds the last record read.
  rec = Untouched();
  EXPECT_FALSE(device_database::FindDevice("pic16f877a", rec));
  EXPECT_EQ(rec.Bytes, MakeRecord("TEXT4", 'F').Bytes);
  // Text records are compared like any other in a name lookup.
  EXPECT_TRUE(device_database::FindDevice("TEXT0", rec));
}

TEST_F(DeviceDatabase, VariantLookupRewritesTheRecordEveryTime) {
  WriteFive();
  for (int round = 0; round < 2; ++round) {  // the second call comes from the remembered record
    TChipRecord rec = Untouched();
    ASSERT_TRUE(device_database::FindDevice("PIC18LF452", rec)) << round;
    EXPECT_EQ(rec.Name(), "PIC18LF452");
    EXPECT_EQ(rec.WordA(), 0x0424);
    EXPECT_EQ(rec.WordB(), 0x4242);
  }
}

TEST_F(DeviceDatabase, RepeatedNameReadsOnlyTheRememberedRecord) {
  WriteFive();
  TChipRecord rec;
  ASSERT_TRUE(device_database::FindDevice("PIC16F84", rec));
  // The file is replaced under the same path: record 1 is now another part.
  Write({MakeRecord("A", 'C'), MakeRecord("OTHER", 'F'), MakeRecord("PIC16F84", 'C')});
  device_database::SetDatabaseFile(path);  // same path: the memory stays
  ASSERT_TRUE(device_database::FindDevice("PIC16F84", rec));
  EXPECT_EQ(rec.Name(), "OTHER");  // answered True from record 1 although it no longer matches

  // A shorter file: the remembered number points past its end.
  Write({MakeRecord("A", 'C')});
  rec = Untouched();
  EXPECT_FALSE(device_database::FindDevice("PIC16F84", rec));
  EXPECT_EQ(rec.Name(), "@EOF");
}

TEST_F(DeviceDatabase, OnlyAFoundNameChangesTheMemory) {
  Write({MakeRecord("A", 'C'), MakeRecord("B", 'C'), MakeRecord("C", 'C'), MakeRecord("D", 'C')});
  device_database::SetDatabaseFile(path);
  TChipRecord rec;
  ASSERT_TRUE(device_database::FindDevice("A", rec));     // remembered: record 0
  ASSERT_TRUE(device_database::FindDevice("##3", rec));   // index lookups do not change it
  ASSERT_FALSE(device_database::FindDevice("Missing", rec));  // nor do failed searches
  ASSERT_FALSE(device_database::FindDevice("##9", rec));
  // Now "A" lies in record 3 and record 0 is "Z": the memory still says 0.
  Write({MakeRecord("Z", 'C'), MakeRecord("B", 'C'), MakeRecord("C", 'C'), MakeRecord("A", 'C')});
  ASSERT_TRUE(device_database::FindDevice("A", rec));
  EXPECT_EQ(rec.Name(), "Z");
  // Another name found replaces the memory.
  ASSERT_TRUE(device_database::FindDevice("C", rec));
  ASSERT_TRUE(device_database::FindDevice("A", rec));
  EXPECT_EQ(rec.Name(), "A");  // scanned again, found in record 3
}

TEST_F(DeviceDatabase, AnotherFileForgetsTheRememberedName) {
  WriteFive();
  TChipRecord rec;
  ASSERT_TRUE(device_database::FindDevice("PIC16F84", rec));
  const std::string other = path + ".other";
  std::string bytes = DatabaseBytes({MakeRecord("PIC16F84", 'C', {}, 0x9999), MakeRecord("X", 'C')});
  ASSERT_EQ(platform::WriteWholeFile(other, bytes.data(), bytes.size()), platform::WriteResult::Ok);
  device_database::SetDatabaseFile(other);
  EXPECT_EQ(device_database::GetDatabaseFile(), other);
  ASSERT_TRUE(device_database::FindDevice("PIC16F84", rec));  // scanned: found in record 0 of the new file
  EXPECT_EQ(rec.WordA(), 0x9999);
  platform::DeleteFileAt(other);
}

TEST_F(DeviceDatabase, NeedsReloadKeyReadsRecord65535) {
  WriteFive();
  EXPECT_EQ(std::string(device_database::kNeedsReloadKey), "/--needs reload--\\");
  TChipRecord rec = Untouched();
  EXPECT_FALSE(device_database::FindDevice("/--needs reload--\\", rec));
  EXPECT_EQ(rec.Name(), "@EOF");
}

TEST_F(DeviceDatabase, EmptyKeyMatchesTheFirstRecordWithANamelessVariant) {
  Write({MakeRecord("FULL", 'C',
                    {{1, device_database::vrSuffixIcd, 1, 1}, {2, device_database::vrInsertL, 2, 2}, {3, device_database::vrSuffixA, 3, 3},
                     {4, device_database::vrSuffixA, 4, 4}, {5, device_database::vrSuffixIcd, 5, 5}}),
         MakeRecord("TEXT", 'F',
                    {{1, device_database::vrSuffixIcd, 1, 1}, {2, device_database::vrNone, 0x2A, 0x2B}, {3, 7, 0x3A, 0x3B}}),
         MakeRecord("", 'C')});
  device_database::SetDatabaseFile(path);
  TChipRecord rec;
  ASSERT_TRUE(device_database::FindDevice("", rec));  // a text record, found all the same
  EXPECT_EQ(rec.Name(), "");
  EXPECT_EQ(rec.WordA(), 0x2A);
  EXPECT_EQ(rec.WordB(), 0x2B);
  // The empty key is now the remembered one: record 1, rewritten again.
  Write({MakeRecord("", 'C'), MakeRecord("TEXT", 'F', {{1, device_database::vrNone, 0x5A, 0x5B}})});
  ASSERT_TRUE(device_database::FindDevice("", rec));
  EXPECT_EQ(rec.WordA(), 0x5A);
}

TEST_F(DeviceDatabase, PartialRecordAtTheEndIsNeverRead) {
  // The trailing 100 bytes begin like a record named "TAIL".
  TChipRecord tail = MakeRecord("TAIL", 'C');
  std::string trailing(reinterpret_cast<const char*>(tail.Bytes.data()), 100);
  Write({MakeRecord("R0", 'C'), MakeRecord("R1", 'C'), MakeRecord("R2", 'C')}, trailing);
  device_database::SetDatabaseFile(path);
  TChipRecord rec;
  EXPECT_FALSE(device_database::FindDevice("TAIL", rec));
  EXPECT_EQ(rec.Name(), "R2");
  EXPECT_TRUE(device_database::FindDevice("##2", rec));
  EXPECT_FALSE(device_database::FindDevice("##3", rec));
  EXPECT_EQ(rec.Name(), "@EOF");
}

TEST_F(DeviceDatabase, NameSearchOverManyRecordsKeepsFileOrder) {
  // 129 whole records and a partial one: names R0..R128, a second "R5" at 70,
  // a variant on record 64, and a trailing part that begins like "TAIL".
  std::vector<TChipRecord> records;
  for (int n = 0; n < 129; ++n) {
    const std::string name = n == 70 ? "R5" : "R" + std::to_string(n);
    records.push_back(n == 64 ? MakeRecord(name, 'C', {{2, device_database::vrSuffixA, 0x6464, 0x4646}})
                              : MakeRecord(name, n % 3 == 0 ? 'F' : 'C', {}, static_cast<uint16_t>(n)));
  }
  TChipRecord tail = MakeRecord("TAIL", 'C');
  Write(records, std::string(reinterpret_cast<const char*>(tail.Bytes.data()), 2000));
  device_database::SetDatabaseFile(path);
  struct Case {
    std::string key;
    bool found;
    TChipRecord expected;
  };
  TChipRecord variant = records[64];
  variant.SetName("R64A");
  variant.SetWordA(0x6464);
  variant.SetWordB(0x4646);
  const std::vector<Case> cases = {
      {"R0", true, records[0]},     {"R63", true, records[63]},    {"R64", true, records[64]},
      {"R64A", true, variant},      {"R5", true, records[5]},      {"R127", true, records[127]},
      {"R128", true, records[128]}, {"TAIL", false, records[128]}, {"r1", false, records[128]},
  };
  for (const Case& c : cases) {
    TChipRecord rec = Untouched();
    EXPECT_EQ(device_database::FindDevice(c.key, rec), c.found) << c.key;
    EXPECT_EQ(rec.Bytes, c.expected.Bytes) << c.key;
  }
  // The last name found is remembered by its number in the file, 127 (not
  // its place in a block): the file replaced, that number is read again.
  TChipRecord rec;
  ASSERT_TRUE(device_database::FindDevice("R127", rec));
  for (int n = 0; n < 129; ++n) records[n] = MakeRecord("X" + std::to_string(n), 'F');
  Write(records);
  ASSERT_TRUE(device_database::FindDevice("R127", rec));
  EXPECT_EQ(rec.Name(), "X127");
  EXPECT_TRUE(NobodyHoldsFile(path));
}

TEST_F(DeviceDatabase, EmptyFileHasNoRecords) {
  Write({});
  device_database::SetDatabaseFile(path);
  TChipRecord rec = Untouched();
  EXPECT_FALSE(device_database::FindDevice("PIC16F84", rec));
  EXPECT_EQ(rec.Bytes, Untouched().Bytes);
  EXPECT_FALSE(device_database::FindDevice("##0", rec));
  EXPECT_EQ(rec.Name(), "@EOF");
}

TEST_F(DeviceDatabase, NoFileAnswersFalseAndLeavesRecAlone) {
  TChipRecord rec = Untouched();
  // At load no file is set; an empty path changes nothing.
  device_database::SetDatabaseFile("");
  EXPECT_EQ(device_database::GetDatabaseFile(), "");
  EXPECT_FALSE(device_database::FindDevice("##0", rec));
  device_database::SetDatabaseFile(path + ".missing");
  EXPECT_FALSE(device_database::FindDevice("##0", rec));
  EXPECT_FALSE(device_database::FindDevice("##", rec));  // not even the bad key is looked at
  EXPECT_EQ(rec.Bytes, Untouched().Bytes);
}

TEST_F(DeviceDatabase, FileThatCannotBeOpenedAnswersFalse) {
  WriteFive();
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);  // held unshared
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  TChipRecord rec = Untouched();
  EXPECT_FALSE(device_database::FindDevice("PIC16F84", rec));
  EXPECT_FALSE(device_database::FindDevice("##1", rec));
  EXPECT_EQ(rec.Bytes, Untouched().Bytes);
  CloseHandle(h);
  EXPECT_TRUE(device_database::FindDevice("PIC16F84", rec));
}

TEST_F(DeviceDatabase, BadIndexRaisesAfterClosingTheFile) {
  WriteFive();
  struct Case {
    std::string key;
    std::string messagePart;
  };
  const std::vector<Case> cases = {
      {"##", "is not a valid integer value"},
      {"@#abc", "'abc' is not a valid integer value"},
      {"##1x", "is not a valid integer value"},
      {"##-3", "negative"},
      {"@#-1", "negative"},
  };
  for (const auto& c : cases) {
    TChipRecord rec = Untouched();
    try {
      device_database::FindDevice(c.key, rec);
      ADD_FAILURE() << c.key << " raised nothing";
    } catch (const EChipDatabaseError& e) {
      EXPECT_NE(e.Message().find(c.messagePart), std::string::npos) << e.Message();
    }
    EXPECT_EQ(rec.Bytes, Untouched().Bytes) << c.key;
    EXPECT_TRUE(NobodyHoldsFile(path)) << c.key;
  }
}

TEST_F(DeviceDatabase, IndexTextThatIsNoIntegerRaisesTheStandardConversionText) {
  // The upload hands this text to the IDE as it stands: the characters that
  // failed to convert, nothing more.
  WriteFive();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"##", "'' is not a valid integer value"},
      {"@#abc", "'abc' is not a valid integer value"},
      {"## 1x", "' 1x' is not a valid integer value"},
      {"##1234x5", "'1234x' is not a valid integer value"},  // only five characters are converted
  };
  for (const auto& c : cases) {
    TChipRecord rec;
    try {
      device_database::FindDevice(c.first, rec);
      ADD_FAILURE() << c.first << " raised nothing";
    } catch (const EChipDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.second) << c.first;
    }
  }
}

TEST_F(DeviceDatabase, FailedReadRaisesAfterClosingTheFile) {
  // A sysfs file reports a size of 4096 bytes but reads only a few: the one
  // record it claims to hold cannot be read whole.
  const std::string shortFile = "Z:\\sys\\devices\\system\\cpu\\online";
  if (!platform::FileExists(shortFile)) GTEST_SKIP() << "no sysfs on this machine";
  device_database::SetDatabaseFile(shortFile);
  for (const std::string key : {"##0", "@#0", "PIC16F84"}) {
    TChipRecord rec = Untouched();
    try {
      device_database::FindDevice(key, rec);
      ADD_FAILURE() << key << " raised nothing";
    } catch (const EChipDatabaseError& e) {
      EXPECT_NE(e.Message().find("Cannot read record 0"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(rec.Bytes, Untouched().Bytes) << key;  // a failed read leaves Rec as it was
    EXPECT_TRUE(NobodyHoldsFile(shortFile)) << key;
  }
}

// Writes record n of the file at path, extending the file (sparsely, with
// zero bytes) when n lies past its end.
void PutRecordAt(const std::string& path, uint32_t n, const TChipRecord& rec) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(n) * TChipRecord::kSize;
  DWORD written = 0;
  const bool ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) &&
                  WriteFile(h, rec.Bytes.data(), static_cast<DWORD>(TChipRecord::kSize), &written, nullptr) &&
                  written == TChipRecord::kSize;
  CloseHandle(h);
  ASSERT_TRUE(ok) << "record " << n;
}

TEST_F(DeviceDatabase, NameFoundPastRecord65535IsNotRemembered) {
  // 65537 records: zero records (empty names, no variant names) except
  // "FIRST" at 1 and "BEYOND" at 65536, whose number does not fit the
  // 16-bit memory.
  Write({});
  PutRecordAt(path, 1, MakeRecord("FIRST", 'C'));
  PutRecordAt(path, 65536, MakeRecord("BEYOND", 'C'));
  device_database::SetDatabaseFile(path);
  TChipRecord rec;
  ASSERT_TRUE(device_database::FindDevice("FIRST", rec));  // remembered: record 1
  for (int round = 0; round < 2; ++round) {
    // Found by scanning both times; a memory cut to 16 bits would answer
    // record 0 (unnamed) on the second call.
    rec = Untouched();
    ASSERT_TRUE(device_database::FindDevice("BEYOND", rec)) << round;
    EXPECT_EQ(rec.Bytes, MakeRecord("BEYOND", 'C').Bytes) << round;
  }
  // The five index digits reach it too.
  ASSERT_TRUE(device_database::FindDevice("@#65536", rec));
  EXPECT_EQ(rec.Name(), "BEYOND");
  // "FIRST" is still the remembered name: record 1 now holds another part.
  PutRecordAt(path, 1, MakeRecord("CHANGED", 'F'));
  ASSERT_TRUE(device_database::FindDevice("FIRST", rec));
  EXPECT_EQ(rec.Name(), "CHANGED");
}

TEST_F(DeviceDatabase, OverlongNameLengthStaysInsideTheRecord) {
  Write({WithNameLengthByte(MakeRecord(std::string(32, 'N'), 'C', {{1, device_database::vrSuffixIcd, 7, 8}}), 255),
         MakeRecord("LAST", 'C')});
  device_database::SetDatabaseFile(path);
  TChipRecord rec;
  ASSERT_TRUE(device_database::FindDevice(std::string(32, 'N'), rec));  // the name reads as its 32 characters
  EXPECT_EQ(rec.Bytes[0], 255);                                   // and comes back as stored
  ASSERT_TRUE(device_database::FindDevice(std::string(32, 'N') + "-ICD", rec));
  EXPECT_EQ(rec.Name(), std::string(32, 'N'));  // the variant name cut to 32
  EXPECT_EQ(rec.WordA(), 7);
}

}  // namespace
