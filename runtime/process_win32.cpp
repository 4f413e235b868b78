#include "runtime/process_win32.h"

#include <windows.h>

// winuser.h and wincon.h map these names to their own A/W functions; here they are the
// members of Process.
#undef CharNext
#undef AnsiToOem
#undef WriteConsole

#include "runtime/command_line.h"
#include "runtime/system_text_win32.h"
#include "runtime/user32_win32.h"

namespace tolvane {
namespace {

User32Function<decltype(::CharNextA)> char_next("CharNextA");

// The longest path the system allows, in UTF-16 units.
constexpr DWORD kLongestPath = 32768;

// A module's whole file name. GetModuleFileNameW cuts the name to the buffer (and says so only
// by filling it), so the buffer grows until the name fits with room to spare: a cut name would
// name another folder. Empty when the system gives none.
WideString PathOfModule(HMODULE module) {
  WideString buffer(MAX_PATH, u'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(module, Units(buffer), static_cast<DWORD>(buffer.size()));
    if (length == 0) return WideString();
    if (length < buffer.size() - 1) {
      buffer.resize(length);
      return buffer;
    }
    if (buffer.size() > kLongestPath) return WideString();
    buffer.resize(buffer.size() * 2);
  }
}

HANDLE StdHandle(StdStream stream) {
  return GetStdHandle(stream == StdStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

std::string Win32Process::CommandLine() {
  const char* line = GetCommandLineA();
  return line ? std::string(line) : std::string();
}

std::u16string Win32Process::WideCommandLine() {
  const wchar_t* line = GetCommandLineW();
  if (line == nullptr) return std::u16string();
  return std::u16string(reinterpret_cast<const char16_t*>(line));
}

std::string Win32Process::ModuleFileName() { return Utf8Text(PathOfModule(nullptr)); }

std::size_t Win32Process::CharNext(const std::string& text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  const char* start = text.c_str();
  const char* after = char_next(start + pos);
  if (after == nullptr) return pos + 1;  // no user32: byte by byte
  std::size_t next = static_cast<std::size_t>(after - start);
  return next > text.size() ? text.size() : next;
}

HandleKind Win32Process::StdHandleKind(StdStream stream) {
  HANDLE handle = StdHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return HandleKind::None;
  switch (GetFileType(handle) & ~FILE_TYPE_REMOTE) {
    case FILE_TYPE_CHAR:
      return HandleKind::Console;
    case FILE_TYPE_DISK:
      return HandleKind::File;
    case FILE_TYPE_PIPE:
      return HandleKind::Pipe;
    default:
      return HandleKind::Unknown;
  }
}

std::uint32_t Win32Process::Write(StdStream stream, const char* data, std::uint32_t size,
                                  std::uint32_t* written) {
  DWORD count = 0;
  BOOL ok = WriteFile(StdHandle(stream), data, size, &count, nullptr);
  *written = count;
  // A failed write without an error code reads as a short write to the caller.
  return ok ? 0 : GetLastError();
}

std::uint32_t Win32Process::WriteConsole(StdStream stream, const char16_t* data, std::uint32_t size,
                                         std::uint32_t* written) {
  HANDLE handle = StdHandle(stream);
  const wchar_t* units = reinterpret_cast<const wchar_t*>(data);
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode)) {
    // A character device that is no console, such as NUL, takes bytes.
    const std::string bytes = CodePageBytes(WideView(data, size), OutputCodePage());
    DWORD count = 0;
    BOOL ok = WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr);
    *written = ok && count == bytes.size() ? size : 0;
    return ok ? 0 : GetLastError();
  }
  DWORD count = 0;
  BOOL ok = WriteConsoleW(handle, units, size, &count, nullptr);
  *written = count;
  return ok ? 0 : GetLastError();
}

std::uint32_t Win32Process::OutputCodePage() {
  UINT code_page = GetConsoleOutputCP();
  return code_page != 0 ? code_page : GetOEMCP();
}

std::string Win32Process::CodePageText(std::string_view text, std::uint32_t code_page) {
  return CodePageBytes(WideText(text), code_page);
}

std::string Win32Process::TextAsWritten(std::string_view text, std::uint32_t code_page) {
  return Utf8Text(WideOfCodePage(CodePageText(text, code_page), code_page));
}

bool Win32Process::CodePageHolds(std::string_view text, std::uint32_t code_page) {
  bool lossless = false;
  CodePageBytes(WideText(text), code_page, &lossless);
  return lossless;
}

// Through UTF-16 rather than CharToOemBuffA, which gives a character that the OEM code page
// lacks its best fit.
std::string Win32Process::AnsiToOem(const std::string& text) {
  const std::string oem = CodePageBytes(WideOfCodePage(text, CP_ACP), CP_OEMCP);
  return oem.empty() ? text : oem;  // stays as it was should the conversion fail
}

bool Win32Process::ModuleOfAddress(std::uintptr_t address, std::string* file_name,
                                   std::uintptr_t* load_address) {
  MEMORY_BASIC_INFORMATION info;
  if (VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info) == 0) return false;
  if (info.State != MEM_COMMIT || info.AllocationBase == nullptr) return false;
  std::string path = Utf8Text(PathOfModule(static_cast<HMODULE>(info.AllocationBase)));
  if (path.empty()) return false;  // committed memory, but no module's image
  *file_name = FileNameOf(path);
  *load_address = reinterpret_cast<std::uintptr_t>(info.AllocationBase);
  return true;
}

void Win32Process::Exit(std::uint32_t code) { ExitProcess(code); }

}  // namespace tolvane
