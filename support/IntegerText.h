// Integers written as text, read the way the IDE's own tools read them:
// leading blanks, an optional sign, decimal digits or hexadecimal digits after
// "$", "x" or "0x"; nothing may follow the digits.
#pragma once
#include <cstdint>
#include <string>

#include "support/Exception.h"

// A text that is not an integer: "'<text>' is not a valid integer value".
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Value := the integer that S writes; false (Value untouched) when S is not one.
// Decimal covers the 32-bit signed range; hexadecimal takes up to eight digits
// and keeps their bit pattern ("$FFFFFFFF" is -1).
bool TryStrToInt(const std::string& S, int32_t& Value);
// The integer that S writes, or EConvertError.
int32_t StrToInt(const std::string& S);
