// Reading the command line: argument splitting (8-bit and UTF-16), the executable's directory,
// ASCII lower-casing and handle number parsing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

class Process;

// Arguments 1 to n of a raw command line. The line ends at its first zero byte, as the raw
// line of the system does. Each argument starts after a run of separators (bytes 1 to 32)
// and of empty pairs of double quotes, and runs to the next separator outside quotes; a
// double quote opens a stretch (to the next quote or the end) in which separators belong to
// the argument; the quotes are dropped, touching stretches join, and there is no escape
// character. The first argument read, the program name as typed, is dropped; counting stops
// at the first empty argument. Characters are stepped with NextCharIndex, so the trail byte
// of a double-byte character is never taken for a quote or a separator.
std::vector<std::string> SplitCommandLine(const std::string& command_line, Process& process);

// Arguments 1 to n of a raw UTF-16 command line (GetCommandLineW), by the same rules, each in
// UTF-8 (runtime/wtf8.h). A unit from 0x80 up is never a quote or a separator; the line ends at
// its first zero unit.
std::vector<std::string> SplitWideCommandLine(std::u16string_view command_line);

// The index of the character after the one at `pos`, never `pos` itself and never beyond
// text.size(). A byte below 0x80 is a character of its own in every ANSI code page (no lead
// byte is below 0x80), so only a byte from 0x80 up is stepped by process.CharNext: the code
// page is not asked about ASCII text.
std::size_t NextCharIndex(const std::string& text, std::size_t pos, Process& process);

// Whether every byte of the text is below 0x80: such text reads the same in every ANSI and OEM
// code page and holds no lead byte.
bool IsAscii(std::string_view text);

// The directory part of a path in UTF-8, up to and including its last backslash or colon; empty
// when it holds neither. A forward slash is no delimiter.
std::string DirectoryOf(std::string_view path);

// What follows the directory part of a path in UTF-8: its file name.
std::string FileNameOf(std::string_view path);

// A to Z become a to z; every other byte stays, so the length does not change.
std::string AsciiLower(std::string text);
// a to z become A to Z, likewise.
std::string AsciiUpper(std::string text);

// Decimal or hexadecimal text as a signed 32-bit value. Leading blanks (byte 32 only), one
// optional sign, then either decimal digits within -2147483648..2147483647, or one of the
// prefixes "$", "x", "X", "0x", "0X" and at most eight significant hexadecimal digits, read
// as a 32-bit two's-complement pattern that a "-" negates. The whole text must be consumed;
// anything else (empty text, a lone sign or prefix, any stray character, a value out of
// range) gives `default_value`.
std::int32_t ParseHandleNumber(std::string_view text, std::int32_t default_value);

// `value` in decimal digits, and with a "-" in front where it is negative. Numbers reach text
// through these alone: std::to_string brings its own tables and a 64-bit variant of its own into
// each executable, which is kept within its byte budget.
std::string DecimalText(std::uint64_t value);
std::string SignedDecimalText(std::int64_t value);

}  // namespace tolvane
