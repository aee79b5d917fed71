#include "support/DebugOptions.h"

#include <cstring>

#include "platform/TextCompare.h"

namespace {
constexpr char kKindLetters[] = "ISLB";  // indexed by TDebugOptionKind
}  // namespace

std::string TdebugOption::NextToken(std::string& Line, const std::string& Sep) {
  // An empty separator is never found (as the position search of a short
  // string answers), so the whole line is the token.
  size_t at = Sep.empty() ? std::string::npos : Line.find(Sep);
  std::string token;
  if (at == std::string::npos) {
    token.swap(Line);
  } else {
    token = Line.substr(0, at);
    Line.erase(0, at + Sep.size());
  }
  return token;
}

void TdebugOption::Parse(const std::string& Line, TdebugOption& Opt) {
  std::string rest = ToShortString(Line);
  Opt.Flags = 0;
  Opt.Name = NextToken(rest, ";");
  std::string kind = NextToken(rest, ";");
  if (!kind.empty()) {
    switch (kind[0]) {
      case 'B': Opt.Kind = dokBoolean; break;
      case 'I': Opt.Kind = dokInteger; break;
      case 'L': Opt.Kind = dokList; break;
      case 'S': Opt.Kind = dokString; break;
      default: break;  // the kind stays as it was
    }
  }
  if (kind.find('R') != std::string::npos) Opt.Flags |= dofReadOnly;
  Opt.Choices = NextToken(rest, ";");
  Opt.Value = NextToken(rest, ";");
  Opt.Description = NextToken(rest, ";");
}

std::string TdebugOption::Format(const TdebugOption& Opt) {
  std::string line = Opt.Name;
  line += ';';
  // A kind outside the four can only come from a cast; it writes "?", which
  // parses back as "kind unchanged".
  line += Opt.Kind <= dokBoolean ? kKindLetters[Opt.Kind] : '?';
  if (Opt.ReadOnly()) line += 'R';
  line += ';';
  line += Opt.Choices;
  line += ';';
  line += Opt.Value;
  line += ';';
  line += Opt.Description;
  return ToShortString(line);
}

void TDebugOptions::Clear() {
  Items_.clear();
  Items_.shrink_to_fit();
}

void TDebugOptions::Add(const TdebugOption& Opt) { Items_.push_back(Opt); }

size_t TDebugOptions::Checked(int32_t I) const {
  if (I < 0 || I >= Count())
    throw EOptionIndexError("Option index " + std::to_string(I) + " is outside the option list (" +
                            std::to_string(Count()) + " options)");
  return static_cast<size_t>(I);
}

TdebugOption TDebugOptions::Get(int32_t I) const { return Items_[Checked(I)]; }

std::string TDebugOptions::GetValue(int32_t I) const { return Items_[Checked(I)].Value; }

void TDebugOptions::SetValue(int32_t I, const std::string& Value) { Items_[Checked(I)].Value = Value; }

int32_t TDebugOptions::IndexOf(const std::string& Name) const {
  for (size_t i = 0; i < Items_.size(); ++i)
    if (platform::SameTextIgnoreCase(Items_[i].Name, Name)) return static_cast<int32_t>(i);
  return -1;
}

void TDebugOptions::FormatAll(uint8_t* Buffer) const {
  if (!Buffer) return;  // no block to fill
  std::memset(Buffer, 0, kOptionBlockSize);
  size_t n = Items_.size() < kOptionBlockEntries ? Items_.size() : kOptionBlockEntries;
  for (size_t i = 0; i < n; ++i) {
    std::string text = TrimText(TdebugOption::Format(Items_[i]));  // at most 255 characters
    uint8_t* entry = Buffer + i * kOptionBlockEntrySize;
    entry[0] = static_cast<uint8_t>(text.size());
    std::memcpy(entry + 1, text.data(), text.size());
  }
}
