// Comparison of text by the rules of the user's locale, behind one interface so that the core
// builds and runs without Windows. text_compare_win32.cpp implements it with kernel32; tests use
// an in-memory fake (tests/fakes/fake_text_compare.h).
#pragma once

#include <string>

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
};

}  // namespace tolvane
