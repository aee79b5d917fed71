#include "tooldriver/IniFile.h"

#include <utility>

#include "platform/Profile.h"
#include "support/IntegerText.h"

TIniFile::TIniFile(std::string FileName) : FileName_(std::move(FileName)) {}

TIniFile::~TIniFile() { UpdateFile(); }

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const {
  return platform::ReadProfileString(FileName_, Section, Ident, Default);
}

int32_t TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default) const {
  int32_t value = Default;
  return TryStrToInt(ReadString(Section, Ident, std::string()), value) ? value : Default;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
  if (!platform::WriteProfileValue(FileName_, Section, Ident, Value))
    throw EIniFileException("Unable to write to " + FileName_);
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value) {
  WriteString(Section, Ident, std::to_string(Value));
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

void TIniFile::UpdateFile() { platform::FlushProfile(FileName_); }
