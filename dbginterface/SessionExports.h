// The block that the IDE hands to the session exports' target-mode command.
#pragma once
#include <cstddef>
#include <cstdint>

// The block that the IDE passes to DBG_SET_TARGET_MODE, read by offset (the
// IDE builds and owns it; the bytes between and after these are not read).
struct TTargetModeBlock {
  // The address of the target part's 4096-byte device record; 0: no record.
  static constexpr std::size_t kChipRecordOffset = 4;
  // 1: the tool works as a programmer only; any other value: as a debugger.
  static constexpr std::size_t kTargetModeOffset = 12;
};
