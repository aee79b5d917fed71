#include "hexoutput/HexFormatProvider.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <typeindex>
#include <typeinfo>

#include "tests/hexoutput/HexTestSupport.h"

using hextest::FakeDatabase;

namespace {

// Every test starts from the registry that the library's start-up makes.
class HexFormatProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FinalizeHexFormatProvider();
    InitializeHexFormatProvider();
  }
  void TearDown() override {
    FinalizeHexFormatProvider();
    InitializeHexFormatProvider();
    SetDefaultDeviceLookup(nullptr);
  }
  FakeDatabase db;
};

template <class T>
std::type_index Type() {
  return std::type_index(typeid(T));
}
std::type_index TypeOf(const THexFormaterBase& f) { return std::type_index(typeid(f)); }

void ExpectMessage(const std::function<void()>& Call, const std::string& Message) {
  try {
    Call();
    ADD_FAILURE() << "no exception, expected \"" << Message << "\"";
  } catch (const EHexOutputError& e) {
    EXPECT_EQ(e.Message(), Message);
    const Exception& base = e;  // the library's exception base
    EXPECT_STREQ(base.what(), Message.c_str());
  }
}

TEST_F(HexFormatProviderTest, DefaultRegistrationsInTheirFixedOrder) {
  struct Entry {
    THexFormaterClass Class;
    uint8_t Kinds;
    uint16_t Families;
  };
  const Entry expected[] = {
      {&TFormatPic16EEPROM::Create, 0x01, 0x0003}, {&TFormatPic16Prog::Create, 0x06, 0x0003},
      {&TFormatPicGeneral::Create, 0x07, 0x01BC},  {&TFromatGubMpLabProg::Create, 0x06, 0x0040},
      {&TFormatGubEEProm::Create, 0x01, 0x0040},
  };
  const TRegisteredHexFormaters& reg = GetRegisteredHexFormaters();
  ASSERT_EQ(reg.Count(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reg.Items(i).FormaterClass, expected[i].Class);
    EXPECT_EQ(reg.Items(i).Kinds, expected[i].Kinds);
    EXPECT_EQ(reg.Items(i).Families, expected[i].Families);
  }
  // Start-up runs once: a second initialisation adds nothing; finalisation
  // frees every entry.
  InitializeHexFormatProvider();
  EXPECT_EQ(GetRegisteredHexFormaters().Count(), 5u);
  FinalizeHexFormatProvider();
  EXPECT_EQ(GetRegisteredHexFormaters().Count(), 0u);
}

TEST_F(HexFormatProviderTest, FormaterChosenForEveryFamilyAndKind) {
  const auto eeprom16 = Type<TFormatPic16EEPROM>(), prog16 = Type<TFormatPic16Prog>(),
             general = Type<TFormatPicGeneral>(), gubProg = Type<TFromatGubMpLabProg>(),
             gubEe = Type<TFormatGubEEProm>();
  struct Row {
    uint8_t Family;
    std::type_index Kind0, Kind1, Kind2;
  };
  const Row rows[] = {
      {0, eeprom16, prog16, prog16},   {1, eeprom16, prog16, prog16},   {2, general, general, general},
      {3, general, general, general},  {4, general, general, general},  {5, general, general, general},
      {6, gubEe, gubProg, gubProg},    {7, general, general, general},  {8, general, general, general},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.Family));
    db.Add("P", row.Family);
    THexFormatProvider provider("P", db.Lookup());
    EXPECT_EQ(TypeOf(provider.GetFormater(0)), row.Kind0);
    EXPECT_EQ(TypeOf(provider.GetFormater(1)), row.Kind1);
    EXPECT_EQ(TypeOf(provider.GetFormater(2)), row.Kind2);
  }
  // One instance per kind, also where one class serves two kinds.
  db.Add("P", 0);
  THexFormatProvider provider("P", db.Lookup());
  EXPECT_NE(&provider.GetFormater(1), &provider.GetFormater(2));
}

TEST_F(HexFormatProviderTest, FamiliesWithoutFormaterAreFoundButRefuseEveryKind) {
  for (uint8_t family : {9, 15, 16, 200, 255}) {
    SCOPED_TRACE(static_cast<int>(family));
    db.Keys.clear();
    db.Add("P", family);
    THexFormatProvider provider("P", db.Lookup());
    for (uint8_t kind = 0; kind < 3; ++kind)
      ExpectMessage([&] { provider.GetFormater(kind); }, "No formater available for this hex file");
    EXPECT_TRUE(provider.IsLoaded());
    EXPECT_EQ(db.Keys.size(), 1u);  // found once, not looked up again
  }
}

TEST_F(HexFormatProviderTest, KindOutsideTheThreeWriterKindsIsRefused) {
  db.Add("P", 2);
  THexFormatProvider provider("P", db.Lookup());
  ExpectMessage([&] { provider.GetFormater(3); }, "No formater available for this hex file");
  ExpectMessage([&] { provider.GetFormater(255); }, "No formater available for this hex file");
  EXPECT_EQ(TypeOf(provider.GetFormater(1)), Type<TFormatPicGeneral>());
}

TEST_F(HexFormatProviderTest, EarlierRegistrationWins) {
  // An extra entry after the defaults loses to them ...
  RegisterHexFormater(std::make_unique<THexFormaterInfo>(&TFormatPicGeneral::Create, 0x07, 0x0001));
  db.Add("P", 0);
  {
    THexFormatProvider provider("P", db.Lookup());
    EXPECT_EQ(TypeOf(provider.GetFormater(0)), Type<TFormatPic16EEPROM>());
  }
  // ... and the same entry before them wins for what it serves only.
  FinalizeHexFormatProvider();
  RegisterHexFormater(std::make_unique<THexFormaterInfo>(&TFormatGubEEProm::Create, 0x01, 0x0001));
  InitializeHexFormatProvider();
  ASSERT_EQ(GetRegisteredHexFormaters().Count(), 6u);
  THexFormatProvider family0("P", db.Lookup());
  EXPECT_EQ(TypeOf(family0.GetFormater(0)), Type<TFormatGubEEProm>());
  EXPECT_EQ(TypeOf(family0.GetFormater(1)), Type<TFormatPic16Prog>());
  db.Add("Q", 1);
  THexFormatProvider family1("Q", db.Lookup());
  EXPECT_EQ(TypeOf(family1.GetFormater(0)), Type<TFormatPic16EEPROM>());
}

TEST_F(HexFormatProviderTest, LooksThePartUpOnFirstUseOnly) {
  db.Add("PIC16F877A", 0, 0x2100);
  THexFormatProvider provider("PIC16F877A", db.Lookup());
  EXPECT_TRUE(db.Keys.empty());
  EXPECT_FALSE(provider.IsLoaded());
  provider.GetFormater(1);
  provider.GetFormater(0);
  provider.GetFormater(2);
  EXPECT_TRUE(provider.IsLoaded());
  EXPECT_EQ(db.Keys, std::vector<std::string>{"PIC16F877A"});
}

TEST_F(HexFormatProviderTest, UnknownPartFailsAtEveryCallAndIsLookedUpAgain) {
  THexFormatProvider provider("PIC99X", db.Lookup());
  for (int i = 0; i < 3; ++i)
    ExpectMessage([&] { provider.GetFormater(1); }, "Writting this chip to a hex file not supported");
  EXPECT_EQ(db.Keys.size(), 3u);
  EXPECT_FALSE(provider.IsLoaded());
  // Nothing was cached: once the database holds the part, it is found.
  db.Add("PIC99X", 2);
  EXPECT_EQ(TypeOf(provider.GetFormater(1)), Type<TFormatPicGeneral>());
  EXPECT_EQ(db.Keys.size(), 4u);
}

TEST_F(HexFormatProviderTest, ExceptionOfTheLookupPassesOnAndLeavesItUnloaded) {
  int calls = 0;
  THexFormatProvider provider("##x", [&](const std::string&, TChipRecord&) -> bool {
    ++calls;
    throw std::invalid_argument("'x' is not a valid integer value");
  });
  EXPECT_THROW(provider.GetFormater(0), std::invalid_argument);
  EXPECT_THROW(provider.GetFormater(0), std::invalid_argument);
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(provider.IsLoaded());
}

TEST_F(HexFormatProviderTest, DefaultLookupIsTheOneSetByTheLibrary) {
  {
    THexFormatProvider unset("P");
    ExpectMessage([&] { unset.GetFormater(1); }, "Writting this chip to a hex file not supported");
  }
  db.Add("P", 6);
  SetDefaultDeviceLookup(db.Lookup());
  THexFormatProvider provider("P");
  EXPECT_EQ(TypeOf(provider.GetFormater(1)), Type<TFromatGubMpLabProg>());
  EXPECT_EQ(db.Keys, std::vector<std::string>{"P"});
}

// Each formatter's address and byte mapping, reached through the provider for
// the family that uses it.
TEST_F(HexFormatProviderTest, ConvertMapsAddressesAndBytesPerFamily) {
  struct Case {
    const char* What;
    uint8_t Family;
    uint32_t EepromBase;
    uint8_t Kind;
    uint32_t SrcAddress;
    std::vector<uint8_t> SrcData;
    uint32_t DstAddress;
    std::vector<uint8_t> DstData;
  };
  const Case cases[] = {
      {"family 2 program unchanged", 2, 0x2100, 1, 0x1234, {1, 2, 3}, 0x1234, {1, 2, 3}},
      {"family 2 EEPROM unchanged", 2, 0x2100, 0, 0xF00000, {9}, 0xF00000, {9}},
      {"family 8 configuration unchanged", 8, 0, 2, 0x300000, {0xAA, 0x55}, 0x300000, {0xAA, 0x55}},
      {"family 0 EEPROM padded, OR of doubled base", 0, 0x2100, 0, 0x10, {0x12, 0x34}, 0x4220, {0x12, 0, 0x34, 0}},
      {"family 0 EEPROM at its base: OR, not sum", 0, 0x2100, 0, 0x2100, {0xFF}, 0x4200, {0xFF, 0}},
      {"family 1 EEPROM empty", 1, 0x2100, 0, 0x4, {}, 0x4208, {}},
      {"family 0 program doubled", 0, 0x2100, 1, 0x800, {0x3F, 0x30, 0x8A}, 0x1000, {0x3F, 0x30, 0x8A}},
      {"family 1 configuration doubled", 1, 0, 2, 0x2007, {0x3A, 0x3F}, 0x400E, {0x3A, 0x3F}},
      {"family 0 empty program region", 0, 0, 1, 0x100, {}, 0x200, {}},
      {"family 0 doubled address wraps", 0, 0, 1, 0x80000000, {7}, 0, {7}},
      {"family 6 EEPROM in the upper range", 6, 0x2100, 0, 0xF000, {0x12, 0x34}, 0xFFE000, {0x12, 0x34}},
      {"family 6 program doubled", 6, 0, 1, 0x123456, {1}, 0x2468AC, {1}},
      {"family 6 configuration doubled", 6, 0, 2, 0xF80000, {1, 2}, 0x1F00000, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    db.Add("P", c.Family, c.EepromBase);
    THexFormatProvider provider("P", db.Lookup());
    const TChipMemRec src{c.SrcAddress, c.SrcData};
    TChipMemRec dst{0xDEAD, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}};  // replaced, not appended to
    provider.GetFormater(c.Kind).Convert(src, dst);
    EXPECT_EQ(dst.Address, c.DstAddress);
    EXPECT_EQ(dst.Data, c.DstData);
    EXPECT_EQ(src.Data, c.SrcData);
  }
}

}  // namespace

namespace {

// The writer encodes the caller's bytes where they lie only for formatters
// that say they keep them: what they say must be what Convert does.
TEST_F(HexFormatProviderTest, KeepsBytesAgreesWithConvert) {
  const uint32_t addresses[] = {0, 0x10, 0x2100, 0xF000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  const std::vector<uint8_t> data = {0x12, 0x34, 0x00, 0xFF};
  for (uint8_t family = 0; family <= 8; ++family) {
    db.Add("P", family, 0x2100);
    THexFormatProvider provider("P", db.Lookup());
    for (uint8_t kind = 0; kind < kWriterKindCount; ++kind) {
      const THexFormaterBase& formater = provider.GetFormater(kind);
      // Only the EEPROM of families 0 and 1 changes its bytes (padding).
      const bool keeps = !(kind == kWriterKindEeprom && family <= 1);
      for (uint32_t address : addresses) {
        SCOPED_TRACE("family " + std::to_string(family) + " kind " + std::to_string(kind) + " address " +
                     std::to_string(address));
        uint32_t converted = 0xDEADBEEF;
        ASSERT_EQ(formater.KeepsBytes(address, converted), keeps);
        if (!keeps) continue;
        TChipMemRec dst;
        formater.Convert(TChipMemRec{address, data}, dst);
        EXPECT_EQ(converted, dst.Address);
        EXPECT_EQ(dst.Data, data);
      }
    }
  }
}

}  // namespace
