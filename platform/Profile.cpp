#include "platform/Profile.h"

#include <windows.h>

#include <vector>

namespace platform {

namespace {
// GetPrivateProfileString into a buffer that grows until the answer fits.
// `slack` is the number of characters the API keeps back when it truncates.
std::string ProfileQuery(const char* file, const char* section, const char* key, const char* def, DWORD slack) {
  std::vector<char> buf(4096);
  for (;;) {
    DWORD n = GetPrivateProfileStringA(section, key, def, buf.data(), static_cast<DWORD>(buf.size()), file);
    if (n + slack < buf.size() || buf.size() >= (1u << 24)) return std::string(buf.data(), n);
    buf.resize(buf.size() * 4);
  }
}

// Splits a list of NUL-terminated strings ended by an empty one.
std::vector<std::string> SplitNulList(const std::string& block) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < block.size()) {
    size_t end = block.find('\0', pos);
    if (end == std::string::npos) end = block.size();
    if (end == pos) break;
    out.push_back(block.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}
}  // namespace

std::string ReadProfileString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& defaultValue) {
  return ProfileQuery(file.c_str(), section.c_str(), key.c_str(), defaultValue.c_str(), 1);
}

std::vector<std::string> ReadProfileKeys(const std::string& file, const std::string& section) {
  return SplitNulList(ProfileQuery(file.c_str(), section.c_str(), nullptr, "", 2));
}

bool ProfileKeyExists(const std::string& file, const std::string& section, const std::string& key) {
  for (const auto& k : ReadProfileKeys(file, section))
    if (CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, k.c_str(), -1, key.c_str(), -1) == CSTR_EQUAL)
      return true;
  return false;
}

bool WriteProfileValue(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value) {
  return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != 0;
}

void FlushProfile(const std::string& file) { WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str()); }

}  // namespace platform
