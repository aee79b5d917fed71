#include "support/LogBuffer.h"

void LogBuffer::AppendLine(const std::string& text) {
  bytes_.append(text);
  bytes_.append("\r\n", 2);
}

void LogBuffer::Clear() noexcept {
  // Give the memory back as well: the buffer can grow large while logging is off.
  std::string().swap(bytes_);
}
