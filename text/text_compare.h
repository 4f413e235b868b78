// Comparison of text by the rules of the user's locale and of Unicode, behind one interface so that
// the core builds and runs without Windows. text_compare_win32.cpp implements it with kernel32;
// tests use an in-memory fake (tests/fakes/fake_text_compare.h).
#pragma once

#include <string>
#include <string_view>

namespace tolvane {

// CompareStringA results.
constexpr int kCstrLessThan = 1;
constexpr int kCstrEqual = 2;
constexpr int kCstrGreaterThan = 3;

class TextCompare {
 public:
  virtual ~TextCompare() = default;

  // CompareStringA with LOCALE_USER_DEFAULT and NORM_IGNORECASE, both lengths given:
  // kCstrLessThan, kCstrEqual or kCstrGreaterThan; 0 when the call fails.
  virtual int CompareIgnoringCase(const std::string& a, const std::string& b) = 0;

  // UTF-8 text (runtime/wtf8.h) upper-cased by the rules of the user's locale for UTF-16,
  // character for character (LCMapStringEx with LCMAP_UPPERCASE and LCMAP_LINGUISTIC_CASING);
  // the text as it was when the system cannot map it. Two texts that differ only in letter
  // case map alike, so that comparing them mapped ignores letter case.
  virtual std::string UpperCase(std::string_view text) = 0;

  // UTF-8 text in Unicode's composed form (NFC, NormalizeString), so that a letter followed by
  // a combining mark and the one precomposed letter are the same text; the text as it was when
  // the system cannot normalise it (a lone surrogate, a system without NormalizeString).
  virtual std::string Composed(std::string_view text) = 0;
};

}  // namespace tolvane
