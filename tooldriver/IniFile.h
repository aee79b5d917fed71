// An ini file read and written through the Windows profile functions: section
// and key names compare without regard to case, integers are written in
// decimal and Booleans as "1" and "0". The file is not held open; a refused
// write raises at once, and freeing the object writes the profile functions'
// pending changes of the file to disk.
#pragma once
#include <cstdint>
#include <string>

#include "support/Exception.h"

// A write that the profile functions refused: "Unable to write to <file>".
class EIniFileException : public Exception {
 public:
  using Exception::Exception;
};

class TIniFile {
 public:
  explicit TIniFile(std::string FileName);  // no file access yet
  ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const std::string& FileName() const { return FileName_; }

  std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) const;
  // The value as an integer (decimal, or hexadecimal after "$" or "0x");
  // Default when the key is missing or its value does not parse.
  int32_t ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default) const;

  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  void WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value);
  void WriteBool(const std::string& Section, const std::string& Ident, bool Value);

  // Writes the pending changes to disk.
  void UpdateFile();

 private:
  std::string FileName_;
};
