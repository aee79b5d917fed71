// One 4096-byte record of the IDE's device database, carried as raw bytes:
// integers are little-endian and fields lie at odd offsets, so every field is
// read and written through the accessors below, never through a packed struct.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "support/Exception.h"

struct TChipRecord {
  static constexpr size_t kSize = 4096;
  static constexpr size_t kNameOffset = 0;  // length byte + up to 32 characters
  static constexpr size_t kNameMax = 32;
  static constexpr size_t kKindOffset = 59;
  static constexpr size_t kFamilyCodeOffset = 60;
  static constexpr size_t kInfoWordOffset = 115;
  static constexpr size_t kEepromBaseOffset = 119;
  static constexpr size_t kWordAOffset = 130;
  static constexpr size_t kWordBOffset = 1253;
  // Name variants 1 to 5: variant v has its rule byte at 1285 + v and its two
  // replacement words at 1264 + 2v and 1274 + 2v.
  static constexpr int kVariantCount = 5;
  static constexpr size_t kVariantWordABase = 1264;
  static constexpr size_t kVariantWordBBase = 1274;
  static constexpr size_t kVariantRuleBase = 1285;

  std::array<uint8_t, kSize> Bytes{};

  uint8_t U8(size_t off) const { return Bytes[off]; }
  uint16_t U16(size_t off) const { return static_cast<uint16_t>(Bytes[off] | (Bytes[off + 1] << 8)); }
  uint32_t U32(size_t off) const {
    return static_cast<uint32_t>(Bytes[off]) | (static_cast<uint32_t>(Bytes[off + 1]) << 8) |
           (static_cast<uint32_t>(Bytes[off + 2]) << 16) | (static_cast<uint32_t>(Bytes[off + 3]) << 24);
  }
  void SetU8(size_t off, uint8_t v) { Bytes[off] = v; }
  void SetU16(size_t off, uint16_t v) {
    Bytes[off] = static_cast<uint8_t>(v);
    Bytes[off + 1] = static_cast<uint8_t>(v >> 8);
  }
  void SetU32(size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) Bytes[off + i] = static_cast<uint8_t>(v >> (8 * i));
  }

  // The part name. A length byte above 32 is read as 32: the name never runs
  // into the fields behind it.
  std::string Name() const {
    size_t len = Bytes[kNameOffset];
    if (len > kNameMax) len = kNameMax;
    return std::string(reinterpret_cast<const char*>(&Bytes[kNameOffset + 1]), len);
  }
  // Writes the name cut to 32 characters.
  void SetName(const std::string& name) {
    size_t len = name.size() > kNameMax ? kNameMax : name.size();
    Bytes[kNameOffset] = static_cast<uint8_t>(len);
    std::memcpy(&Bytes[kNameOffset + 1], name.data(), len);
  }
  char Kind() const { return static_cast<char>(Bytes[kKindOffset]); }
  uint8_t FamilyCode() const { return Bytes[kFamilyCodeOffset]; }
  uint16_t InfoWord() const { return U16(kInfoWordOffset); }
  uint32_t EepromBase() const { return U32(kEepromBaseOffset); }
  uint16_t WordA() const { return U16(kWordAOffset); }
  uint16_t WordB() const { return U16(kWordBOffset); }
  // "C" and "I" mark a device record ("F" a text record).
  bool IsDeviceRecord() const { return Kind() == 'C' || Kind() == 'I'; }

  void SetKind(char k) { Bytes[kKindOffset] = static_cast<uint8_t>(k); }
  void SetFamilyCode(uint8_t v) { Bytes[kFamilyCodeOffset] = v; }
  void SetEepromBase(uint32_t v) { SetU32(kEepromBaseOffset, v); }
  void SetWordA(uint16_t v) { SetU16(kWordAOffset, v); }
  void SetWordB(uint16_t v) { SetU16(kWordBOffset, v); }

  // Variant v, 1 to 5 (another number raises Exception).
  uint8_t VariantRule(int v) const { return Bytes[kVariantRuleBase + VariantSlot(v)]; }
  uint16_t VariantWordA(int v) const { return U16(kVariantWordABase + 2 * VariantSlot(v)); }
  uint16_t VariantWordB(int v) const { return U16(kVariantWordBBase + 2 * VariantSlot(v)); }
  void SetVariant(int v, uint8_t rule, uint16_t wordA, uint16_t wordB) {
    size_t slot = VariantSlot(v);
    Bytes[kVariantRuleBase + slot] = rule;
    SetU16(kVariantWordABase + 2 * slot, wordA);
    SetU16(kVariantWordBBase + 2 * slot, wordB);
  }

 private:
  static size_t VariantSlot(int v) {
    if (v < 1 || v > kVariantCount) throw Exception("Name variant " + std::to_string(v) + " does not exist (1 to 5)");
    return static_cast<size_t>(v);
  }
};
static_assert(sizeof(TChipRecord) == TChipRecord::kSize, "TChipRecord must be exactly 4096 bytes");
