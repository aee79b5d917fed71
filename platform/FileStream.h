// A file opened for reading only, with random access: behind the platform
// boundary. The handle is closed when the object goes away.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class ReadOnlyFile {
 public:
  // Opens an existing file for reading (others may go on reading and writing
  // it); nullptr when it cannot be opened.
  static std::unique_ptr<ReadOnlyFile> Open(const std::string& path);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // The file's size in bytes; empty when the platform cannot tell it.
  std::optional<uint64_t> Size() const;
  // Reads count bytes at offset into buffer. True only when all count bytes
  // were read; false for a failed read or one that ends early.
  bool ReadAt(uint64_t offset, void* buffer, uint32_t count) const;
  // Reads up to count bytes at the file pointer (the start of the file after
  // Open) into buffer and moves the pointer past them; done says how many
  // were read, fewer than count only at the end of the file or on a failure.
  // False for a failed read.
  bool Read(void* buffer, uint32_t count, uint32_t& done) const;

 private:
  struct Key {};  // only Open makes one

 public:
  ReadOnlyFile(Key, void* handle) : handle_(handle) {}

 private:
  void* handle_;  // HANDLE
};

}  // namespace platform
