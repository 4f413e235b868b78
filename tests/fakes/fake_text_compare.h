// Comparison for unit tests: letter case is ignored for ASCII letters only, as the user's
// locale would do for them; every other byte compares by its value. Upper-casing knows ASCII,
// Latin-1 and the Russian alphabet, each lower-case letter mapped to its upper-case one; every
// other character stays. The composed form knows a few letters with a combining mark; a text
// with a lone surrogate cannot be normalised, as the system refuses it.
#pragma once

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

#include "runtime/wtf8.h"
#include "text/text_compare.h"

namespace tolvane {

class FakeTextCompare : public TextCompare {
 public:
  int CompareIgnoringCase(const std::string& a, const std::string& b) override {
    auto lower = [](unsigned char c) { return std::tolower(c); };
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      int x = lower(static_cast<unsigned char>(a[i]));
      int y = lower(static_cast<unsigned char>(b[i]));
      if (x != y) return x < y ? kCstrLessThan : kCstrGreaterThan;
    }
    if (a.size() == b.size()) return kCstrEqual;
    return a.size() < b.size() ? kCstrLessThan : kCstrGreaterThan;
  }

  std::string UpperCase(std::string_view text) override {
    std::u16string units = Utf16FromUtf8(text);
    for (char16_t& u : units) {
      const bool ascii = u >= u'a' && u <= u'z';
      const bool latin = u >= 0xE0 && u <= 0xFE && u != 0xF7;
      const bool russian = u >= 0x0430 && u <= 0x044F;
      if (ascii || latin || russian) u = static_cast<char16_t>(u - 0x20);
    }
    return Utf8FromUtf16(units);
  }

  std::string Composed(std::string_view text) override {
    struct Pair {
      char16_t base, mark, composed;
    };
    static const Pair kPairs[] = {{u'e', 0x0301, 0x00E9},
                                  {u'E', 0x0301, 0x00C9},
                                  {u'a', 0x0308, 0x00E4},
                                  {u'A', 0x0308, 0x00C4},
                                  {u'n', 0x0303, 0x00F1}};
    const std::u16string units = Utf16FromUtf8(text);
    std::u16string composed;
    for (std::size_t i = 0; i < units.size(); ++i) {
      const char16_t u = units[i];
      if (u >= 0xD800 && u <= 0xDFFF) {
        const bool paired =
            u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
        if (!paired) return std::string(text);
        composed += u;
        composed += units[++i];
        continue;
      }
      if (!composed.empty() && i > 0) {
        const Pair* pair = std::find_if(std::begin(kPairs), std::end(kPairs), [&](const Pair& p) {
          return p.base == composed.back() && p.mark == u;
        });
        if (pair != std::end(kPairs)) {
          composed.back() = pair->composed;
          continue;
        }
      }
      composed += u;
    }
    return Utf8FromUtf16(composed);
  }
};

}  // namespace tolvane
