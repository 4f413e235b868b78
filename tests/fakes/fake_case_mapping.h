// Letter case for unit tests: ASCII, Latin-1 and the Russian alphabet, each lower-case letter
// mapped to its upper-case one; every other character stays. Counts its calls.
#pragma once

#include <string>
#include <string_view>

#include "text/case_mapping.h"
#include "text/wtf8.h"

namespace tolvane {

class FakeCaseMapping : public CaseMapping {
 public:
  int calls = 0;

  std::string UpperCase(std::string_view text) override {
    ++calls;
    std::u16string units = Utf16FromUtf8(text);
    for (char16_t& u : units) {
      const bool ascii = u >= u'a' && u <= u'z';
      const bool latin = u >= 0xE0 && u <= 0xFE && u != 0xF7;
      const bool russian = u >= 0x0430 && u <= 0x044F;
      if (ascii || latin || russian) u = static_cast<char16_t>(u - 0x20);
    }
    return Utf8FromUtf16(units);
  }
};

}  // namespace tolvane
