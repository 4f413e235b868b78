#include "lister/state_words.h"

#include "runtime/command_line.h"

namespace tolvane {
namespace {

const char* const kStateWordNames[kStateWordCount] = {
    "visible", "hidden",   "topmost",    "minimised", "maximised", "cloaked", "offscreen",
    "hung",    "elevated", "foreground", "gone",      "elsewhere", "stale",
};

}  // namespace

const char* StateWordName(int index) { return kStateWordNames[index]; }

std::uint32_t StateWordOf(std::string_view name) {
  const std::string lower = AsciiLower(std::string(name));
  for (int i = 0; i < kStateWordCount; ++i)
    if (lower == kStateWordNames[i]) return 1u << i;
  return 0;
}

}  // namespace tolvane
