// TolvaneList.exe's usage text.
#pragma once

#include <string>

namespace tolvane {

// The usage text, every line ended by CR LF; it names every switch.
std::string ListUsageText();

}  // namespace tolvane
