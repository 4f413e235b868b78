#include "runtime/system_text_win32.h"

#include <climits>

#include "runtime/wtf8.h"

namespace tolvane {

namespace {

// A Unicode code page holds every character; only a unit that belongs to no pair is lost.
bool HasNoLoneSurrogate(WideView text) {
  const std::string utf8 = Utf8FromUtf16(text);
  return utf8 == StrictUtf8(utf8);
}

}  // namespace

WideString WideText(std::string_view text) { return Utf16FromUtf8(text); }

std::string Utf8Text(const wchar_t* text, std::size_t length) {
  return Utf8FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

std::string Utf8Text(WideView text) { return Utf8FromUtf16(text); }

std::string CodePageBytes(WideView text, UINT code_page, DWORD flags, bool* lossless) {
  if (lossless != nullptr) *lossless = false;
  if (text.empty()) {
    if (lossless != nullptr) *lossless = true;
    return std::string();
  }
  if (text.size() > INT_MAX / 4) return std::string();
  const int units = static_cast<int>(text.size());
  // UTF-8 and UTF-7 take no default character and report none used.
  const bool unicode = code_page == CP_UTF8 || code_page == CP_UTF7 ||
                       (code_page == CP_ACP && ::GetACP() == CP_UTF8) ||
                       (code_page == CP_OEMCP && ::GetOEMCP() == CP_UTF8);
  BOOL used_default = FALSE;
  BOOL* used = unicode || lossless == nullptr ? nullptr : &used_default;
  if (unicode) flags = 0;
  int size = ::WideCharToMultiByte(code_page, flags, Units(text), units, nullptr, 0, nullptr, used);
  if (size <= 0) return std::string();
  std::string bytes(static_cast<std::size_t>(size), '\0');
  size =
      ::WideCharToMultiByte(code_page, flags, Units(text), units, &bytes[0], size, nullptr, used);
  if (size <= 0) return std::string();
  bytes.resize(static_cast<std::size_t>(size));
  if (lossless != nullptr) *lossless = unicode ? HasNoLoneSurrogate(text) : !used_default;
  return bytes;
}

}  // namespace tolvane
