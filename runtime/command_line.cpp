#include "runtime/command_line.h"

#include <algorithm>

#include "runtime/process.h"
#include "runtime/wtf8.h"

namespace tolvane {
namespace {

bool IsSeparator(char c) {
  unsigned char byte = static_cast<unsigned char>(c);
  return byte >= 1 && byte <= 32;
}

}  // namespace

std::size_t NextCharIndex(const std::string& text, std::size_t pos, Process& process) {
  if (pos >= text.size()) return text.size();
  if (static_cast<unsigned char>(text[pos]) < 0x80) return pos + 1;
  std::size_t next = process.CharNext(text, pos);
  if (next <= pos) next = pos + 1;
  return std::min(next, text.size());
}

namespace {

// Steps from the character at `pos` to the next one; never returns `pos` itself.
using StepFunction = std::size_t (*)(const std::string& text, std::size_t pos, Process* process);

std::size_t StepAnsi(const std::string& text, std::size_t pos, Process* process) {
  return NextCharIndex(text, pos, *process);
}

// In UTF-8 no byte of a character beyond ASCII is below 0x80, so stepping byte by byte never
// takes part of one for a quote or a separator, and a character is never cut apart: its bytes
// are taken one after another into the same argument.
std::size_t StepUtf8(const std::string&, std::size_t pos, Process*) { return pos + 1; }

class ArgumentReader {
 public:
  ArgumentReader(const std::string& line, StepFunction step, Process* process)
      : line_(line), step_(step), process_(process) {}

  // The next argument; empty once the line is used up (or at a lone quote at its end).
  std::string Next() {
    SkipSeparatorsAndEmptyPairs();
    std::string argument;
    while (pos_ < line_.size() && !IsSeparator(line_[pos_])) {
      if (line_[pos_] != '"') {
        Take(&argument);
        continue;
      }
      ++pos_;
      while (pos_ < line_.size() && line_[pos_] != '"') Take(&argument);
      if (pos_ < line_.size()) ++pos_;  // the closing quote
    }
    return argument;
  }

 private:
  void SkipSeparatorsAndEmptyPairs() {
    for (;;) {
      // Separator bytes are below every lead byte, so they can be stepped one by one.
      while (pos_ < line_.size() && IsSeparator(line_[pos_])) ++pos_;
      if (pos_ + 1 < line_.size() && line_[pos_] == '"' && line_[pos_ + 1] == '"') {
        pos_ += 2;
        continue;
      }
      return;
    }
  }

  void Take(std::string* argument) {
    std::size_t next = step_(line_, pos_, process_);
    argument->append(line_, pos_, next - pos_);
    pos_ = next;
  }

  const std::string& line_;
  StepFunction step_;
  Process* process_;
  std::size_t pos_ = 0;
};

std::size_t AfterLastDelimiter(std::string_view path) {
  std::size_t at = path.find_last_of("\\:");
  return at == std::string_view::npos ? 0 : at + 1;
}

std::vector<std::string> SplitLine(const std::string& command_line, StepFunction step,
                                   Process* process) {
  const std::string line = command_line.substr(0, command_line.find('\0'));
  ArgumentReader reader(line, step, process);
  reader.Next();  // the program name as typed
  std::vector<std::string> words;
  for (std::string word = reader.Next(); !word.empty(); word = reader.Next()) {
    words.push_back(std::move(word));
  }
  return words;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& command_line, Process& process) {
  return SplitLine(command_line, StepAnsi, &process);
}

std::vector<std::string> SplitWideCommandLine(std::u16string_view command_line) {
  return SplitLine(Utf8FromUtf16(command_line.substr(0, command_line.find(u'\0'))), StepUtf8,
                   nullptr);
}

std::string DirectoryOf(std::string_view path) {
  return std::string(path.substr(0, AfterLastDelimiter(path)));
}

std::string FileNameOf(std::string_view path) {
  return std::string(path.substr(AfterLastDelimiter(path)));
}

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return text;
}

std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  return text;
}

std::int32_t ParseHandleNumber(std::string_view text, std::int32_t default_value) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    i += 1;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == n) return default_value;

  // Accumulated in 64 bits and cut off as soon as it leaves the range, so leading zeros may be
  // as many as they like.
  std::uint64_t value = 0;
  if (hex) {
    for (; i < n; ++i) {
      int digit = HexDigit(text[i]);
      if (digit < 0) return default_value;
      value = value * 16 + static_cast<unsigned>(digit);
      if (value > 0xFFFFFFFFu) return default_value;
    }
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
  }
  for (; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return default_value;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
    if (value > 2147483648u) return default_value;
  }
  if (!negative && value > 2147483647u) return default_value;
  std::int64_t signed_value =
      negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
  return static_cast<std::int32_t>(signed_value);
}

std::string DecimalText(std::uint64_t value) {
  char digits[20];
  char* p = digits + sizeof digits;
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return std::string(p, digits + sizeof digits);
}

std::string SignedDecimalText(std::int64_t value) {
  if (value >= 0) return DecimalText(static_cast<std::uint64_t>(value));
  return "-" + DecimalText(0 - static_cast<std::uint64_t>(value));
}

}  // namespace tolvane
