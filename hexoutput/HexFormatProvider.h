// Hex formatters and their registry. Before a memory region of the target goes
// into an Intel HEX file, a formatter maps its start address and bytes to the
// layout that the IDE's HEX files use for the part's family (doubled addresses,
// EEPROM bytes padded to words, EEPROM placed at the part's base). The registry
// says which formatter serves which writer memory kinds of which families; a
// provider, made per HEX file for one part name, looks the part up in the
// device database on first use and hands out one formatter per kind.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "idefiles/ChipRecord.h"
#include "support/Exception.h"

// Writer memory kinds: the target memory that a region handed to the writer
// belongs to.
constexpr uint8_t kWriterKindEeprom = 0;
constexpr uint8_t kWriterKindProgram = 1;
constexpr uint8_t kWriterKindConfig = 2;
constexpr uint8_t kWriterKindCount = 3;

// Raised by hex output: no record of the part, no formatter for a kind, or a
// region that does not fit the file's 32-bit address range.
class EHexOutputError : public Exception {
 public:
  using Exception::Exception;
};

extern const char* const kHexChipNotSupported;  // "Writting this chip to a hex file not supported"
extern const char* const kHexNoFormater;        // "No formater available for this hex file"

// One memory region: its start address and its bytes (may be empty).
struct TChipMemRec {
  uint32_t Address = 0;
  std::vector<uint8_t> Data;
};

// The part data that the formatters need, taken from the found device record.
class TDeviceInfo {
 public:
  explicit TDeviceInfo(const TChipRecord& Rec) : EepromBase(Rec.EepromBase()) {}
  uint32_t EepromBase;
};

class THexFormaterBase;
// A formatter "class reference": makes a new formatter of one class bound to a
// device info. Every formatter class has a static Create of this form.
using THexFormaterClass = std::unique_ptr<THexFormaterBase> (*)(const TDeviceInfo& Info);

// Maps one region to the HEX layout. The device info is borrowed from the
// provider that made the formatter and outlives it.
class THexFormaterBase {
 public:
  explicit THexFormaterBase(const TDeviceInfo& Info) : DeviceInfo(Info) {}
  virtual ~THexFormaterBase() = default;
  THexFormaterBase(const THexFormaterBase&) = delete;
  THexFormaterBase& operator=(const THexFormaterBase&) = delete;

  // Sets Dst.Address and replaces Dst.Data with the output bytes; Src stays as
  // it is. Address arithmetic is on 32 bits and wraps.
  virtual void Convert(const TChipMemRec& Src, TChipMemRec& Dst) const = 0;
  // True for a formatter whose Convert copies the bytes unchanged, with
  // Converted set to the address that Convert gives a region at Address: the
  // writer then encodes the caller's bytes where they lie. False (the
  // default) for one that changes the bytes.
  virtual bool KeepsBytes(uint32_t Address, uint32_t& Converted) const;

 protected:
  const TDeviceInfo& DeviceInfo;
};

// EEPROM of families 0 and 1: address doubled and ORed with twice the EEPROM
// base, every byte followed by a zero byte.
class TFormatPic16EEPROM : public THexFormaterBase {
 public:
  using THexFormaterBase::THexFormaterBase;
  static std::unique_ptr<THexFormaterBase> Create(const TDeviceInfo& Info);
  void Convert(const TChipMemRec& Src, TChipMemRec& Dst) const override;
};

// Program and configuration memory of families 0 and 1: address doubled.
class TFormatPic16Prog : public THexFormaterBase {
 public:
  using THexFormaterBase::THexFormaterBase;
  static std::unique_ptr<THexFormaterBase> Create(const TDeviceInfo& Info);
  void Convert(const TChipMemRec& Src, TChipMemRec& Dst) const override;
  bool KeepsBytes(uint32_t Address, uint32_t& Converted) const override;
};

// Every kind of families 2 to 5, 7 and 8: address and bytes unchanged.
class TFormatPicGeneral : public THexFormaterBase {
 public:
  using THexFormaterBase::THexFormaterBase;
  static std::unique_ptr<THexFormaterBase> Create(const TDeviceInfo& Info);
  void Convert(const TChipMemRec& Src, TChipMemRec& Dst) const override;
  bool KeepsBytes(uint32_t Address, uint32_t& Converted) const override;
};

// Program and configuration memory of family 6: address doubled. (The name is
// the one the IDE's tools have always used.)
class TFromatGubMpLabProg : public THexFormaterBase {
 public:
  using THexFormaterBase::THexFormaterBase;
  static std::unique_ptr<THexFormaterBase> Create(const TDeviceInfo& Info);
  void Convert(const TChipMemRec& Src, TChipMemRec& Dst) const override;
  bool KeepsBytes(uint32_t Address, uint32_t& Converted) const override;
};

// EEPROM of family 6: placed in the fixed upper range, (address OR 0x7F0000)
// doubled, bytes unpadded.
class TFormatGubEEProm : public THexFormaterBase {
 public:
  using THexFormaterBase::THexFormaterBase;
  static std::unique_ptr<THexFormaterBase> Create(const TDeviceInfo& Info);
  void Convert(const TChipMemRec& Src, TChipMemRec& Dst) const override;
  bool KeepsBytes(uint32_t Address, uint32_t& Converted) const override;
};

// One registry entry: a formatter class, the writer memory kinds it serves
// (bit k = kind k) and the families it serves (bit f = family f, 0 to 15).
class THexFormaterInfo {
 public:
  THexFormaterInfo(THexFormaterClass FormaterClass, uint8_t Kinds, uint16_t Families)
      : FormaterClass(FormaterClass), Kinds(Kinds), Families(Families) {}
  // True when the entry serves Kind for Family; a family above 15 is never served.
  bool Serves(uint8_t Kind, uint8_t Family) const {
    return Kind < 8 && Family < 16 && ((Kinds >> Kind) & 1u) != 0 && ((Families >> Family) & 1u) != 0;
  }

  THexFormaterClass FormaterClass;
  uint8_t Kinds;
  uint16_t Families;
};

// The registry: entries in registration order, owned. The earlier entry wins
// when two serve the same kind and family.
class TRegisteredHexFormaters {
 public:
  size_t Count() const { return Entries.size(); }
  const THexFormaterInfo& Items(size_t Index) const { return *Entries.at(Index); }
  void Add(std::unique_ptr<THexFormaterInfo> Info);

 private:
  std::vector<std::unique_ptr<THexFormaterInfo>> Entries;
};

// The process-wide registry, made on the first call.
TRegisteredHexFormaters& GetRegisteredHexFormaters();
// Appends Info to the registry, which owns it from then on.
void RegisterHexFormater(std::unique_ptr<THexFormaterInfo> Info);

// Start-up of the unit: the five default registrations, in their fixed order.
// Runs once; a second call before FinalizeHexFormatProvider does nothing.
void InitializeHexFormatProvider();
// Unload of the unit: frees the registry and every entry.
void FinalizeHexFormatProvider();

// How the provider finds a part: the device database's lookup by part name,
// name variant or record number. Answers False when the part is not found.
using TDeviceLookup = std::function<bool(const std::string& Key, TChipRecord& Rec)>;

// The lookup that providers use when none is given: set by the library at
// start-up to the device database's FindDevice. Unset, every part is unknown.
void SetDefaultDeviceLookup(TDeviceLookup Lookup);
const TDeviceLookup& GetDefaultDeviceLookup();

class THexFormatProviderBase {
 public:
  THexFormatProviderBase() = default;
  virtual ~THexFormatProviderBase() = default;
  THexFormatProviderBase(const THexFormatProviderBase&) = delete;
  THexFormatProviderBase& operator=(const THexFormatProviderBase&) = delete;

  // The formatter of writer memory kind Kind, borrowed from the provider.
  // Raises EHexOutputError kHexNoFormater when the kind has none.
  virtual THexFormaterBase& GetFormater(uint8_t Kind);

 protected:
  std::unique_ptr<THexFormaterBase> Formaters[kWriterKindCount];
};

class THexFormatProvider : public THexFormatProviderBase {
 public:
  // No lookup yet: the part is looked up by the first GetFormater.
  explicit THexFormatProvider(std::string ChipName);
  THexFormatProvider(std::string ChipName, TDeviceLookup Lookup);
  ~THexFormatProvider() override;

  // Looks the part up while it has not been found (again after each failure:
  // kHexChipNotSupported), then answers the kind's formatter.
  THexFormaterBase& GetFormater(uint8_t Kind) override;

  const std::string& GetChipName() const { return ChipName; }
  bool IsLoaded() const { return Loaded; }

 protected:
  // Fills each kind's slot with a new instance of the first registry entry
  // that serves the kind for Family.
  virtual void SelectFormaters(uint8_t Family);

 private:
  std::string ChipName;
  TDeviceLookup Lookup;
  bool Loaded = false;
  std::unique_ptr<TDeviceInfo> DeviceInfo;
};
