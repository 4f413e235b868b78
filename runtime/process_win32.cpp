#include "runtime/process_win32.h"

#include <windows.h>

// winuser.h maps these names to its own A/W functions; here they are the members of Process.
#undef CharNext
#undef AnsiToOem

#include "runtime/command_line.h"
#include "runtime/user32_win32.h"

namespace tolvane {
namespace {

User32Function<decltype(::CharNextA)> char_next("CharNextA");
User32Function<decltype(::CharToOemBuffA)> char_to_oem_buff("CharToOemBuffA");

// Module file names are kept to MAX_PATH characters, as the system reports them.
std::string FileNameOfModule(HMODULE module) {
  char buffer[MAX_PATH + 1];
  DWORD length = GetModuleFileNameA(module, buffer, sizeof buffer);
  if (length >= sizeof buffer) length = sizeof buffer - 1;
  return std::string(buffer, length);
}

HANDLE StdHandle(StdStream stream) {
  return GetStdHandle(stream == StdStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

std::string Win32Process::CommandLine() {
  const char* line = GetCommandLineA();
  return line ? std::string(line) : std::string();
}

std::string Win32Process::ModuleFileName() { return FileNameOfModule(nullptr); }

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

std::string Win32Process::AnsiToOem(const std::string& text) {
  std::string oem = text;  // stays as it was should the conversion fail
  if (!text.empty()) char_to_oem_buff(text.data(), &oem[0], static_cast<DWORD>(text.size()));
  return oem;
}

bool Win32Process::ModuleOfAddress(std::uintptr_t address, std::string* file_name,
                                   std::uintptr_t* load_address) {
  MEMORY_BASIC_INFORMATION info;
  if (VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info) == 0) return false;
  if (info.State != MEM_COMMIT || info.AllocationBase == nullptr) return false;
  std::string path = FileNameOfModule(static_cast<HMODULE>(info.AllocationBase));
  if (path.empty()) return false;  // committed memory, but no module's image
  *file_name = FileNameOf(path, *this);
  *load_address = reinterpret_cast<std::uintptr_t>(info.AllocationBase);
  return true;
}

void Win32Process::Exit(std::uint32_t code) { ExitProcess(code); }

}  // namespace tolvane
