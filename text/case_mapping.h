// Letter case beyond ASCII by the system's rules, behind an interface so that the core builds
// and runs without Windows. case_mapping_win32.cpp implements it with kernel32; tests use a
// fake that knows a few alphabets.
#pragma once

#include <string>
#include <string_view>

namespace tolvane {

class CaseMapping {
 public:
  virtual ~CaseMapping() = default;

  // UTF-8 text (text/wtf8.h) upper-cased by the rules of the user's locale, character for
  // character (LCMapStringEx with LCMAP_UPPERCASE and LCMAP_LINGUISTIC_CASING); the text as it
  // was when the system cannot map it. Two texts that differ only in letter case map alike.
  virtual std::string UpperCase(std::string_view text) = 0;
};

}  // namespace tolvane
