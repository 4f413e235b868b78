// Between the core's UTF-8 text (text/wtf8.h) and the system's own: UTF-16 for the W calls,
// and the 8-bit code pages.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tolvane {

// UTF-8 as the system's UTF-16.
std::wstring WideText(std::string_view text);

// The system's UTF-16 (any unit) as UTF-8.
std::string Utf8Text(const wchar_t* text, std::size_t length);
inline std::string Utf8Text(const std::wstring& text) { return Utf8Text(text.data(), text.size()); }

// UTF-16 in `code_page` (WideCharToMultiByte with `flags`); `lossless`, when given, tells
// whether every character was there (no default character used). Empty on failure.
std::string CodePageBytes(std::wstring_view text, UINT code_page, DWORD flags,
                          bool* lossless = nullptr);

}  // namespace tolvane
