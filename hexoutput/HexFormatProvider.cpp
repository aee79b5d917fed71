#include "hexoutput/HexFormatProvider.h"

#include <stdexcept>
#include <utility>

const char* const kHexChipNotSupported = "Writting this chip to a hex file not supported";
const char* const kHexNoFormater = "No formater available for this hex file";

namespace {

// Convert of a formatter that keeps the bytes: its own address mapping and a
// copy of Src's bytes, so that Convert and KeepsBytes cannot disagree.
void CopyRegion(const THexFormaterBase& Formater, const TChipMemRec& Src, TChipMemRec& Dst) {
  uint32_t address = 0;
  Formater.KeepsBytes(Src.Address, address);
  Dst.Address = address;
  Dst.Data.assign(Src.Data.begin(), Src.Data.end());
}

std::unique_ptr<TRegisteredHexFormaters> RegisteredHexFormaters;
bool DefaultsRegistered = false;

TDeviceLookup& DefaultDeviceLookup() {
  static TDeviceLookup lookup;
  return lookup;
}

}  // namespace

// --- formatters -------------------------------------------------------------

bool THexFormaterBase::KeepsBytes(uint32_t, uint32_t&) const { return false; }

std::unique_ptr<THexFormaterBase> TFormatPic16EEPROM::Create(const TDeviceInfo& Info) {
  return std::make_unique<TFormatPic16EEPROM>(Info);
}

void TFormatPic16EEPROM::Convert(const TChipMemRec& Src, TChipMemRec& Dst) const {
  // OR, not addition: EEPROM addresses that already carry the base land on
  // the same place as those counted from 0.
  Dst.Address = (Src.Address * 2u) | (DeviceInfo.EepromBase * 2u);
  const size_t n = Src.Data.size();
  if (n > Dst.Data.max_size() / 2) throw std::length_error("EEPROM region too large");
  Dst.Data.assign(2 * n, 0);
  for (size_t i = 0; i < n; ++i) Dst.Data[2 * i] = Src.Data[i];
}

std::unique_ptr<THexFormaterBase> TFormatPic16Prog::Create(const TDeviceInfo& Info) {
  return std::make_unique<TFormatPic16Prog>(Info);
}

void TFormatPic16Prog::Convert(const TChipMemRec& Src, TChipMemRec& Dst) const { CopyRegion(*this, Src, Dst); }

bool TFormatPic16Prog::KeepsBytes(uint32_t Address, uint32_t& Converted) const {
  Converted = Address * 2u;
  return true;
}

std::unique_ptr<THexFormaterBase> TFormatPicGeneral::Create(const TDeviceInfo& Info) {
  return std::make_unique<TFormatPicGeneral>(Info);
}

void TFormatPicGeneral::Convert(const TChipMemRec& Src, TChipMemRec& Dst) const { CopyRegion(*this, Src, Dst); }

bool TFormatPicGeneral::KeepsBytes(uint32_t Address, uint32_t& Converted) const {
  Converted = Address;
  return true;
}

std::unique_ptr<THexFormaterBase> TFromatGubMpLabProg::Create(const TDeviceInfo& Info) {
  return std::make_unique<TFromatGubMpLabProg>(Info);
}

void TFromatGubMpLabProg::Convert(const TChipMemRec& Src, TChipMemRec& Dst) const { CopyRegion(*this, Src, Dst); }

bool TFromatGubMpLabProg::KeepsBytes(uint32_t Address, uint32_t& Converted) const {
  Converted = Address * 2u;
  return true;
}

std::unique_ptr<THexFormaterBase> TFormatGubEEProm::Create(const TDeviceInfo& Info) {
  return std::make_unique<TFormatGubEEProm>(Info);
}

void TFormatGubEEProm::Convert(const TChipMemRec& Src, TChipMemRec& Dst) const { CopyRegion(*this, Src, Dst); }

bool TFormatGubEEProm::KeepsBytes(uint32_t Address, uint32_t& Converted) const {
  Converted = (Address | 0x7F0000u) * 2u;
  return true;
}

// --- registry ---------------------------------------------------------------

void TRegisteredHexFormaters::Add(std::unique_ptr<THexFormaterInfo> Info) {
  if (Info) Entries.push_back(std::move(Info));
}

TRegisteredHexFormaters& GetRegisteredHexFormaters() {
  if (!RegisteredHexFormaters) RegisteredHexFormaters = std::make_unique<TRegisteredHexFormaters>();
  return *RegisteredHexFormaters;
}

void RegisterHexFormater(std::unique_ptr<THexFormaterInfo> Info) {
  GetRegisteredHexFormaters().Add(std::move(Info));
}

void InitializeHexFormatProvider() {
  if (DefaultsRegistered) return;
  // The order is the registry order: the earlier entry wins.
  RegisterHexFormater(std::make_unique<THexFormaterInfo>(&TFormatPic16EEPROM::Create, 0x01, 0x0003));
  RegisterHexFormater(std::make_unique<THexFormaterInfo>(&TFormatPic16Prog::Create, 0x06, 0x0003));
  RegisterHexFormater(std::make_unique<THexFormaterInfo>(&TFormatPicGeneral::Create, 0x07, 0x01BC));
  RegisterHexFormater(std::make_unique<THexFormaterInfo>(&TFromatGubMpLabProg::Create, 0x06, 0x0040));
  RegisterHexFormater(std::make_unique<THexFormaterInfo>(&TFormatGubEEProm::Create, 0x01, 0x0040));
  DefaultsRegistered = true;
}

void FinalizeHexFormatProvider() {
  RegisteredHexFormaters.reset();
  DefaultsRegistered = false;
}

void SetDefaultDeviceLookup(TDeviceLookup Lookup) { DefaultDeviceLookup() = std::move(Lookup); }

const TDeviceLookup& GetDefaultDeviceLookup() { return DefaultDeviceLookup(); }

// --- provider ---------------------------------------------------------------

THexFormaterBase& THexFormatProviderBase::GetFormater(uint8_t Kind) {
  // A kind outside 0..2 has no slot: refused like a kind without formatter.
  if (Kind >= kWriterKindCount || !Formaters[Kind]) throw EHexOutputError(kHexNoFormater);
  return *Formaters[Kind];
}

THexFormatProvider::THexFormatProvider(std::string ChipName)
    : THexFormatProvider(std::move(ChipName), GetDefaultDeviceLookup()) {}

THexFormatProvider::THexFormatProvider(std::string ChipName, TDeviceLookup Lookup)
    : ChipName(std::move(ChipName)), Lookup(std::move(Lookup)) {}

THexFormatProvider::~THexFormatProvider() {
  // The formatters borrow the device info: free them first.
  for (auto& f : Formaters) f.reset();
  DeviceInfo.reset();
}

THexFormaterBase& THexFormatProvider::GetFormater(uint8_t Kind) {
  if (!Loaded) {
    // A record of its own for each attempt; an exception of the lookup passes
    // on and leaves the provider unloaded, as does a part that is not found.
    TChipRecord rec;
    if (!Lookup || !Lookup(ChipName, rec)) throw EHexOutputError(kHexChipNotSupported);
    DeviceInfo = std::make_unique<TDeviceInfo>(rec);
    SelectFormaters(rec.FamilyCode());
    Loaded = true;
  }
  return THexFormatProviderBase::GetFormater(Kind);
}

void THexFormatProvider::SelectFormaters(uint8_t Family) {
  const TRegisteredHexFormaters& registry = GetRegisteredHexFormaters();
  for (uint8_t kind = 0; kind < kWriterKindCount; ++kind) {
    Formaters[kind].reset();
    for (size_t i = 0; i < registry.Count() && !Formaters[kind]; ++i) {
      const THexFormaterInfo& info = registry.Items(i);
      if (info.FormaterClass != nullptr && info.Serves(kind, Family)) Formaters[kind] = info.FormaterClass(*DeviceInfo);
    }
  }
}
