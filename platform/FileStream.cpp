#include "platform/FileStream.h"

#include <windows.h>

namespace platform {

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::Open(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<ReadOnlyFile>(Key{}, h);
}

ReadOnlyFile::~ReadOnlyFile() { CloseHandle(static_cast<HANDLE>(handle_)); }

std::optional<uint64_t> ReadOnlyFile::Size() const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(static_cast<HANDLE>(handle_), &size) || size.QuadPart < 0) return std::nullopt;
  return static_cast<uint64_t>(size.QuadPart);
}

bool ReadOnlyFile::ReadAt(uint64_t offset, void* buffer, uint32_t count) const {
  auto* p = static_cast<char*>(buffer);
  while (count > 0) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    if (!ReadFile(static_cast<HANDLE>(handle_), p, count, &done, &at) || done == 0) return false;
    p += done;
    offset += done;
    count -= done;
  }
  return true;
}

bool ReadOnlyFile::Read(void* buffer, uint32_t count, uint32_t& done) const {
  auto* p = static_cast<char*>(buffer);
  done = 0;
  while (done < count) {
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(handle_), p + done, count - done, &got, nullptr)) return false;
    if (got == 0) break;  // end of file
    done += got;
  }
  return true;
}

}  // namespace platform
