// A small unit and its tests for the test run's self-check
// (tests/selfcheck/CMakeLists.txt). Built with TB_SELFCHECK_LEAK, the unit
// loses a copy of its input: every answer stays right, and only
// LeakSanitizer, at the program's exit, tells. TB_SELFCHECK_SKIP makes a test
// skip; TB_SELFCHECK_EXIT ends the program with exit code 0 inside a test,
// before GoogleTest's summary.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::size_t CountWords(const std::string& text) {
  auto copy = std::make_unique<std::string>(text);
#if TB_SELFCHECK_LEAK
  copy.release();  // the fault: nothing frees the copy
#endif
  std::istringstream words(text);
  std::size_t n = 0;
  for (std::string word; words >> word;) ++n;
  return n;
}

TEST(WordCount, CountsTheWordsBetweenSpaces) {
  EXPECT_EQ(CountWords("one two  three"), 3u);
  EXPECT_EQ(CountWords(""), 0u);
}

TEST(WordCount, SkipsWhenAsked) {
  if (std::getenv("TB_SELFCHECK_SKIP")) GTEST_SKIP() << "TB_SELFCHECK_SKIP is set";
  EXPECT_EQ(CountWords(" leading and trailing "), 3u);
}

TEST(WordCount, EndsTheProgramWhenAsked) {
  if (std::getenv("TB_SELFCHECK_EXIT")) std::_Exit(0);
  EXPECT_EQ(CountWords("tab\tand\nnewline"), 3u);
}

}  // namespace
