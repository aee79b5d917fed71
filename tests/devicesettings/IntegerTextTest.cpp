// Integers written as text: what the tool settings file's reads and the port
// number's conversion accept, and the conversion error.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/IntegerText.h"

namespace {

struct Accepted {
  const char* text;
  int32_t value;
};

TEST(IntegerText, AcceptsDecimalAndHexadecimalForms) {
  const Accepted cases[] = {
      {"0", 0},
      {"3", 3},
      {"007", 7},
      {"-2", -2},
      {"+5", 5},
      {"   42", 42},               // leading blanks are skipped
      {"$10", 16},
      {"$ff", 255},
      {"x1A", 26},
      {"X1a", 26},
      {"0x1F", 31},
      {"0X1f", 31},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$7FFFFFFF", 2147483647},
      {"$FFFFFFFF", -1},           // eight hex digits keep their bit pattern
      {"$80000000", INT32_MIN},
      {"0000000000012", 12},       // leading zeros do not count against the range
  };
  for (const Accepted& c : cases) {
    int32_t v = 12345;
    EXPECT_TRUE(TryStrToInt(c.text, v)) << "'" << c.text << "'";
    EXPECT_EQ(v, c.value) << "'" << c.text << "'";
    EXPECT_EQ(StrToInt(c.text), c.value) << "'" << c.text << "'";
  }
}

TEST(IntegerText, RejectsEverythingElseWithTheTextInTheMessage) {
  const char* cases[] = {
      "",            // nothing
      "   ",         // blanks only
      "-",           // a sign without digits
      "$",           // a prefix without digits
      "0x",
      "abc",
      "3 ",          // nothing may follow the digits
      "3x",
      "1.5",
      "\t3",         // only blanks are skipped, not tabs
      "12abc",
      "ff",          // hexadecimal digits need their prefix
      "2147483648",  // one past the range
      "-2147483649",
      "$100000000",  // nine hex digits
      "99999999999999999999",
      "- 3",
      "--3",
  };
  for (const char* text : cases) {
    int32_t v = 12345;
    EXPECT_FALSE(TryStrToInt(text, v)) << "'" << text << "'";
    EXPECT_EQ(v, 12345) << "a failed conversion changed the value: '" << text << "'";
    try {
      StrToInt(text);
      ADD_FAILURE() << "no error for '" << text << "'";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "'" + std::string(text) + "' is not a valid integer value");
    }
  }
}

}  // namespace
