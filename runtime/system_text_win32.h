// Between the core's UTF-8 text (runtime/wtf8.h) and the system's own: UTF-16 for the W calls,
// and the 8-bit code pages.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tolvane {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the system's UTF-16 unit is 16 bits");

// UTF-16 for the W calls. A char16_t string rather than std::wstring: the C++ library's
// prebuilt std::wstring would bring some 35 KiB into each executable, where a char16_t string
// is made from the headers and keeps only what is used.
using WideString = std::u16string;
using WideView = std::u16string_view;

// The units of a WideString as the W calls take them.
inline wchar_t* Units(WideString& text) { return reinterpret_cast<wchar_t*>(&text[0]); }
inline const wchar_t* Units(WideView text) { return reinterpret_cast<const wchar_t*>(text.data()); }

// UTF-8 as the system's UTF-16.
WideString WideText(std::string_view text);

// The system's UTF-16 (any unit) as UTF-8.
std::string Utf8Text(const wchar_t* text, std::size_t length);
std::string Utf8Text(WideView text);

// UTF-16 in `code_page`, each character that the code page lacks as "?" and never as a
// look-alike of its, which the system's default best fit would give (a fullwidth comma as ",",
// a fullwidth quote as '"', "\u2215" as "/"): WideCharToMultiByte with WC_NO_BEST_FIT_CHARS and
// "?" as the default character. A code page that refuses the flag gets each character
// converted alone and kept only where its bytes read back as that character. UTF-8 and UTF-7
// hold every character. `lossless`, when given, tells whether every character was there. Empty
// on failure. Every conversion to a code page in the programs goes through here.
std::string CodePageBytes(WideView text, UINT code_page, bool* lossless = nullptr);

// Bytes of `code_page` as UTF-16 (MultiByteToWideChar); empty on failure.
WideString WideOfCodePage(std::string_view bytes, UINT code_page);

}  // namespace tolvane
