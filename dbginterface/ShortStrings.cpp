#include "dbginterface/ShortStrings.h"

#include <algorithm>
#include <cstring>

void CopyToErrMsg(const std::string& text, uint8_t* buffer, uint32_t capacity) noexcept {
  if (!buffer) return;  // the IDE passed no buffer: nothing to write into
  std::size_t n = std::min(text.size(), kShortStringMaxLength);
  n = std::min<std::size_t>(n, capacity & 0xFFu);
  buffer[0] = static_cast<uint8_t>(n);
  std::memcpy(buffer + 1, text.data(), n);
}

void WriteShortStringResult(uint8_t* result, const std::string& text) noexcept {
  CopyToErrMsg(text, result, kShortStringMaxLength);
}

std::string ReadShortString(const uint8_t* value) {
  if (!value) return std::string();
  return std::string(reinterpret_cast<const char*>(value + 1), value[0]);
}
