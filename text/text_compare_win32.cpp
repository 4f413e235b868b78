#include "text/text_compare_win32.h"

#include <windows.h>

#include <climits>

#include "runtime/command_line.h"
#include "runtime/system_library_win32.h"
#include "runtime/system_text_win32.h"

namespace tolvane {
namespace {

using NormalizeStringFunction = decltype(::NormalizeString);

// kernel32 has NormalizeString from Windows 7 on, Vista has it in normaliz.dll. Looked up on
// the first text that needs it: only a filter's comparison does.
NormalizeStringFunction* Normalizer() {
  static bool looked_up = false;
  static NormalizeStringFunction* normalize = nullptr;
  if (!looked_up) {
    looked_up = true;
    normalize = SystemFunctionOf<NormalizeStringFunction>("kernel32.dll", "NormalizeString");
    if (normalize == nullptr)
      normalize = SystemFunctionOf<NormalizeStringFunction>("normaliz.dll", "NormalizeString");
  }
  return normalize;
}

}  // namespace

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

std::string Win32TextCompare::Composed(std::string_view text) {
  // ASCII is in composed form already: most titles and class names ask the system nothing.
  if (IsAscii(text)) return std::string(text);
  NormalizeStringFunction* normalize = Normalizer();
  if (normalize == nullptr) return std::string(text);
  const WideString wide = WideText(text);
  if (wide.size() > INT_MAX / 4) return std::string(text);
  const int units = static_cast<int>(wide.size());
  // The first call gives an estimate of the room; a call that finds it short fails with
  // ERROR_INSUFFICIENT_BUFFER and gives a new estimate, negated.
  int size = normalize(NormalizationC, Units(wide), units, nullptr, 0);
  for (int attempt = 0; attempt < 4 && size > 0; ++attempt) {
    WideString composed(static_cast<std::size_t>(size), u'\0');
    const int length = normalize(NormalizationC, Units(wide), units, Units(composed), size);
    if (length > 0) {
      composed.resize(static_cast<std::size_t>(length));
      return Utf8Text(composed);
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    size = -length;
  }
  return std::string(text);
}

}  // namespace tolvane
