#include "platform/Environment.h"

#include <windows.h>

#include <vector>

namespace platform {

std::optional<std::string> ExpandEnvironment(const std::string& text, size_t capacity) {
  std::vector<char> buf(capacity + 1, '\0');
  DWORD n = ExpandEnvironmentStringsA(text.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
  if (n == 0 || n > buf.size()) return std::nullopt;
  return std::string(buf.data());
}

}  // namespace platform
