// The debug log's in-memory buffer: plain lines, each ended by CR LF, kept as
// the bytes that the log file receives. Pure: no Windows calls.
#pragma once
#include <cstddef>
#include <string>

class LogBuffer {
 public:
  // Appends the text unchanged (CR or LF inside it included), then CR LF.
  void AppendLine(const std::string& text);
  // Every byte gathered since the last Clear, in the order appended.
  const std::string& Bytes() const noexcept { return bytes_; }
  std::size_t Size() const noexcept { return bytes_.size(); }
  bool Empty() const noexcept { return bytes_.empty(); }
  void Clear() noexcept;

 private:
  std::string bytes_;
};
