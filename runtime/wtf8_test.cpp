#include "runtime/wtf8.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace {

// The characters of a text as ReadCodePoint steps through it.
std::size_t Characters(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = 0, length = 0; at < text.size(); at += length, ++count) {
    ReadCodePoint(text, at, &length);
  }
  return count;
}

// UTF-16 to the 8-bit form and back, and the same text for a reader outside.
TEST(Wtf8Test, Table) {
  struct Case {
    const char* name;
    std::u16string utf16;
    std::string utf8;    // Utf8FromUtf16
    std::string strict;  // StrictUtf8 of it
    std::size_t characters;
  };
  const Case cases[] = {
      {"empty", u"", "", "", 0},
      {"ASCII", u"Notepad \"x\"", "Notepad \"x\"", "Notepad \"x\"", 11},
      {"two bytes", u"caf\u00E9", "caf\xC3\xA9", "caf\xC3\xA9", 4},
      {"three bytes", u"\u65E5\u672C", "\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC", 2},
      {"zero-width space", u"a\u200Bb",
       "a\xE2\x80\x8B"
       "b",
       "a\xE2\x80\x8B"
       "b",
       3},
      {"surrogate pair", u"\U0001F642!", "\xF0\x9F\x99\x82!", "\xF0\x9F\x99\x82!", 2},
      {"lone high surrogate", std::u16string(u"a") + char16_t(0xD83D) + u"b",
       "a\xED\xA0\xBD"
       "b",
       "a\xEF\xBF\xBD"
       "b",
       3},
      {"lone low surrogate last", std::u16string(u"a") + char16_t(0xDE42), "a\xED\xB9\x82",
       "a\xEF\xBF\xBD", 2},
      {"pair reversed", std::u16string() + char16_t(0xDE42) + char16_t(0xD83D),
       "\xED\xB9\x82\xED\xA0\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD", 2},
      {"replacement character itself", u"\uFFFD", "\xEF\xBF\xBD", "\xEF\xBF\xBD", 1},
      {"zero unit", std::u16string(u"a\0b", 3), std::string("a\0b", 3), std::string("a\0b", 3), 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8FromUtf16(c.utf16), c.utf8) << c.name;
    EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16) << c.name;
    EXPECT_EQ(StrictUtf8(c.utf8), c.strict) << c.name;
    EXPECT_EQ(Characters(c.utf8), c.characters) << c.name;
  }
}

// Bytes that start no valid sequence (8-bit text of a code page, cut or overlong sequences)
// are one U+FFFD each, and never swallow the ASCII byte behind them.
TEST(Wtf8Test, InvalidBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string utf16;
    std::size_t characters;
  };
  const Case cases[] = {
      {"Windows-1252 letter", "Caf\xE9!", u"Caf\uFFFD!", 5},
      {"stray continuation byte",
       "a\x80"
       "b",
       u"a\uFFFD"
       "b",
       3},
      {"cut sequence before a quote", "\xE6\x97\"", u"\uFFFD\uFFFD\"", 3},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD", 2},
      {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", 3},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", 4},
      {"cut at the end", "a\xF0\x9F\x99", u"a\uFFFD\uFFFD\uFFFD", 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf16FromUtf8(c.bytes), c.utf16) << c.name;
    EXPECT_EQ(StrictUtf8(c.bytes), Utf8FromUtf16(c.utf16)) << c.name;
    EXPECT_EQ(Characters(c.bytes), c.characters) << c.name;
  }
}

}  // namespace
}  // namespace tolvane
