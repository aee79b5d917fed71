// The debug log's buffer: the exact bytes that the log file receives.
#include <gtest/gtest.h>

#include <string>

#include "support/LogBuffer.h"

namespace {

TEST(LogBuffer, LinesEndWithCrLfInOrder) {
  LogBuffer buffer;
  EXPECT_TRUE(buffer.Empty());
  buffer.AppendLine("Start Log");
  buffer.AppendLine("DBG_READ_RAM");
  buffer.AppendLine("End Log");
  EXPECT_EQ(buffer.Bytes(), "Start Log\r\nDBG_READ_RAM\r\nEnd Log\r\n");
  EXPECT_EQ(buffer.Size(), buffer.Bytes().size());
  EXPECT_FALSE(buffer.Empty());
}

TEST(LogBuffer, TextIsKeptUnchanged) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"", "\r\n"},                                         // an empty line is CR LF alone
      {"a\rb\nc\r\n", "a\rb\nc\r\n\r\n"},                   // inner CR/LF are not touched
      {std::string("x\0y", 3), std::string("x\0y\r\n", 5)},  // every byte counts, NUL too
      {"\xE4\xF6\xFC", "\xE4\xF6\xFC\r\n"},                 // 8-bit text passes as it is
      {"  padded  ", "  padded  \r\n"},                     // nothing trimmed
  };
  for (const Case& c : cases) {
    LogBuffer buffer;
    buffer.AppendLine(c.text);
    EXPECT_EQ(buffer.Bytes(), c.bytes);
  }
}

TEST(LogBuffer, ClearStartsANewBuffer) {
  LogBuffer buffer;
  buffer.AppendLine("before");
  buffer.Clear();
  EXPECT_TRUE(buffer.Empty());
  EXPECT_EQ(buffer.Size(), 0u);
  buffer.AppendLine("after");
  EXPECT_EQ(buffer.Bytes(), "after\r\n");
}

TEST(LogBuffer, GrowsWithoutLimit) {
  LogBuffer buffer;
  const std::string line(1000, 'L');
  for (int i = 0; i < 5000; ++i) buffer.AppendLine(line);
  ASSERT_EQ(buffer.Size(), 5000u * 1002u);
  // Spot-check the joins across the whole run.
  for (size_t at = 1000; at < buffer.Size(); at += 1002 * 997) {
    EXPECT_EQ(buffer.Bytes().substr(at, 3), "\r\nL");
  }
  EXPECT_EQ(buffer.Bytes().substr(buffer.Size() - 2), "\r\n");
}

}  // namespace
