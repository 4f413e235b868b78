// Text inside both programs is 8-bit: UTF-8 for what comes from the system's UTF-16 calls
// (titles, class and image names, paths, the lister's arguments), so that the code that cuts,
// compares and joins it stays byte-wise. A UTF-16 unit that belongs to no pair (the system
// allows one in a title or a file name) is kept as the three bytes that UTF-8 would give the
// code point of that value (the generalised form known as WTF-8), so that a text read from
// the system goes back to it unchanged. Every byte of a character beyond ASCII is 0x80 or
// above, so an ASCII byte (a quote, a blank, a backslash) is always a character of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane {

// UTF-16 as the system gives it, any unit allowed, into the 8-bit form above.
std::string Utf8FromUtf16(std::u16string_view text);

// The 8-bit form back into UTF-16. A byte that starts no valid sequence becomes U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text);

// The text as strict UTF-8 for a reader outside: an unpaired surrogate and every byte that
// starts no valid sequence become U+FFFD (EF BF BD); all else stays byte for byte.
std::string StrictUtf8(std::string_view text);

// The character that starts at byte `at` (below text.size()): its code point, a lone
// surrogate's own value included, with the number of bytes it takes in `length`. A byte that
// starts no valid sequence reads as U+FFFD of length 1; overlong forms and values beyond
// U+10FFFF are no valid sequence.
char32_t ReadCodePoint(std::string_view text, std::size_t at, std::size_t* length);

}  // namespace tolvane
