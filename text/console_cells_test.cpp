#include "text/console_cells.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace {

TEST(ConsoleCellsTest, Table) {
  struct Case {
    const char* name;
    std::string text;  // UTF-8, or bytes that are none
    std::size_t cells;
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"ASCII with a tab", "Notepad\t1", 9},
      {"Latin-1 and Cyrillic", "caf\u00E9 \u041A\u043B\u0430\u0441\u0441", 10},
      {"CJK ideographs", "\u65E5\u672C\u8A9E.txt", 10},
      {"Hangul syllables", "\uD55C\uAE00", 4},
      {"kana", "\u3072\u3089\u30AB\u30BF", 8},
      {"ideograph of plane 2", "\U00020000\U0002A6DF", 4},
      {"fullwidth forms", "\uFF21\uFF22\uFF01", 6},
      {"ideographic space", "a\u3000b", 4},
      {"halfwidth katakana", "\uFF71\uFF72", 2},
      {"combining acute", "e\u0301", 1},
      {"combining marks stacked", "a\u0308\u0323", 1},
      {"enclosing circle", "1\u20DD", 1},
      {"variation selector", "\u2764\uFE0F", 1},
      {"zero-width space", "a\u200Bb", 2},
      {"joiners and marks", "a\u200C\u200D\u200Eb", 2},
      {"word joiner, byte-order mark", "\u2060x\uFEFF", 1},
      {"emoji of presentation", "\U0001F642\U0001F680", 4},
      {"emoji of text presentation", "\u263A\u2702", 2},
      {"lone surrogate", "a\xED\xA0\xBD", 2},
      {"Windows-1252 byte", "Caf\xE9", 4},
      {"cut sequence", "\xE6\x97", 2},
      {"replacement character", "\uFFFD", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ConsoleCells(c.text), c.cells) << c.name;
}

// The edges of the tables' ranges, where a binary search goes wrong by one.
TEST(ConsoleCellsTest, EdgesOfRanges) {
  struct Case {
    char32_t c;
    int cells;
  };
  const Case cases[] = {
      {0x02FF, 1},  {0x0300, 0},  {0x036F, 0},  {0x0370, 1},  {0x10FF, 1},   {0x1100, 2},
      {0x115F, 2},  {0x1160, 1},  {0x3000, 2},  {0x4DBF, 2},  {0x4DC0, 1},   {0x4E00, 2},
      {0x9FFF, 2},  {0xD7A3, 2},  {0xD7B0, 1},  {0xFEFF, 0},  {0xFF01, 2},   {0xFF60, 2},
      {0xFF61, 1},  {0x1F64F, 2}, {0x1F650, 1}, {0x3FFFD, 2}, {0xE0001, 0},  {0xE007F, 0},
      {0xE0100, 0}, {0xE01EF, 0}, {0xE01F0, 1}, {0xF0000, 1}, {0x10FFFF, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ConsoleCellsOf(c.c), c.cells) << std::hex << c.c;
}

}  // namespace
}  // namespace tolvane
