#include "text/text_compare_win32.h"

#include <windows.h>

#include <climits>

namespace tolvane {

int Win32TextCompare::CompareIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() > INT_MAX || b.size() > INT_MAX) return 0;
  return ::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                          static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()));
}

}  // namespace tolvane
