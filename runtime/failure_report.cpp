#include "runtime/failure_report.h"

#include <cstdlib>
#include <new>
#include <string>

#include "runtime/command_line.h"
#include "runtime/failure.h"
#include "runtime/process.h"
#include "runtime/std_output.h"
#include "runtime/wtf8.h"

namespace tolvane {
namespace {

// The report is composed in a 1024-byte buffer that ends with a terminating zero.
constexpr std::size_t kReportLimit = 1023;

// Where a raising address lies in no module, it is shown as if the executable were loaded at
// 0x1000 below it.
constexpr std::uintptr_t kNoModuleBias = 0x1000;

// Writes `value` as upper-case hexadecimal digits right-aligned in [first, last), keeping
// whatever fills the positions its digits do not reach.
void PutHex(std::uintptr_t value, char* first, char* last) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (char* p = last; p != first && value != 0; value >>= 4) *--p = kDigits[value & 0xF];
}

// Eight digits; on a 64-bit host an offset that does not fit gets sixteen.
std::string OffsetText(std::uintptr_t value) {
  std::string text(sizeof(std::uintptr_t) > 4 && value > 0xFFFFFFFFu ? 16 : 8, '0');
  PutHex(value, &text[0], &text[0] + text.size());
  return text;
}

std::string ExecutableName(Process& process) { return FileNameOf(process.ModuleFileName()); }

// The report in UTF-8, as messages are, uncut.
std::string ReportText(const Failure& failure, Process& process) {
  std::string module;
  std::uintptr_t offset = 0;
  std::uintptr_t load_address = 0;
  if (failure.Address() == 0) {
    module = ExecutableName(process);
  } else if (process.ModuleOfAddress(failure.Address(), &module, &load_address)) {
    offset = failure.Address() - load_address;
  } else {
    module = ExecutableName(process);
    offset = failure.Address() - kNoModuleBias;
  }

  const std::string& message = failure.Message();
  std::string text = "Exception ";
  text += failure.KindName();
  text += " in module ";
  text += module;
  text += " at ";
  text += OffsetText(offset);
  text += ".\r\n";
  text += message;
  if (!message.empty() && message.back() != '.') text += '.';
  text += "\r\n";
  return text;
}

// The report as bytes for a file or a pipe: in the ANSI code page (each character that it lacks
// as "?"), cut to kReportLimit, then converted to the OEM code page.
std::string ReportBytes(std::string text, Process& process) {
  // ASCII is the same in every code page; only other text needs the conversions.
  const bool ascii = IsAscii(text);
  if (!ascii) text = process.CodePageText(text, kAnsiCodePage);
  if (text.size() > kReportLimit) text.resize(kReportLimit);
  return ascii ? text : process.AnsiToOem(text);
}

// The report for a console, in UTF-16 and cut to kReportLimit units, never inside a pair of
// surrogates.
std::u16string ReportUnits(const std::string& text) {
  std::u16string units = Utf16FromUtf8(text);
  if (units.size() > kReportLimit) {
    std::size_t size = kReportLimit;
    if (units[size - 1] >= 0xD800 && units[size - 1] <= 0xDBFF) --size;
    units.resize(size);
  }
  return units;
}

void WriteUnchecked(Process& process, StdStream stream, const char* data, std::size_t size) {
  std::uint32_t written = 0;
  process.Write(stream, data, static_cast<std::uint32_t>(size), &written);
}

[[noreturn]] void RaiseOutOfMemory() { Raise(EOutOfMemory("Out of memory")); }

}  // namespace

void EndRun(std::uint32_t exit_code, Process& process, StdOutput& out) {
  out.Flush();  // a write error here is not reported
  process.Exit(exit_code);
  std::abort();  // Exit does not return; the compiler cannot see that through the interface
}

void ReportFailure(const Failure& failure, Process& process, StdOutput& out) {
  const std::string text = ReportText(failure, process);
  out.Flush();
  // The results are not looked at: with no usable standard error the report is lost.
  if (process.StdHandleKind(StdStream::Error) == HandleKind::Console && !IsAscii(text)) {
    // A console shows every character of a path, whatever its code page.
    const std::u16string units = ReportUnits(text);
    std::uint32_t written = 0;
    process.WriteConsole(StdStream::Error, units.data(), static_cast<std::uint32_t>(units.size()),
                         &written);
    process.WriteConsole(StdStream::Error, u"\r\n", 2, &written);
  } else {
    const std::string bytes = ReportBytes(text, process);
    WriteUnchecked(process, StdStream::Error, bytes.data(), bytes.size());
    WriteUnchecked(process, StdStream::Error, "\r\n", 2);
  }
  EndRun(1, process, out);
}

void RunTimeError(std::uint32_t code, std::uintptr_t address, Process& process, StdOutput& out) {
  char text[] = "Runtime error     at 00000000\r\n";
  static_assert(sizeof text - 3 == 29, "the report is 29 characters before its line end");
  std::uint32_t rest = code;
  for (char* p = text + 17; p != text + 13;) {
    *--p = static_cast<char>('0' + rest % 10);
    rest /= 10;
    if (rest == 0) break;
  }
  // The address field is eight characters wide; on a 64-bit host only the low half fits.
  PutHex(address & 0xFFFFFFFFu, text + 21, text + 29);
  out.Flush();
  WriteUnchecked(process, StdStream::Output, text, sizeof text - 1);
  EndRun(code, process, out);
}

void InstallOutOfMemoryHandler() { std::set_new_handler(RaiseOutOfMemory); }

}  // namespace tolvane
