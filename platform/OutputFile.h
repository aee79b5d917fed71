// A file that the library writes from its start: created when missing,
// emptied when present, opened for reading and writing and shared with no
// one while it is open. Behind the platform boundary; the handle is closed
// when the object goes away.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class OutputFile {
 public:
  // What a failed creation reports: the full path that was tried and the
  // system's own text of the reason.
  struct Failure {
    std::string fullPath;
    std::string reason;
  };

  // nullptr when the file cannot be created; failure then tells why.
  static std::unique_ptr<OutputFile> Create(const std::string& path, Failure& failure);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends all size bytes; false when the system took fewer.
  bool Write(const void* data, std::size_t size);

 private:
  struct Key {};  // only Create makes one

 public:
  OutputFile(Key, void* handle) : handle_(handle) {}

 private:
  void* handle_;  // HANDLE
};

// The path made absolute against the current folder, as the system does it;
// the path itself when the system cannot.
std::string FullPathName(const std::string& path);

// The system's text for an error code, without the line end and the full
// stop that the system puts after it; empty when it has none.
std::string SystemErrorText(uint32_t code);

}  // namespace platform
