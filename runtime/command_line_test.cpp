#include "runtime/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/fake_process.h"

namespace tolvane {
namespace {

TEST(ParseHandleNumberTest, Table) {
  struct Case {
    const char* text;
    std::int32_t expected;  // with the default 777
  };
  const Case cases[] = {
      {"265182", 265182},
      {"0", 0},
      {"-0", 0},
      {"007", 7},
      {"-5", -5},
      {"+5", 5},
      {"   12", 12},
      // The five hexadecimal prefixes, either case of digit.
      {"$1A", 26},
      {"0x1A", 26},
      {"x1A", 26},
      {"X1a", 26},
      {"0X1a", 26},
      {"$0000001A", 26},
      {"-$10", -16},
      {"+0x10", 16},
      // 32-bit range: decimal by value, hexadecimal by its bit pattern.
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", 777},
      {"-2147483649", 777},
      {"99999999999", 777},
      {"000000000000002147483647", 2147483647},
      {"$7FFFFFFF", 2147483647},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"-$80000000", INT32_MIN},
      {"-$FFFFFFFF", 1},
      {"$00000000FFFFFFFF", -1},
      {"$100000000", 777},
      // Not wholly a number.
      {"", 777},
      {"   ", 777},
      {"-", 777},
      {"+", 777},
      {"$", 777},
      {"x", 777},
      {"0x", 777},
      {"-0x", 777},
      {"+-1", 777},
      {"--1", 777},
      {"- 1", 777},
      {"\t12", 777},
      {"12 ", 777},
      {"12abc", 777},
      {"1.5", 777},
      {"1e3", 777},
      {"$1G", 777},
      {"0x-1", 777},
      {"$0x10", 777},
      {"00x10", 777},
      {"12\n", 777},
      {"all", 777},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseHandleNumber(c.text, 777), c.expected) << '"' << c.text << '"';
  }
}

TEST(ParseHandleNumberTest, ZeroByteIsNoDigit) {
  EXPECT_EQ(ParseHandleNumber(std::string_view("12\0"
                                               "3",
                                               4),
                              -1),
            -1);
}

TEST(AsciiLowerTest, OnlyAToZChange) {
  EXPECT_EQ(AsciiLower("MAX Max @[`{ \xC4\xE4 123"), "max max @[`{ \xC4\xE4 123");
  EXPECT_EQ(AsciiUpper("max Max @[`{ \xC4\xE4 123"), "MAX MAX @[`{ \xC4\xE4 123");
}

struct SplitCase {
  const char* name;
  std::string line;
  std::vector<std::string> words;
};

class SplitCommandLineTest : public ::testing::Test {
 protected:
  FakeProcess process;
};

// Cases of ASCII text, which the 8-bit and the UTF-16 splitting read alike.
std::vector<SplitCase> AsciiSplitCases() {
  return {
      {"program name only", "Tolvane.exe", {}},
      {"empty line", "", {}},
      {"plain words", "Tolvane.exe max 123", {"max", "123"}},
      {"quoted program name", "\"C:\\My Tools\\Tolvane.exe\" hide 12", {"hide", "12"}},
      {"runs of separators", "Tolvane.exe  \t max\t\t123  ", {"max", "123"}},
      {"control bytes separate",
       "Tolvane.exe\x01max\x1f"
       "12\x7f",
       {"max", "12\x7f"}},
      {"only empty pairs", "Tolvane.exe \"\" \"\"\"\"", {}},
      {"empty pair before the word", "Tolvane.exe \"\" max 123", {"max", "123"}},
      {"empty pair between words", "Tolvane.exe max \"\"  \"\" 123", {"max", "123"}},
      {"quoted blank kept", "Tolvane.exe \"max \" 1", {"max ", "1"}},
      {"stretches join", "Tolvane.exe ab\"c d\"e", {"abc de"}},
      {"empty pair inside a word", "Tolvane.exe a\"\"b", {"ab"}},
      {"unclosed quote runs to the end", "Tolvane.exe \"a b", {"a b"}},
      {"lone trailing quote is empty", "Tolvane.exe max \"", {"max"}},
      {"trailing quote pair after word", "Tolvane.exe max\"\"", {"max"}},
      {"quote then blank at end", "Tolvane.exe max \" ", {"max", " "}},
      {"no escapes", "Tolvane.exe a\\\"b c\\\" d", {"a\\b c\\", "d"}},
      {"many arguments", "Tolvane.exe showonly 1 2 3 4 5", {"showonly", "1", "2", "3", "4", "5"}},
      {"line ends at a zero byte", std::string("Tolvane.exe max\0 123", 20), {"max"}},
  };
}

TEST_F(SplitCommandLineTest, Table) {
  std::vector<SplitCase> cases = AsciiSplitCases();
  cases.push_back({"high bytes are no separators", "Tolvane.exe \xA0\xFF", {"\xA0\xFF"}});
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line, process), c.words) << c.name;
  }
}

TEST(SplitWideCommandLineTest, SameRulesAsTheEightBitLine) {
  for (const SplitCase& c : AsciiSplitCases()) {
    std::u16string line(c.line.begin(), c.line.end());
    EXPECT_EQ(SplitWideCommandLine(line), c.words) << c.name;
  }
}

// Units from 0x80 up, whatever their low byte, are neither quotes nor separators; the words
// come out in UTF-8, a pair as one character and a unit of no pair kept as it was.
TEST(SplitWideCommandLineTest, UnitsBeyondAsciiAndSurrogatePairs) {
  struct Case {
    const char* name;
    std::u16string line;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"letters beyond ASCII", u"TolvaneList.exe /title \u65E5\u672C", {"/title", "\u65E5\u672C"}},
      {"quoted with blanks",
       u"\"C:\\\u0141\u00F3d\u017A\\TolvaneList.exe\" /file \"\u0141\u00F3d\u017A "
       u"\u65E5\u672C\\x\"",
       {"/file", "\u0141\u00F3d\u017A \u65E5\u672C\\x"}},
      {"low byte of a quote or a blank",
       u"p \u0122\u2020\u0A22 \u0109",
       {"\u0122\u2020\u0A22", "\u0109"}},
      {"no-break space and zero-width space", u"p a\u00A0b\u200Bc", {"a\u00A0b\u200Bc"}},
      {"surrogate pair", u"p \"\U0001F642 x\" \U0001F642", {"\U0001F642 x", "\U0001F642"}},
      {"lone surrogates",
       std::u16string(u"p a") + char16_t(0xD83D) + u" " + char16_t(0xDE42),
       {"a\xED\xA0\xBD", "\xED\xB9\x82"}},
      {"line ends at a zero unit", std::u16string(u"p \u00E9\0 x", 6), {"\u00E9"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitWideCommandLine(c.line), c.words) << c.name;
}

TEST_F(SplitCommandLineTest, TrailBytesAreNeitherQuotesNorSeparators) {
  process.lead_bytes = {0x81};
  const SplitCase cases[] = {
      {"trail quote", "Tolvane.exe a\x81\"b c", {"a\x81\"b", "c"}},
      {"trail blank", "Tolvane.exe a\x81 b", {"a\x81 b"}},
      {"trail quote inside quotes", "Tolvane.exe \"a\x81\" b\" c", {"a\x81\" b", "c"}},
      {"lead byte at the end", "Tolvane.exe a\x81", {"a\x81"}},
      {"lead byte as trail byte", "Tolvane.exe \x81\x81\x81\" x", {"\x81\x81\x81\"", "x"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line, process), c.words) << c.name;
  }
}

// ASCII bytes step one by one without asking the code page; from 0x80 up the code page
// decides (here 0x81 is a lead byte, 0xA0 a single-byte character).
TEST(NextCharIndexTest, Table) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t pos;
    std::size_t next;
    bool asks;
  };
  const Case cases[] = {
      {"letter", "ab", 0, 1, false},
      {"last letter", "ab", 1, 2, false},
      {"quote", "\"a", 0, 1, false},
      {"zero byte", std::string("a\0b", 3), 1, 2, false},
      {"byte 0x7F", "\x7F\x81", 0, 1, false},
      {"lead byte", "\x81x", 0, 2, true},
      {"lead byte with a quote as trail byte", "\x81\"x", 0, 2, true},
      {"lead byte after a letter", "a\x81x", 1, 3, true},
      {"lead byte at the end", "a\x81", 1, 2, true},
      {"single-byte character from 0x80 up", "\xA0x", 0, 1, true},
      {"at the end", "ab", 2, 2, false},
  };
  for (const Case& c : cases) {
    FakeProcess process;
    process.lead_bytes = {0x81};
    EXPECT_EQ(NextCharIndex(c.text, c.pos, process), c.next) << c.name;
    EXPECT_EQ(process.char_next_calls > 0, c.asks) << c.name;
  }
}

TEST(NextCharIndexTest, AsciiCommandLineAsksNothingOfTheCodePage) {
  FakeProcess process;
  std::string line = "Tolvane.exe \"unhide\" all\t$1A";
  for (int byte = 1; byte < 0x80; ++byte) line += static_cast<char>(byte);
  SplitCommandLine(line, process);
  EXPECT_EQ(process.char_next_calls, 0);
  EXPECT_TRUE(IsAscii(line));
  EXPECT_FALSE(IsAscii("a\x80"));
}

TEST(DirectoryOfTest, Table) {
  struct Case {
    const char* path;
    const char* directory;
    const char* file_name;
  };
  const Case cases[] = {
      {"C:\\Tools\\Tolvane.exe", "C:\\Tools\\", "Tolvane.exe"},
      {"C:Tolvane.exe", "C:", "Tolvane.exe"},
      {"\\\\server\\share\\Tolvane.exe", "\\\\server\\share\\", "Tolvane.exe"},
      {"C:/Tools/Tolvane.exe", "C:", "/Tools/Tolvane.exe"},
      {"Tolvane.exe", "", "Tolvane.exe"},
      {"", "", ""},
      {"C:\\Tools\\", "C:\\Tools\\", ""},
      // Paths are UTF-8, in which no byte of a character beyond ASCII is a backslash or colon.
      {"C:\\\u0141\u00F3d\u017A \u65E5\u672C \U0001F642\\Tolvane.exe",
       "C:\\\u0141\u00F3d\u017A \u65E5\u672C \U0001F642\\", "Tolvane.exe"},
      {"C:\\\u8868\\\u30BD.exe", "C:\\\u8868\\", "\u30BD.exe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryOf(c.path), c.directory) << c.path;
    EXPECT_EQ(FileNameOf(c.path), c.file_name) << c.path;
  }
}

}  // namespace
}  // namespace tolvane
