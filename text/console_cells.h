// How many cells of a console a text takes: a console gives an East Asian wide or fullwidth
// character two cells, shows a combining mark or a zero-width character on the cell before it,
// and gives every other character one.
#pragma once

#include <cstddef>
#include <string_view>

namespace tolvane {

// 2 for an East Asian wide (W) or fullwidth (F) character, 0 for a combining mark (Mn, Me)
// and a zero-width format character (U+200B to U+200F, the bidirectional controls, U+2060 to
// U+206F, U+FEFF, the tags), 1 for every other code point: controls, lone surrogates and
// U+FFFD too.
int ConsoleCellsOf(char32_t c);

// The sum over the text's characters (UTF-8, runtime/wtf8.h); a byte that starts no valid
// sequence takes one cell, as the U+FFFD that a console shows for it.
std::size_t ConsoleCells(std::string_view text);

}  // namespace tolvane
