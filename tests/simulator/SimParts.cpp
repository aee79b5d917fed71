/*
 * Holds a constant table of parts and looks up parts by name and regions by memory type. Each row
 * is built by nesting small helpers that take a region by value, change a few fields and return
 * it. The order of the regions matters: the simulator takes regions[0] as program memory, and its
 * memory images use the same indexes.
 */
#include "tests/simulator/SimParts.h"

namespace toolsim {

namespace {

// Start counts in address units but size in bytes: 0x4000 bytes at 2 bytes per unit span 0x2000
// addresses.
RegionLayout Region(uint32_t type, uint32_t start, uint32_t size, uint32_t unitBytes) {
  RegionLayout r;
  r.type = type;
  r.start = start;
  r.size = size;
  r.unitBytes = unitBytes;
  return r;
}

// With stride 2 each region byte takes two HEX addresses: byte 3 of an EEPROM based at 0x4200 lies
// at 0x4206.
RegionLayout InHex(RegionLayout r, uint32_t hexBase, uint32_t hexStride = 1) {
  r.inHexFile = true;
  r.hexBase = hexBase;
  r.hexStride = hexStride;
  return r;
}

RegionLayout Eeprom(RegionLayout r) {
  r.relativeAddresses = true;
  return r;
}

RegionLayout DeviceId(RegionLayout r) {
  r.writable = false;
  return r;
}

RegionLayout Ram(RegionLayout r) {
  r.blankIsFF = false;
  return r;
}

// PIC16 (word-addressed program memory, HEX addresses doubled, EEPROM bytes
// padded to words at 0x4200), PIC18 (byte addresses kept in the HEX file) and
// dsPIC30F (HEX addresses doubled, EEPROM at (address | 0x7F0000) * 2).
const PartInfo kParts[] = {
    {"PIC16F877A",
     {InHex(Region(kTypeProgram, 0, 0x4000, 2), 0),
      Eeprom(InHex(Region(kTypeEeprom, 0, 0x100, 1), 0x4200, 2)),
      InHex(Region(kTypeConfig, 0x2007, 2, 2), 0x2007 * 2),
      DeviceId(Region(kTypeDeviceId, 0x2006, 2, 2)),
      Ram(Region(kTypeRam, 0, 0x200, 1))},
     0x0E23, 1},
    {"PIC18F452",
     {InHex(Region(kTypeProgram, 0, 0x8000, 1), 0),
      Eeprom(InHex(Region(kTypeEeprom, 0xF00000, 0x100, 1), 0xF00000)),
      InHex(Region(kTypeConfig, 0x300000, 0x0E, 1), 0x300000),
      DeviceId(Region(kTypeDeviceId, 0x3FFFFE, 2, 1)),
      Ram(Region(kTypeRam, 0, 0x1000, 1))},
     0x0424, 2},
    {"dsPIC30F4011",
     {InHex(Region(kTypeProgram, 0, 0x10000, 2), 0),
      Eeprom(InHex(Region(kTypeEeprom, 0x7FFC00, 0x800, 2), (0x7FFC00 | 0x7F0000) * 2)),
      InHex(Region(kTypeConfig, 0xF80000, 0x1C, 2), 0xF80000 * 2),
      DeviceId(Region(kTypeDeviceId, 0xFF0000, 4, 2)),
      Ram(Region(kTypeRam, 0, 0x1000, 1))},
     0x0101, 2},
    {"dsPIC30F6014",
     {InHex(Region(kTypeProgram, 0, 0x30000, 2), 0),
      Eeprom(InHex(Region(kTypeEeprom, 0x7FF000, 0x2000, 2), (0x7FF000 | 0x7F0000) * 2)),
      InHex(Region(kTypeConfig, 0xF80000, 0x1C, 2), 0xF80000 * 2),
      DeviceId(Region(kTypeDeviceId, 0xFF0000, 4, 2)),
      Ram(Region(kTypeRam, 0, 0x2000, 1))},
     0x0160, 2},
};

}  // namespace

// The result points into the constant table, so it stays valid and two results can be compared by
// address to tell whether the part is the same.
const PartInfo* FindPart(const std::string& name) {
  for (const PartInfo& p : kParts)
    if (name == p.name) return &p;
  return nullptr;
}

int RegionIndex(const PartInfo& part, uint32_t type) {
  for (std::size_t i = 0; i < part.regions.size(); ++i)
    if (part.regions[i].type == type) return static_cast<int>(i);
  return -1;
}

const RegionLayout* FindRegion(const PartInfo& part, uint32_t type) {
  int i = RegionIndex(part, type);
  return i < 0 ? nullptr : &part.regions[static_cast<std::size_t>(i)];
}

}  // namespace toolsim
