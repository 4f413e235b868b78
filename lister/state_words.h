// The words of a row's State column, as bits, so that /state can ask for any of them and the
// column is written from the same bits.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolvane {

// One bit per word, in the order the words are written: a window's visible or hidden, then
// those that apply to it; a row of records alone has one word of the last three.
enum StateWord : std::uint32_t {
  kStateVisible = 1u << 0,
  kStateHidden = 1u << 1,
  kStateTopmost = 1u << 2,
  kStateMinimised = 1u << 3,
  kStateMaximised = 1u << 4,
  kStateCloaked = 1u << 5,
  kStateOffscreen = 1u << 6,
  kStateHung = 1u << 7,
  kStateElevated = 1u << 8,
  kStateForeground = 1u << 9,
  kStateGone = 1u << 10,
  kStateElsewhere = 1u << 11,
  kStateStale = 1u << 12,
};
constexpr int kStateWordCount = 13;

// The words that only a row of records alone has: its handle names no window of this desktop.
constexpr std::uint32_t kNoWindowStates = kStateGone | kStateElsewhere | kStateStale;

// The word of bit `index` (0 for kStateVisible), in lower case.
const char* StateWordName(int index);

// The bit of the word `name`, matched without regard to ASCII letter case; 0 when no State
// holds such a word.
std::uint32_t StateWordOf(std::string_view name);

}  // namespace tolvane
