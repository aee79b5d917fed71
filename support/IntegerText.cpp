#include "support/IntegerText.h"

namespace {
int DigitValue(char c, unsigned base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool TryStrToInt(const std::string& S, int32_t& Value) {
  size_t i = 0;
  const size_t n = S.size();
  while (i < n && S[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (S[i] == '-' || S[i] == '+')) negative = S[i++] == '-';
  unsigned base = 10;
  if (i < n && (S[i] == '$' || S[i] == 'x' || S[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < n && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == n) return false;  // no digits at all

  // Decimal: the magnitude may reach 2^31 only for a negative number.
  // Hexadecimal: at most 32 bits, taken as a bit pattern.
  const uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  uint64_t magnitude = 0;
  for (; i < n; ++i) {
    const int d = DigitValue(S[i], base);
    if (d < 0) return false;
    magnitude = magnitude * base + static_cast<uint64_t>(d);
    if (magnitude > limit) return false;
  }
  uint32_t bits = static_cast<uint32_t>(magnitude);
  if (negative) bits = 0u - bits;
  Value = static_cast<int32_t>(bits);
  return true;
}

int32_t StrToInt(const std::string& S) {
  int32_t value = 0;
  if (!TryStrToInt(S, value)) throw EConvertError("'" + S + "' is not a valid integer value");
  return value;
}
