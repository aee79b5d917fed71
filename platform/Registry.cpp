#include "platform/Registry.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace platform {

namespace {
// Closes the key on every way out.
struct Key {
  HKEY h = nullptr;
  ~Key() {
    if (h) RegCloseKey(h);
  }
};
}  // namespace

RegistryValue ReadLocalMachineValue(const std::string& KeyName, const std::string& Name) {
  std::string path = KeyName;
  while (!path.empty() && path.back() == '\\') path.pop_back();
  RegistryValue out;
  Key key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key.h) != ERROR_SUCCESS) {
    key.h = nullptr;
    return out;
  }
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key.h, Name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return out;
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    out.Type = RegistryValueType::Other;
    return out;
  }
  // The value may grow between the two queries: ask again with the size given.
  std::vector<char> buf;
  LONG rc;
  do {
    buf.assign(size + 1, '\0');
    size = static_cast<DWORD>(buf.size() - 1);
    rc = RegQueryValueExA(key.h, Name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size);
  } while (rc == ERROR_MORE_DATA);
  if (rc != ERROR_SUCCESS) return out;
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    out.Type = RegistryValueType::Other;
    return out;
  }
  out.Type = RegistryValueType::String;
  out.Text.assign(buf.data(), strnlen(buf.data(), size));
  return out;
}

}  // namespace platform
