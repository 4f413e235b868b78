// TextCompare on kernel32's locale services.
#pragma once

#include "text/text_compare.h"

namespace tolvane {

class Win32TextCompare final : public TextCompare {
 public:
  int CompareIgnoringCase(const std::string& a, const std::string& b) override;
  std::string UpperCase(std::string_view text) override;
};

}  // namespace tolvane
