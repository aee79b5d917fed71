// Matching part names against device records: the record layout, the five
// name variants and the record-number keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "idefiles/ChipRecordMatch.h"
#include "tests/idefiles_pure/ChipFixtures.h"

using namespace chipfixtures;
using device_database::BuildVariantName;
using device_database::MatchDeviceName;

namespace {

TEST(ChipRecordLayout, FieldsLieAtTheirFileOffsets) {
  TChipRecord r{};
  r.SetName("PIC18F452");
  r.SetKind('C');
  r.SetFamilyCode(0x2A);
  r.SetEepromBase(0xF00000u);
  r.SetWordA(0x0420);
  r.SetWordB(0xBEEF);
  r.SetVariant(1, 2, 0x1234, 0x5678);
  r.SetVariant(5, 3, 0x9ABC, 0xDEF0);
  struct Byte {
    size_t offset;
    uint8_t value;
  };
  const std::vector<Byte> expected = {
      {0, 9},       {1, 'P'},     {9, '2'},     {59, 'C'},    {60, 0x2A},   {119, 0x00},  {120, 0x00},
      {121, 0xF0},  {122, 0x00},  {130, 0x20},  {131, 0x04},  {1253, 0xEF}, {1254, 0xBE}, {1286, 2},
      {1266, 0x34}, {1267, 0x12}, {1276, 0x78}, {1277, 0x56}, {1290, 3},    {1274, 0xBC}, {1275, 0x9A},
      {1284, 0xF0}, {1285, 0xDE},
  };
  for (const auto& b : expected) EXPECT_EQ(r.Bytes[b.offset], b.value) << "offset " << b.offset;
  EXPECT_EQ(r.VariantWordA(5), 0x9ABC);
  EXPECT_EQ(r.VariantWordB(1), 0x5678);
  EXPECT_THROW(r.VariantRule(0), Exception);
  EXPECT_THROW(r.VariantRule(6), Exception);
}

TEST(ChipVariants, EachRuleBuildsItsName) {
  struct Case {
    std::string name;
    uint8_t rule;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"PIC16F84", device_database::vrSuffixIcd, "PIC16F84-ICD"},
      {"PIC18F452", device_database::vrInsertL, "PIC18LF452"},
      {"PIC16C84", device_database::vrInsertL, "LPIC16C84"},       // no "F": "L" in front
      {"pic18f452", device_database::vrInsertL, "Lpic18f452"},     // "F" is looked for case-sensitively
      {"PIC18F4F5", device_database::vrInsertL, "PIC18LF4F5"},     // before the first "F" only
      {"PIC16F628", device_database::vrSuffixA, "PIC16F628A"},
      {"PIC16F84", device_database::vrNone, ""},
      {"PIC16F84", 4, ""},
      {"PIC16F84", 255, ""},
      {"", device_database::vrSuffixIcd, "-ICD"},
      {"", device_database::vrInsertL, "L"},
      {std::string(32, 'F'), device_database::vrInsertL, "L" + std::string(32, 'F')},
      {std::string(32, 'N'), device_database::vrSuffixIcd, std::string(32, 'N') + "-ICD"},  // 36 characters
  };
  for (const auto& c : cases) {
    for (int v = 1; v <= 5; ++v) {
      TChipRecord r = MakeRecord(c.name, 'C', {{v, c.rule, 0, 0}});
      EXPECT_EQ(BuildVariantName(r, v), c.expected) << c.name << " rule " << int(c.rule) << " variant " << v;
    }
  }
  TChipRecord r = MakeRecord("PIC16F84", 'C', {{1, device_database::vrSuffixA, 0, 0}});
  EXPECT_EQ(BuildVariantName(r, 0), "");
  EXPECT_EQ(BuildVariantName(r, 6), "");
}

TEST(ChipMatch, EveryVariantMatchesTheNameItBuilds) {
  // Matching skips what cannot be equal by length: every name that a rule
  // builds must still be found, and only by its own variant.
  const std::vector<std::string> names = {"", "L", "F", "PIC16F84", "PIC16C84", std::string(31, 'F'), std::string(32, 'N')};
  for (const std::string& name : names) {
    for (int rule : {0, 1, 2, 3, 4, 200, 255}) {
      for (int v = 1; v <= 5; ++v) {
        const TChipRecord original = MakeRecord(name, 'C', {{v, static_cast<uint8_t>(rule), 0x1234, 0x5678}});
        const std::string key = BuildVariantName(original, v);
        SCOPED_TRACE(name + " rule " + std::to_string(rule) + " variant " + std::to_string(v) + " key " + key);
        TChipRecord r = original;
        ASSERT_TRUE(MatchDeviceName(key, r));
        // The name itself leaves the words alone; else the first variant
        // that builds the key gives them (the others build no name here).
        int first = 1;
        while (BuildVariantName(original, first) != key) ++first;
        EXPECT_EQ(r.WordA(), key == name ? 0x1111 : original.VariantWordA(first));
      }
    }
  }
  // A length byte past 32 reads as the 32 characters that follow.
  TChipRecord r = WithNameLengthByte(MakeRecord(std::string(32, 'N'), 'C', {{2, device_database::vrSuffixA, 7, 7}}), 200);
  EXPECT_TRUE(MatchDeviceName(std::string(32, 'N') + "A", r));
  EXPECT_EQ(r.WordA(), 7);
}

TEST(ChipMatch, OwnNameMatchesWithoutChange) {
  const TChipRecord original = MakeRecord("PIC16F877A", 'C', {{1, device_database::vrSuffixIcd, 0xAAAA, 0xBBBB}});
  TChipRecord r = original;
  EXPECT_TRUE(MatchDeviceName("PIC16F877A", r));
  EXPECT_EQ(r.Bytes, original.Bytes);
}

TEST(ChipMatch, VariantRewritesNameAndWordsOnly) {
  const TChipRecord original = MakeRecord("PIC18F452", 'C', {{1, device_database::vrInsertL, 0x0421, 0x7777}});
  TChipRecord r = original;
  ASSERT_TRUE(MatchDeviceName("PIC18LF452", r));
  EXPECT_EQ(r.Name(), "PIC18LF452");
  EXPECT_EQ(r.WordA(), 0x0421);
  EXPECT_EQ(r.WordB(), 0x7777);
  EXPECT_TRUE(SameOutside(r, original, VariantRewriteRanges()));
  EXPECT_EQ(r.VariantRule(1), device_database::vrInsertL);  // the rules stay, so a repeat builds from the new name
}

TEST(ChipMatch, NoMatchLeavesTheRecordAlone) {
  const TChipRecord original = MakeRecord("PIC18F452", 'C', {{2, device_database::vrInsertL, 1, 2}, {3, device_database::vrSuffixA, 3, 4}});
  for (const std::string key : {"pic18f452", "PIC18F45", "PIC18F452 ", "PIC18lF452", "PIC18F452-ICD"}) {
    TChipRecord r = original;
    EXPECT_FALSE(MatchDeviceName(key, r)) << key;
    EXPECT_EQ(r.Bytes, original.Bytes) << key;
  }
}

TEST(ChipMatch, FirstMatchingVariantWins) {
  // Variants 2 and 4 build the same name; 2 comes first.
  TChipRecord r = MakeRecord("PIC16F84", 'C',
                             {{1, device_database::vrSuffixIcd, 1, 1}, {2, device_database::vrSuffixA, 0x2A2A, 0x2B2B},
                              {4, device_database::vrSuffixA, 0x4A4A, 0x4B4B}});
  ASSERT_TRUE(MatchDeviceName("PIC16F84A", r));
  EXPECT_EQ(r.WordA(), 0x2A2A);
  EXPECT_EQ(r.WordB(), 0x2B2B);
  // Variant 5 alone is reached too.
  TChipRecord last = MakeRecord("PIC16F84", 'C', {{5, device_database::vrSuffixIcd, 0x5A5A, 0x5B5B}});
  ASSERT_TRUE(MatchDeviceName("PIC16F84-ICD", last));
  EXPECT_EQ(last.WordA(), 0x5A5A);
}

TEST(ChipMatch, LongVariantNameIsCutTo32) {
  const std::string name(30, 'Q');
  TChipRecord r = MakeRecord(name, 'C', {{1, device_database::vrSuffixIcd, 9, 9}});
  ASSERT_TRUE(MatchDeviceName(name + "-ICD", r));  // the 34-character key matches
  EXPECT_EQ(r.Name(), (name + "-ICD").substr(0, 32));
  EXPECT_EQ(r.Bytes[TChipRecord::kNameOffset], 32);
}

TEST(ChipMatch, EmptyKeyMatchesAVariantThatBuildsNoName) {
  // Variants 1 and 2 build names, variant 3 none: the empty key takes 3's words.
  TChipRecord r = MakeRecord("PIC16F84", 'F',
                             {{1, device_database::vrSuffixIcd, 1, 1}, {2, device_database::vrInsertL, 2, 2}, {3, device_database::vrNone, 0x3A, 0x3B}});
  ASSERT_TRUE(MatchDeviceName("", r));
  EXPECT_EQ(r.Name(), "");
  EXPECT_EQ(r.WordA(), 0x3A);
  EXPECT_EQ(r.WordB(), 0x3B);
  // When every variant builds a name, the empty key matches nothing.
  const TChipRecord allNamed = MakeRecord("PIC16F84", 'C',
                                          {{1, device_database::vrSuffixIcd, 1, 1}, {2, device_database::vrInsertL, 2, 2},
                                           {3, device_database::vrSuffixA, 3, 3}, {4, device_database::vrSuffixA, 4, 4},
                                           {5, device_database::vrSuffixIcd, 5, 5}});
  TChipRecord n = allNamed;
  EXPECT_FALSE(MatchDeviceName("", n));
  EXPECT_EQ(n.Bytes, allNamed.Bytes);
  // A record with an empty name matches it as itself, unchanged.
  const TChipRecord unnamed = MakeRecord("", 'C', {{1, device_database::vrNone, 0x77, 0x77}});
  TChipRecord u = unnamed;
  ASSERT_TRUE(MatchDeviceName("", u));
  EXPECT_EQ(u.Bytes, unnamed.Bytes);
}

TEST(ChipMatch, NameLengthByteAbove32ReadsOnly32Characters) {
  // On the heap at its exact size: a read past the record would be caught.
  auto r = std::make_unique<TChipRecord>(
      WithNameLengthByte(MakeRecord(std::string(32, 'K'), 'C', {{1, device_database::vrSuffixA, 5, 6}}), 200));
  EXPECT_EQ(r->Name(), std::string(32, 'K'));
  EXPECT_EQ(BuildVariantName(*r, 1), std::string(32, 'K') + "A");
  TChipRecord copy = *r;
  EXPECT_TRUE(MatchDeviceName(std::string(32, 'K'), copy));
  EXPECT_FALSE(MatchDeviceName(std::string(33, 'K'), copy));
  ASSERT_TRUE(MatchDeviceName(std::string(32, 'K') + "A", *r));
  EXPECT_EQ(r->Bytes[TChipRecord::kNameOffset], 32);  // the rewrite writes a valid length
  EXPECT_EQ(r->WordA(), 5);
}

TEST(RecordKeys, IndexFormsAreRecognised) {
  for (const std::string key : {"##", "##4", "@#", "@#12", "##abc"}) EXPECT_TRUE(device_database::IsIndexKey(key)) << key;
  for (const std::string key : {"", "#", "@", "#@4", "@@4", " ##4", "PIC##4", "#4"})
    EXPECT_FALSE(device_database::IsIndexKey(key)) << key;
}

TEST(RecordKeys, NumberComesFromTheFiveCharactersAfterThePrefix) {
  struct Case {
    std::string key;
    int32_t n;
  };
  const std::vector<Case> cases = {
      {"##4", 4},        {"@#4", 4},   {"##0", 0},      {"##000012", 1}, {"##00001", 1},  {"##99999", 99999},
      {"##123456789", 12345},          {"##-3", -3},    {"##+5", 5},     {"##  7", 7},    {"##$1F", 31},
      {"##0x1f", 31},    {"##-0", 0},  {"##65535", 65535},
  };
  for (const auto& c : cases) EXPECT_EQ(device_database::RecordIndexOfKey(c.key), c.n) << c.key;
}

TEST(RecordKeys, TextThatIsNoIntegerRaises) {
  for (const std::string key : {"##", "@#", "@#abc", "##1a", "##-", "##+", "##$", "##0x", "##   ", "##12 ", "##1.5",
                                "##$G"}) {
    try {
      device_database::RecordIndexOfKey(key);
      ADD_FAILURE() << key << " gave no error";
    } catch (const EChipDatabaseError& e) {
      // The standard conversion's own text, naming the characters it was given.
      EXPECT_EQ(e.Message(), "'" + key.substr(2, 5) + "' is not a valid integer value");
    }
  }
}

}  // namespace
