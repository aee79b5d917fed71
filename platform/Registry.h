// The registry, read only, behind the platform boundary.
#pragma once
#include <string>

namespace platform {

// What a value read gave: no value (or a key that did not open), a string
// (REG_SZ or REG_EXPAND_SZ, taken as stored, up to its first NUL), or a value
// of any other type.
enum class RegistryValueType { Missing, String, Other };

struct RegistryValue {
  RegistryValueType Type = RegistryValueType::Missing;
  std::string Text;  // the string; empty unless Type is String
};

// Opens Key under HKEY_LOCAL_MACHINE read-only, reads the value Name and
// closes the key again before it returns. Trailing backslashes of Key are
// ignored.
RegistryValue ReadLocalMachineValue(const std::string& Key, const std::string& Name);

}  // namespace platform
