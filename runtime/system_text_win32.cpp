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

bool IsUnicode(UINT code_page) {
  return code_page == CP_UTF8 || code_page == CP_UTF7 ||
         (code_page == CP_ACP && ::GetACP() == CP_UTF8) ||
         (code_page == CP_OEMCP && ::GetOEMCP() == CP_UTF8);
}

// One WideCharToMultiByte conversion, sized first; empty when it fails (GetLastError tells why).
std::string Converted(WideView text, UINT code_page, DWORD flags, const char* default_char,
                      BOOL* used_default) {
  const int units = static_cast<int>(text.size());
  int size = ::WideCharToMultiByte(code_page, flags, Units(text), units, nullptr, 0, default_char,
                                   used_default);
  if (size <= 0) return std::string();
  std::string bytes(static_cast<std::size_t>(size), '\0');
  size = ::WideCharToMultiByte(code_page, flags, Units(text), units, &bytes[0], size, default_char,
                               used_default);
  if (size <= 0) return std::string();
  bytes.resize(static_cast<std::size_t>(size));
  return bytes;
}

// For a code page that refuses WC_NO_BEST_FIT_CHARS (the ISO-2022 forms, ISCII, GB18030, ...):
// each character converted alone, and kept only when its bytes read back as that character, so
// that a look-alike never stands in for it. A stateful code page ends each conversion in its
// initial state, so the pieces join into valid text.
std::string KeptWhereExact(WideView text, UINT code_page, bool* lossless) {
  std::string bytes;
  bool every = true;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 1;
    if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF)
      n = 2;
    const WideView one = text.substr(i, n);
    const std::string piece = Converted(one, code_page, 0, nullptr, nullptr);
    if (!piece.empty() && WideOfCodePage(piece, code_page) == one) {
      bytes += piece;
    } else {
      bytes += '?';
      every = false;
    }
    i += n;
  }
  if (lossless != nullptr) *lossless = every;
  return bytes;
}

}  // namespace

WideString WideText(std::string_view text) { return Utf16FromUtf8(text); }

std::string Utf8Text(const wchar_t* text, std::size_t length) {
  return Utf8FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

std::string Utf8Text(WideView text) { return Utf8FromUtf16(text); }

std::string CodePageBytes(WideView text, UINT code_page, bool* lossless) {
  if (lossless != nullptr) *lossless = false;
  if (text.empty()) {
    if (lossless != nullptr) *lossless = true;
    return std::string();
  }
  if (text.size() > INT_MAX / 4) return std::string();
  // UTF-8 and UTF-7 take neither the flag nor a default character, and lose only lone
  // surrogates.
  if (IsUnicode(code_page)) {
    std::string bytes = Converted(text, code_page, 0, nullptr, nullptr);
    if (lossless != nullptr) *lossless = !bytes.empty() && HasNoLoneSurrogate(text);
    return bytes;
  }
  BOOL used_default = FALSE;
  std::string bytes = Converted(text, code_page, WC_NO_BEST_FIT_CHARS, "?", &used_default);
  if (!bytes.empty()) {
    if (lossless != nullptr) *lossless = !used_default;
    return bytes;
  }
  if (::GetLastError() != ERROR_INVALID_FLAGS && ::GetLastError() != ERROR_INVALID_PARAMETER)
    return std::string();
  return KeptWhereExact(text, code_page, lossless);
}

WideString WideOfCodePage(std::string_view bytes, UINT code_page) {
  if (bytes.empty() || bytes.size() > INT_MAX) return WideString();
  const int size = static_cast<int>(bytes.size());
  int units = ::MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
  if (units <= 0) return WideString();
  WideString wide(static_cast<std::size_t>(units), u'\0');
  units = ::MultiByteToWideChar(code_page, 0, bytes.data(), size, Units(wide), units);
  if (units <= 0) return WideString();
  wide.resize(static_cast<std::size_t>(units));
  return wide;
}

}  // namespace tolvane
