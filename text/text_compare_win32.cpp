#include "text/text_compare_win32.h"

#include <windows.h>

#include <climits>

#include "runtime/system_text_win32.h"

namespace tolvane {

int Win32TextCompare::CompareIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() > INT_MAX || b.size() > INT_MAX) return 0;
  return ::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                          static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()));
}

std::string Win32TextCompare::UpperCase(std::string_view text) {
  const WideString wide = WideText(text);
  if (wide.empty() || wide.size() > INT_MAX) return std::string(text);
  const int units = static_cast<int>(wide.size());
  const DWORD flags = LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING;
  int size = ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, Units(wide), units, nullptr, 0,
                             nullptr, nullptr, 0);
  if (size <= 0) return std::string(text);
  WideString upper(static_cast<std::size_t>(size), u'\0');
  size = ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, Units(wide), units, Units(upper), size,
                         nullptr, nullptr, 0);
  if (size <= 0) return std::string(text);
  upper.resize(static_cast<std::size_t>(size));
  return Utf8Text(upper);
}

}  // namespace tolvane
