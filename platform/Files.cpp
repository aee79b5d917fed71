#include "platform/Files.h"

#include <windows.h>

namespace platform {

namespace {
DWORD Attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

// RAII owner of a Win32 handle.
struct Handle {
  HANDLE h;
  explicit Handle(HANDLE v) : h(v) {}
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return h != INVALID_HANDLE_VALUE; }
};
}  // namespace

bool FileExists(const std::string& path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool ForceDirectories(const std::string& path) {
  std::string p = path;
  while (!p.empty() && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  if (p.empty()) return false;
  if (DirectoryExists(p)) return true;
  size_t cut = p.find_last_of("\\/");
  if (cut != std::string::npos && cut > 0) {
    std::string parent = p.substr(0, cut);
    // Stop at a drive ("C:") or a network root: those cannot be created.
    if (!(parent.size() == 2 && parent[1] == ':') && parent.find_first_not_of('\\') != std::string::npos)
      ForceDirectories(parent);
  }
  CreateDirectoryA(p.c_str(), nullptr);
  return DirectoryExists(p);
}

std::optional<int32_t> FileAge(const std::string& path) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(path.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  FindClose(h);
  if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
  FILETIME local;
  WORD date = 0, time = 0;
  if (!FileTimeToLocalFileTime(&fd.ftLastWriteTime, &local) || !FileTimeToDosDateTime(&local, &date, &time))
    return std::nullopt;
  return static_cast<int32_t>((static_cast<uint32_t>(date) << 16) | time);
}

std::vector<DirEntry> ListDirectory(const std::string& pattern) {
  std::vector<DirEntry> out;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    out.push_back({fd.cFileName, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return out;
}

WriteResult WriteWholeFile(const std::string& path, const void* data, size_t size) {
  Handle f(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.valid()) return WriteResult::CannotCreate;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    DWORD chunk = size > 0x10000000u ? 0x10000000u : static_cast<DWORD>(size);
    DWORD done = 0;
    if (!WriteFile(f.h, p, chunk, &done, nullptr) || done == 0) return WriteResult::WriteFailed;
    p += done;
    size -= done;
  }
  return WriteResult::Ok;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  Handle f(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.valid()) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    DWORD done = 0;
    if (!ReadFile(f.h, buf, sizeof buf, &done, nullptr)) return std::nullopt;
    if (done == 0) break;
    out.append(buf, done);
  }
  return out;
}

bool CopyFileOver(const std::string& from, const std::string& to) {
  return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

bool DeleteFileAt(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool MakeFileOrdinary(const std::string& path) {
  const DWORD a = Attributes(path);
  if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return false;
  constexpr DWORD kInTheWay = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  if (!(a & kInTheWay)) return true;
  const DWORD rest = a & ~kInTheWay;
  return SetFileAttributesA(path.c_str(), rest ? rest : FILE_ATTRIBUTE_NORMAL) != 0;
}

bool CopyFileContents(const std::string& from, const std::string& to) {
  const std::optional<std::string> bytes = ReadWholeFile(from);
  if (!bytes) return false;
  // An existing hidden or read-only target would refuse to be emptied.
  MakeFileOrdinary(to);
  return WriteWholeFile(to, bytes->data(), bytes->size()) == WriteResult::Ok;
}

std::string LongPathName(const std::string& path) {
  if (path.size() <= 3) return path;
  char full[MAX_PATH * 4];
  DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  std::string abs = (n > 0 && n < sizeof full) ? std::string(full, n) : path;
  if (abs.size() <= 3) return abs;
  while (abs.size() > 3 && abs.back() == '\\') abs.pop_back();
  if (abs.size() <= 3) return abs;

  // Walk the components: each existing one is replaced by the name that the
  // file system reports; from the first missing one on, the rest stays as written.
  size_t start;
  if (abs.size() >= 2 && abs[0] == '\\' && abs[1] == '\\') {
    // \\server\share stays as written
    size_t s = abs.find('\\', 2);
    s = (s == std::string::npos) ? abs.size() : abs.find('\\', s + 1);
    start = (s == std::string::npos) ? abs.size() : s;
  } else {
    start = 2;  // "C:"
  }
  std::string out = abs.substr(0, start);
  size_t pos = start;
  bool found = true;
  while (pos < abs.size()) {
    size_t next = abs.find('\\', pos + 1);
    if (next == std::string::npos) next = abs.size();
    std::string comp = abs.substr(pos + 1, next - pos - 1);
    std::string candidate = out + "\\" + comp;
    if (found && !comp.empty() && comp != "." && comp != "..") {
      WIN32_FIND_DATAA fd;
      HANDLE h = FindFirstFileA(candidate.c_str(), &fd);
      if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
        candidate = out + "\\" + fd.cFileName;
      } else {
        found = false;
      }
    }
    out = candidate;
    pos = next;
  }
  return out;
}

}  // namespace platform
