// Option records: the text form of one option and the counted option list with
// its 65536-byte block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/DebugOptions.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

TdebugOption MakeOption(const std::string& name, TDebugOptionKind kind, const std::string& value,
                        const std::string& description, const std::string& choices = "", bool readOnly = false) {
  TdebugOption o;
  o.Name = name;
  o.Kind = kind;
  o.Value = value;
  o.Description = description;
  o.Choices = choices;
  o.Flags = readOnly ? dofReadOnly : 0;
  return o;
}

struct ParseCase {
  const char* what;
  std::string line;
  TDebugOptionKind kindBefore;  // Parse leaves the kind alone for an unknown letter
  TdebugOption expected;
};

TEST(OptionText, ParseFillsEveryFieldByTheRules) {
  const std::string processor = "Processor;SR;;PIC16F877A;The target microcontroller part number";
  const TdebugOption processorOpt =
      MakeOption("Processor", dokString, "PIC16F877A", "The target microcontroller part number", "", true);
  const std::vector<ParseCase> cases = {
      {"the device's processor option", processor, dokInteger, processorOpt},
      {"a trailing ';' after the description", processor + ";", dokInteger, processorOpt},
      {"text after a further ';' is ignored", processor + ";extra;more", dokInteger, processorOpt},
      {"only name and kind", "Speed;I", dokList, MakeOption("Speed", dokInteger, "", "")},
      {"only a name", "Alone", dokBoolean, MakeOption("Alone", dokBoolean, "", "")},
      {"empty line", "", dokList, MakeOption("", dokList, "", "")},
      {"B then R: read-only boolean", "Flag;BR;;1;d", dokInteger, MakeOption("Flag", dokBoolean, "1", "d", "", true)},
      {"R alone: read-only, kind kept", "X;R;;v;d", dokList, MakeOption("X", dokList, "v", "d", "", true)},
      {"lower-case r sets nothing", "X;Br;;v;d", dokInteger, MakeOption("X", dokBoolean, "v", "d")},
      {"unknown letter keeps the kind, R further on counts", "X;QxR;c;v;d", dokString,
       MakeOption("X", dokString, "v", "d", "c", true)},
      {"lower-case kind letter is unknown", "X;s;;v;d", dokBoolean, MakeOption("X", dokBoolean, "v", "d")},
      {"list option with choices", "Port Type;L;USB,Serial;USB;Connection", dokInteger,
       MakeOption("Port Type", dokList, "USB", "Connection", "USB,Serial")},
      {"blanks stay part of every field (a blank first in the kind field is unknown)", " a ; S ; c ; d ; e ",
       dokInteger, MakeOption(" a ", dokInteger, " d ", " e ", " c ")},
      {"empty kind field", "N;;c;v;d", dokBoolean, MakeOption("N", dokBoolean, "v", "d", "c")},
  };
  for (const auto& c : cases) {
    TdebugOption o;
    o.Kind = c.kindBefore;
    o.Flags = dofReadOnly;  // Parse clears the flags first
    TdebugOption::Parse(c.line, o);
    EXPECT_EQ(o, c.expected) << c.what << ": got '" << TdebugOption::Format(o) << "'";
  }
}

TEST(OptionText, ParseReadsOnlyTheFirst255Characters) {
  // "N;S;;" and then 300 characters of value: the line is a short string.
  TdebugOption o;
  TdebugOption::Parse("N;S;;" + std::string(300, 'v') + ";desc", o);
  EXPECT_EQ(o.Value, std::string(250, 'v'));
  EXPECT_EQ(o.Description, "");
}

TEST(OptionText, FormatWritesFiveFieldsAndCutsTo255) {
  struct Case {
    TdebugOption opt;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {MakeOption("Processor", dokString, "PIC16F877A", "The target microcontroller part number", "", true),
       "Processor;SR;;PIC16F877A;The target microcontroller part number"},
      {MakeOption("Port Type", dokList, "USB", "Port", "USB,Serial"), "Port Type;L;USB,Serial;USB;Port"},
      {MakeOption("Port Number", dokInteger, "1", "n"), "Port Number;I;;1;n"},
      {MakeOption("Power", dokBoolean, "0", "", "", true), "Power;BR;;0;"},
      {MakeOption("D", dokString, "v", "trailing blanks  "), "D;S;;v;trailing blanks  "},
      {MakeOption("", dokString, "", ""), ";S;;;"},
      {MakeOption("N", dokString, std::string(300, 'x'), "d"), ("N;S;;" + std::string(300, 'x')).substr(0, 255)},
  };
  for (const auto& c : cases) EXPECT_EQ(TdebugOption::Format(c.opt), c.expected);
}

TEST(OptionText, ParseOfFormatGivesTheOptionBack) {
  const std::vector<TdebugOption> options = {
      MakeOption("Processor", dokString, "PIC18F452", "The target", "", true),
      MakeOption("Port Type", dokList, "Serial", "How the tool is attached", "USB,Serial"),
      MakeOption(" spaced ", dokBoolean, " 1 ", " d ", "", true),
      MakeOption("", dokInteger, "", ""),
  };
  for (const auto& o : options) {
    TdebugOption back;
    back.Kind = o.Kind == dokInteger ? dokBoolean : dokInteger;  // Parse must set it
    TdebugOption::Parse(TdebugOption::Format(o), back);
    EXPECT_EQ(back, o) << TdebugOption::Format(o);
  }
}

TEST(OptionText, NextTokenTakesTheTextBeforeTheSeparator) {
  struct Case {
    std::string line, sep, token, rest;
  };
  const std::vector<Case> cases = {
      {"a;b;c", ";", "a", "b;c"}, {"abc", ";", "abc", ""},   {"", ";", "", ""},
      {";x", ";", "", "x"},       {"x;", ";", "x", ""},      {"a--b--c", "--", "a", "b--c"},
      {"abc", "", "abc", ""},  // an empty separator is never found
  };
  for (const auto& c : cases) {
    std::string line = c.line;
    EXPECT_EQ(TdebugOption::NextToken(line, c.sep), c.token) << c.line;
    EXPECT_EQ(line, c.rest) << c.line;
  }
}

class OptionList : public ::testing::Test {
 protected:
  void SetUp() override {
    list.Add(MakeOption("Processor", dokString, "PIC16F877A", "The target", "", true));
    list.Add(MakeOption("Port Type", dokList, "USB", "Port", "USB,Serial"));
    list.Add(MakeOption("Port Number", dokInteger, "1", "n"));
  }
  TDebugOptions list;
};

TEST_F(OptionList, IndexOfIgnoresCaseAndFindsTheFirst) {
  EXPECT_EQ(list.IndexOf("port type"), 1);
  EXPECT_EQ(list.IndexOf("PORT NUMBER"), 2);
  EXPECT_EQ(list.IndexOf("Port"), -1);
  EXPECT_EQ(list.IndexOf(""), -1);
  list.Add(MakeOption("port type", dokString, "second", ""));
  list.Add(MakeOption("", dokString, "unnamed", ""));
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.IndexOf("Port Type"), 1);
  EXPECT_EQ(list.IndexOf(""), 4);
}

TEST_F(OptionList, IndexOfFoldsLettersBeyondAsciiOnlyInTheWindowsBuild) {
  // 0xE4 and 0xC4 are a lower- and upper-case letter in the single-byte code
  // pages of Western, Central European, Cyrillic and Greek locales ("ä"/"Ä",
  // "д"/"Д", "δ"/"Δ").
  list.Add(MakeOption("Ger\xE4t", dokString, "v", ""));
#ifdef _WIN32
  const UINT acp = GetACP();
  if (acp < 1250 || acp > 1253) GTEST_SKIP() << "code page " << acp << " has no case pair at 0xE4/0xC4";
  // The user's locale folds them: found regardless of case.
  EXPECT_EQ(list.IndexOf("GER\xC4T"), 3);
#else
  // The native build folds ASCII letters only.
  EXPECT_EQ(list.IndexOf("GER\xC4T"), -1);
#endif
  EXPECT_EQ(list.IndexOf("gER\xE4t"), 3);
}

TEST_F(OptionList, AddingTheSameOptionTwiceGivesTwoEntries) {
  TDebugOptions twice;
  TdebugOption o = MakeOption("Same", dokInteger, "1", "");
  twice.Add(o);
  o.Value = "2";
  twice.Add(o);
  ASSERT_EQ(twice.Count(), 2);
  EXPECT_EQ(twice.IndexOf("same"), 0);
  EXPECT_EQ(twice.GetValue(1), "2");
}

TEST_F(OptionList, GetCopiesAndSetValueChangesOnlyTheValue) {
  TdebugOption copy = list.Get(1);
  copy.Value = "changed in the copy";
  EXPECT_EQ(list.GetValue(1), "USB");

  list.SetValue(0, "PIC18F452");
  TdebugOption expected = MakeOption("Processor", dokString, "PIC18F452", "The target", "", true);
  EXPECT_EQ(list.Get(0), expected);
  EXPECT_EQ(list.GetValue(2), "1");
}

TEST_F(OptionList, IndexOutsideTheListRaisesAndChangesNothing) {
  for (int32_t bad : {-1, 3, 1000, INT32_MIN}) {
    EXPECT_THROW(list.Get(bad), EOptionIndexError) << bad;
    EXPECT_THROW(list.GetValue(bad), EOptionIndexError) << bad;
    EXPECT_THROW(list.SetValue(bad, "x"), EOptionIndexError) << bad;
  }
  try {
    list.GetValue(list.IndexOf("no such option"));
    FAIL() << "no exception";
  } catch (const EOptionIndexError& e) {
    EXPECT_NE(e.Message().find("-1"), std::string::npos) << e.Message();
  }
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetValue(2), "1");
}

TEST_F(OptionList, ClearEmptiesTheList) {
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.IndexOf("Processor"), -1);
  list.Add(MakeOption("New", dokInteger, "", ""));
  EXPECT_EQ(list.IndexOf("New"), 0);
}

// The block with guard bytes on both sides, to see any write outside it.
struct GuardedBlock {
  static constexpr size_t kGuard = 512;
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kOptionBlockSize + 2 * kGuard, 0xA5);
  uint8_t* Block() { return bytes.data() + kGuard; }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i)
      if (bytes[i] != 0xA5 || bytes[kGuard + kOptionBlockSize + i] != 0xA5) return false;
    return true;
  }
  std::string Entry(size_t i) {
    const uint8_t* e = Block() + i * kOptionBlockEntrySize;
    return std::string(reinterpret_cast<const char*>(e + 1), e[0]);
  }
  bool EntryTailZero(size_t i) {
    const uint8_t* e = Block() + i * kOptionBlockEntrySize;
    for (size_t k = 1u + e[0]; k < kOptionBlockEntrySize; ++k)
      if (e[k] != 0) return false;
    return true;
  }
};

TEST(OptionBlock, EmptyListGivesZeroBytes) {
  GuardedBlock g;
  TDebugOptions().FormatAll(g.Block());
  for (size_t i = 0; i < kOptionBlockSize; ++i) ASSERT_EQ(g.Block()[i], 0) << i;
  EXPECT_TRUE(g.GuardsIntact());
}

TEST_F(OptionList, FormatAllWritesTrimmedShortStringsAt256ByteSteps) {
  list.SetValue(1, "Serial");
  list.Add(MakeOption("Blanks", dokString, "v", "ends in blanks and a tab  \t"));
  list.Add(MakeOption("  Lead", dokString, "v", "d"));
  list.Add(MakeOption("Long", dokString, std::string(300, 'z'), "d"));
  GuardedBlock g;
  g.Block()[6 * 256] = 0x77;  // a byte that no entry uses must be cleared
  list.FormatAll(g.Block());

  EXPECT_EQ(g.Entry(0), "Processor;SR;;PIC16F877A;The target");
  EXPECT_EQ(g.Entry(1), "Port Type;L;USB,Serial;Serial;Port");
  EXPECT_EQ(g.Entry(2), "Port Number;I;;1;n");
  EXPECT_EQ(g.Entry(3), "Blanks;S;;v;ends in blanks and a tab");
  EXPECT_EQ(TdebugOption::Format(list.Get(3)), "Blanks;S;;v;ends in blanks and a tab  \t");  // Format keeps them
  EXPECT_EQ(g.Entry(4), "Lead;S;;v;d");
  EXPECT_EQ(g.Entry(5), ("Long;S;;" + std::string(300, 'z')).substr(0, 255));
  for (size_t i = 0; i < kOptionBlockEntries; ++i) EXPECT_TRUE(g.EntryTailZero(i)) << i;
  for (size_t i = 6; i < kOptionBlockEntries; ++i) EXPECT_EQ(g.Entry(i), "") << i;
  EXPECT_TRUE(g.GuardsIntact());
  list.FormatAll(nullptr);  // no block from the caller: nothing is written
}

TEST(OptionBlock, MoreThan256OptionsFillTheBlockAndNothingBeyond) {
  TDebugOptions many;
  for (int i = 0; i < 300; ++i)
    many.Add(MakeOption("Option" + std::to_string(i), dokString, std::string(240, 'v'), "description"));
  GuardedBlock g;
  many.FormatAll(g.Block());
  EXPECT_TRUE(g.GuardsIntact());
  EXPECT_EQ(g.Entry(0).substr(0, 8), "Option0;");
  EXPECT_EQ(g.Entry(255).substr(0, 10), "Option255;");
  EXPECT_EQ(g.Entry(255).size(), 255u);
  EXPECT_EQ(many.Count(), 300);  // the list itself keeps all of them
}

}  // namespace
