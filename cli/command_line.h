// Reading the command line: argument splitting, the executable's directory, ASCII
// lower-casing and handle number parsing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

class Process;

// Arguments 1 to n of a raw command line: the program name as typed is read and dropped;
// counting stops at the first empty argument. Steps characters with process.CharNext.
std::vector<std::string> SplitCommandLine(const std::string& command_line, Process& process);

// The directory part of a path, up to and including its last backslash or colon (the trail
// byte of a double-byte character does not count); empty when it holds neither.
std::string DirectoryOf(const std::string& path, Process& process);

// A to Z become a to z; every other byte stays.
std::string AsciiLower(std::string text);

// Decimal or hexadecimal ("$", "x", "X", "0x", "0X") text with leading blanks and an optional
// sign, as a signed 32-bit value; `default_value` for anything that is not wholly a number
// or lies out of range.
std::int32_t ParseHandleNumber(std::string_view text, std::int32_t default_value);

}  // namespace tolvane
