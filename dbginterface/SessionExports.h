// The identity, option and session exports, and what the execution exports
// need to know of the session that they set up.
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
  static constexpr uint8_t kProgrammerMode = 1;
};

// True when the target settings that the tool interface last took (through
// DBG_SET_TARGET_MODE, the only way the tool's mode changes) make the tool a
// programmer only. False at load.
bool TargetWorksAsProgrammer() noexcept;
