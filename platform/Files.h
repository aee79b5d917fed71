// Files and folders, behind the platform boundary (Windows API in the Windows
// build). Paths are ANSI strings as the IDE and the vendor DLL use them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

bool FileExists(const std::string& path);       // an existing file, not a folder
bool DirectoryExists(const std::string& path);  // an existing folder
// Creates the folder and every missing folder above it; true when it exists afterwards.
bool ForceDirectories(const std::string& path);

// Last-modification time as the file-age value of the platform: the local time
// packed in DOS form (date in the high word, time in the low word, 2-second steps).
// Empty when the file does not exist.
std::optional<int32_t> FileAge(const std::string& path);

struct DirEntry {
  std::string name;
  bool isDirectory = false;
};
// Every entry that matches a pattern such as "C:\\dir\\*.*" ("." and ".." included,
// as the file system reports them).
std::vector<DirEntry> ListDirectory(const std::string& pattern);

// Result of writing a whole file: the step that failed, if any.
enum class WriteResult { Ok, CannotCreate, WriteFailed };
// Creates (or empties) the file and writes the bytes; the file is closed on every path.
WriteResult WriteWholeFile(const std::string& path, const void* data, size_t size);

// Reads a whole file; empty optional when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::string& path);

bool CopyFileOver(const std::string& from, const std::string& to);
bool DeleteFileAt(const std::string& path);

// Clears a file's read-only, hidden and system attributes, so that it can be
// written and replaced like any other; true when it is such a file afterwards
// (false for a missing path or a folder).
bool MakeFileOrdinary(const std::string& path);
// Writes the bytes of the file `from` into the file `to`, which is created or
// emptied and becomes an ordinary writable file: unlike CopyFileOver, none of
// `from`'s attributes is taken along. False when `from` cannot be read or `to`
// cannot be written.
bool CopyFileContents(const std::string& from, const std::string& to);

// The long form of a path: made absolute against the current folder, every
// component in its long form as the file system reports it, no trailing
// backslash; a path of three characters or less comes back unchanged, and a
// component that cannot be found is left as written.
std::string LongPathName(const std::string& path);

}  // namespace platform
