// Comparison for unit tests: letter case is ignored for ASCII letters only, as the user's
// locale would do for them; every other byte compares by its value.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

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
};

}  // namespace tolvane
