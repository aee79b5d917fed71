// Option records under arbitrary input: parsing never fails or reads past its
// text, Format's line is a short string, Parse(Format(o)) gives o back when no
// field holds ";" and the line fits, and FormatAll writes only inside its block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/DebugOptions.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Splits the input into pieces at byte 0x00 (so fields may hold any other byte, ";" included).
std::vector<std::string> Pieces(const uint8_t* data, size_t size) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      out.emplace_back();
    else
      out.back() += static_cast<char>(data[i]);
  }
  return out;
}

std::string Trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return s.substr(a, b - a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string whole(reinterpret_cast<const char*>(data), size);

  // 1. Any text parses; the line it came from is read as a short string.
  TdebugOption parsed;
  TdebugOption::Parse(whole, parsed);
  Check((parsed.Flags & ~dofReadOnly) == 0);
  Check(parsed.Kind <= dokBoolean);
  Check(parsed.Name.size() + parsed.Choices.size() + parsed.Value.size() + parsed.Description.size() <= 255);
  const std::string line = TdebugOption::Format(parsed);
  Check(line.size() <= kShortStringMax);

  // 2. An option made of input pieces survives the text form when it can.
  std::vector<std::string> p = Pieces(data, size);
  p.resize(5);
  TdebugOption o;
  o.Name = p[0];
  o.Choices = p[1];
  o.Value = p[2];
  o.Description = p[3];
  o.Kind = static_cast<TDebugOptionKind>(p[4].empty() ? 0 : static_cast<unsigned char>(p[4][0]) % 4);
  o.Flags = (!p[4].empty() && (p[4][0] & 0x10)) ? dofReadOnly : 0;
  const std::string text = TdebugOption::Format(o);
  Check(text.size() <= kShortStringMax);
  const bool noSeparator = (o.Name + o.Choices + o.Value + o.Description).find(';') == std::string::npos;
  const size_t fullLength = o.Name.size() + o.Choices.size() + o.Value.size() + o.Description.size() + 4 + 1 +
                            (o.ReadOnly() ? 1 : 0);
  if (noSeparator && fullLength <= kShortStringMax) {
    TdebugOption back;
    back.Kind = o.Kind == dokInteger ? dokList : dokInteger;
    back.Flags = dofReadOnly;
    TdebugOption::Parse(text, back);
    Check(back == o);
  }

  // 3. A list built from the pieces; FormatAll into a block of exactly its size on the heap.
  TDebugOptions list;
  const size_t copies = size == 0 ? 0 : data[0] % 16 == 0 ? 300 : data[0] % 8;  // past 256 now and then
  for (size_t i = 0; i < copies; ++i) {
    TdebugOption item = o;
    item.Name = p[i % 5];
    list.Add(item);
  }
  auto block = std::make_unique<uint8_t[]>(kOptionBlockSize);
  list.FormatAll(block.get());
  for (size_t i = 0; i < kOptionBlockEntries; ++i) {
    const uint8_t* entry = block.get() + i * kOptionBlockEntrySize;
    std::string stored(reinterpret_cast<const char*>(entry + 1), entry[0]);
    if (static_cast<int32_t>(i) < list.Count())
      Check(stored == Trimmed(TdebugOption::Format(list.Get(static_cast<int32_t>(i)))));
    else
      Check(entry[0] == 0);
    for (size_t k = 1u + entry[0]; k < kOptionBlockEntrySize; ++k) Check(entry[k] == 0);
  }

  // 4. Lookups: IndexOf finds the first equal name; indexes outside the list raise.
  if (list.Count() > 0) {
    int32_t at = list.IndexOf(p[0]);
    Check(at == 0);
    try {
      list.GetValue(list.Count());
      Check(false);
    } catch (const EOptionIndexError&) {
    }
  }
  return 0;
}
