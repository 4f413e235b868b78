// TextCompare on kernel32's locale services and its Unicode normalisation (normaliz.dll before
// Windows 7).
#pragma once

#include "text/text_compare.h"

namespace tolvane {

class Win32TextCompare final : public TextCompare {
 public:
  int CompareIgnoringCase(const std::string& a, const std::string& b) override;
  std::string UpperCase(std::string_view text) override;
  std::string Composed(std::string_view text) override;
};

}  // namespace tolvane
