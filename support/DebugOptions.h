// Option records: the debugger's settings as a list of named options that
// travels between the IDE, the device and the settings files, each option with
// a one-line text form ("Name;Kind;Choices;Value;Description").
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/Exception.h"

// Text that crosses the exported interface is a short string: a length byte and
// at most 255 characters.
constexpr size_t kShortStringMax = 255;
// Cuts a text to what a short string holds.
inline std::string ToShortString(const std::string& s) {
  return s.size() > kShortStringMax ? s.substr(0, kShortStringMax) : s;
}

// The text without blanks and control characters (codes up to 32) at either end.
inline std::string TrimText(const std::string& s) {
  size_t first = 0, last = s.size();
  while (first < last && static_cast<unsigned char>(s[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(s[last - 1]) <= ' ') --last;
  return s.substr(first, last - first);
}

enum TDebugOptionKind : uint8_t {
  dokInteger = 0,
  dokString = 1,
  dokList = 2,
  dokBoolean = 3,
};

// Bits of TdebugOption::Flags.
constexpr uint8_t dofReadOnly = 0x01;

struct TdebugOption {
  std::string Name;
  TDebugOptionKind Kind = dokInteger;
  std::string Value;
  std::string Description;
  std::string Choices;  // list options: "USB,Serial"; empty for the other kinds
  uint8_t Flags = 0;    // dofReadOnly; the other bits stay clear

  bool ReadOnly() const { return (Flags & dofReadOnly) != 0; }

  // Fills Opt from a text line (cut to a short string first). Never fails:
  // missing fields are empty, an unknown kind letter leaves Opt.Kind alone,
  // text after the fifth field is ignored.
  static void Parse(const std::string& Line, TdebugOption& Opt);
  // The text line of Opt, cut to 255 characters.
  static std::string Format(const TdebugOption& Opt);
  // Takes the text before the first Sep off the front of Line (Sep removed
  // too); with no Sep in Line the whole of Line, which becomes empty.
  static std::string NextToken(std::string& Line, const std::string& Sep);

  bool operator==(const TdebugOption& o) const {
    return Name == o.Name && Kind == o.Kind && Value == o.Value && Description == o.Description &&
           Choices == o.Choices && Flags == o.Flags;
  }
  bool operator!=(const TdebugOption& o) const { return !(*this == o); }
};

// An option index outside 0..Count-1. Callers pass indexes that IndexOf found
// or that lie below Count; this guards the list against one that does not.
class EOptionIndexError : public Exception {
 public:
  using Exception::Exception;
};

// The block that DBG_GET_OPTIONS fills: 256 entries of 256 bytes.
constexpr size_t kOptionBlockEntries = 256;
constexpr size_t kOptionBlockEntrySize = 256;
constexpr size_t kOptionBlockSize = kOptionBlockEntries * kOptionBlockEntrySize;

// A counted list of options in the order added. Names need not be unique:
// lookups find the first.
class TDebugOptions {
 public:
  int32_t Count() const { return static_cast<int32_t>(Items_.size()); }
  const std::vector<TdebugOption>& Items() const { return Items_; }

  void Clear();
  void Add(const TdebugOption& Opt);  // no test for a duplicate name
  TdebugOption Get(int32_t I) const;
  std::string GetValue(int32_t I) const;
  void SetValue(int32_t I, const std::string& Value);
  // Index of the first option whose name equals Name without regard to case
  // (the platform's locale-aware comparison); -1 when there is none.
  int32_t IndexOf(const std::string& Name) const;
  // Writes the kOptionBlockSize bytes at Buffer: all zero, then entry i (at
  // 256 * i) holds option i's text line, trimmed, as a short string. Only the
  // first 256 options have room; any further ones are left out. A null Buffer
  // is left alone.
  void FormatAll(uint8_t* Buffer) const;

 private:
  size_t Checked(int32_t I) const;  // I as a position, or EOptionIndexError
  std::vector<TdebugOption> Items_;
};
