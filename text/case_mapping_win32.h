// CaseMapping on kernel32.
#pragma once

#include "text/case_mapping.h"

namespace tolvane {

class Win32CaseMapping final : public CaseMapping {
 public:
  std::string UpperCase(std::string_view text) override;
};

}  // namespace tolvane
