// Path text helpers: pure string work, the same in every build.
#pragma once
#include <string>

namespace platform {

// Folder part of a path, keeping its last backslash ("C:\a\b.txt" -> "C:\a\").
inline std::string ExtractFilePath(const std::string& path) {
  size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Appends a backslash unless the text is empty or already ends with one.
inline std::string IncludeTrailingBackslash(const std::string& path) {
  if (path.empty() || path.back() == '\\') return path;
  return path + "\\";
}

}  // namespace platform
