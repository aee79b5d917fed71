// The parts the simulated tool knows, with the layout of their memories.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace toolsim {

// Vendor memory types.
constexpr uint32_t kTypeProgram = 0x01;
constexpr uint32_t kTypeRam = 0x02;
constexpr uint32_t kTypeEeprom = 0x08;
constexpr uint32_t kTypeConfig = 0x20;
constexpr uint32_t kTypeDeviceId = 0x80;
constexpr uint32_t kReadFlag = 0x10000000;

// One memory of a part: where the tool places it, how its addresses count,
// and where its bytes lie in the IDE's HEX layout.
struct RegionLayout {
  uint32_t type = 0;
  uint32_t start = 0;      // first address, in address units
  uint32_t size = 0;       // bytes
  uint32_t unitBytes = 1;  // bytes per address unit
  bool writable = true;    // by DBTWriteMemory
  bool relativeAddresses = false;  // an address below the length counts from start
  bool inHexFile = false;  // programmed from, and verified against, HEX files
  bool blankIsFF = true;   // RAM starts at 0x00 instead
  uint32_t hexBase = 0;    // HEX byte address of the region's first byte
  uint32_t hexStride = 1;  // HEX bytes per region byte (2: each byte + one pad byte)

  // Address units the region spans.
  uint32_t Units() const { return (size + unitBytes - 1) / unitBytes; }
};

constexpr std::size_t kRegionCount = 5;

struct PartInfo {
  const char* name;
  std::array<RegionLayout, kRegionCount> regions;  // program, EEPROM, config, device ID, RAM
  uint32_t deviceId;
  uint32_t pcStep;  // address units per instruction
};

// The part of that exact name (case-sensitive), or nullptr.
const PartInfo* FindPart(const std::string& name);
// The region of a plain memory type, or nullptr.
const RegionLayout* FindRegion(const PartInfo& part, uint32_t type);
// Index of the region of a plain memory type in PartInfo::regions, or -1.
int RegionIndex(const PartInfo& part, uint32_t type);

}  // namespace toolsim
