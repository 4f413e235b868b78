// A process for unit tests: a given command line and module name, single-byte characters
// unless lead bytes are named, standard streams captured as text.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "runtime/process.h"
#include "runtime/wtf8.h"

namespace tolvane {

// Thrown by FakeProcess::Exit, so that a test sees where the run ended.
struct ExitCalled {
  std::uint32_t code;
};

class FakeProcess : public Process {
 public:
  struct Stream {
    HandleKind kind = HandleKind::Pipe;
    std::string bytes;                    // what reached the stream through Write
    std::u16string console;               // what reached it through WriteConsole
    std::vector<std::string> writes;      // each write as made
    std::uint32_t fail_with = 0;          // error code every write returns, 0: none
    std::uint32_t capacity = UINT32_MAX;  // bytes accepted before writes fall short
  };

  std::string command_line = "Tolvane.exe";
  std::string module_file_name = "C:\\Tools\\Tolvane.exe";
  std::set<unsigned char> lead_bytes;  // double-byte lead bytes of the fake code page
  Stream out, err;
  std::uintptr_t module_base = 0;  // addresses from module_base on lie in the executable
  std::uintptr_t module_end = 0;
  std::string module_name = "Tolvane.exe";
  std::vector<std::uint32_t> exits;
  std::vector<StdStream> write_order;  // the stream of every Write call, in the order made
  int char_next_calls = 0;             // code-page calls, which load user32 on Windows
  int oem_conversions = 0;
  std::uint32_t output_code_page = 437;
  std::vector<std::uint32_t> code_page_conversions;  // the code page of each CodePageText
  std::vector<std::uint32_t> holds_asked;            // the code page of each CodePageHolds
  std::vector<std::uint32_t> written_asked;          // the code page of each TextAsWritten

  // The line as the system holds it in UTF-16, written in UTF-8; empty: command_line's.
  std::string wide_command_line;

  std::string CommandLine() override { return command_line; }
  std::u16string WideCommandLine() override {
    return Utf16FromUtf8(wide_command_line.empty() ? command_line : wide_command_line);
  }
  std::string ModuleFileName() override { return module_file_name; }

  std::size_t CharNext(const std::string& text, std::size_t pos) override {
    ++char_next_calls;
    if (pos >= text.size()) return text.size();
    if (lead_bytes.count(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size())
      return pos + 2;
    return pos + 1;
  }

  HandleKind StdHandleKind(StdStream stream) override { return Of(stream).kind; }

  std::uint32_t Write(StdStream stream, const char* data, std::uint32_t size,
                      std::uint32_t* written) override {
    Stream& s = Of(stream);
    write_order.push_back(stream);
    *written = 0;
    if (s.fail_with != 0) return s.fail_with;
    std::uint32_t room = s.capacity - static_cast<std::uint32_t>(s.bytes.size());
    std::uint32_t n = size < room ? size : room;
    s.bytes.append(data, n);
    s.writes.emplace_back(data, n);
    *written = n;
    return 0;
  }

  std::uint32_t WriteConsole(StdStream stream, const char16_t* data, std::uint32_t size,
                             std::uint32_t* written) override {
    Stream& s = Of(stream);
    write_order.push_back(stream);
    *written = 0;
    if (s.fail_with != 0) return s.fail_with;
    s.console.append(data, size);
    s.writes.push_back(Utf8FromUtf16(std::u16string_view(data, size)));
    *written = size;
    return 0;
  }

  std::uint32_t OutputCodePage() override { return output_code_page; }

  // Code pages of this fake: 65001 is UTF-8; in every other one, the letters U+00A0 to U+00FF
  // are the byte of their value shifted by the code page's number modulo 7 (so that a test
  // tells the code pages apart), code page 950 has the control pictures U+2400 to U+2421 as
  // A3 C0 to A3 E1 (as Big5 has them), and every other character beyond ASCII is "?".
  std::string CodePageText(std::string_view text, std::uint32_t code_page) override {
    code_page_conversions.push_back(code_page);
    if (code_page == 65001) return StrictUtf8(text);
    std::string bytes;
    for (char16_t unit : Utf16FromUtf8(text)) {
      if (unit < 0x80) {
        bytes += static_cast<char>(unit);
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        continue;  // the second half of a pair: one "?" for the character
      } else if (unit >= 0xA0 && unit <= 0xFF) {
        bytes += static_cast<char>(unit - code_page % 7);
      } else if (code_page == 950 && unit >= 0x2400 && unit <= 0x2421) {
        bytes += '\xA3';
        bytes += static_cast<char>(0xC0 + (unit - 0x2400));
      } else {
        bytes += '?';
      }
    }
    return bytes;
  }

  // By the same code pages: the text as it reads back, each character that became "?" as "?".
  std::string TextAsWritten(std::string_view text, std::uint32_t code_page) override {
    written_asked.push_back(code_page);
    if (code_page == 65001) return StrictUtf8(text);
    std::string back;
    for (char32_t c : CodePoints(text)) {
      const bool kept =
          c < 0x80 || (c >= 0xA0 && c <= 0xFF) || (code_page == 950 && c >= 0x2400 && c <= 0x2421);
      back += kept ? Utf8FromUtf16(Utf16Of(c)) : "?";
    }
    return back;
  }

  // By the same code pages: whether no character of `text` became "?".
  bool CodePageHolds(std::string_view text, std::uint32_t code_page) override {
    holds_asked.push_back(code_page);
    if (code_page == 65001) return StrictUtf8(text) == text;
    std::size_t marks = 0;
    for (char c : text) marks += c == '?';
    std::size_t shown_marks = 0;
    for (char c : CodePageText(text, code_page)) shown_marks += c == '?';
    code_page_conversions.pop_back();  // counted in holds_asked
    return shown_marks == marks;
  }

  // Letters beyond ASCII are shifted by one in this fake's OEM code page, so that a test can
  // tell converted text from unconverted.
  std::string AnsiToOem(const std::string& text) override {
    ++oem_conversions;
    std::string oem = text;
    for (char& c : oem)
      if (static_cast<unsigned char>(c) >= 0x80) c = static_cast<char>(c + 1);
    return oem;
  }

  bool ModuleOfAddress(std::uintptr_t address, std::string* file_name,
                       std::uintptr_t* load_address) override {
    if (address < module_base || address >= module_end) return false;
    *file_name = module_name;
    *load_address = module_base;
    return true;
  }

  [[noreturn]] void Exit(std::uint32_t code) override {
    exits.push_back(code);
    throw ExitCalled{code};
  }

 private:
  Stream& Of(StdStream stream) { return stream == StdStream::Output ? out : err; }

  // The characters of UTF-8 text, a pair of surrogates as one.
  static std::vector<char32_t> CodePoints(std::string_view text) {
    std::vector<char32_t> points;
    const std::u16string units = Utf16FromUtf8(text);
    for (std::size_t i = 0; i < units.size(); ++i) {
      char32_t c = units[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
          units[i + 1] <= 0xDFFF)
        c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
      points.push_back(c);
    }
    return points;
  }
  static std::u16string Utf16Of(char32_t c) {
    if (c < 0x10000) return std::u16string(1, static_cast<char16_t>(c));
    c -= 0x10000;
    return {static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
  }
};

}  // namespace tolvane
