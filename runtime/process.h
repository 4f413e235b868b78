// The process services that the command front end needs, behind one interface so that the
// core builds and runs without Windows. process_win32.cpp implements it with kernel32, and
// with user32 for the two code-page calls, which the core makes only for text that holds a
// byte from 0x80 up; tests use a fake that records writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvane {

enum class StdStream { Output, Error };

// What kind of object a standard handle refers to. None: the process has no such handle
// (null or INVALID_HANDLE_VALUE). Unknown: a handle whose kind the system cannot tell.
enum class HandleKind { None, Console, File, Pipe, Unknown };

class Process {
 public:
  virtual ~Process() = default;

  // The raw command line as the process received it (GetCommandLineA).
  virtual std::string CommandLine() = 0;

  // The full path of the running executable (GetModuleFileNameA of the main module).
  virtual std::string ModuleFileName() = 0;

  // Index of the character after the one at `pos` in `text`, stepping in the ANSI code page
  // (CharNextA): a double-byte character is stepped as one. Never steps past text.size().
  // Callers step with NextCharIndex, which asks this only for a byte from 0x80 up.
  virtual std::size_t CharNext(const std::string& text, std::size_t pos) = 0;

  // Kind of the standard handle (GetStdHandle, GetFileType).
  virtual HandleKind StdHandleKind(StdStream stream) = 0;

  // Writes to a standard handle (WriteFile). Returns 0 on success or the system error code;
  // `written` receives the count of bytes written.
  virtual std::uint32_t Write(StdStream stream, const char* data, std::uint32_t size,
                              std::uint32_t* written) = 0;

  // Text converted from the ANSI to the OEM code page (CharToOemA); same length. Asked only
  // for text that is not ASCII.
  virtual std::string AnsiToOem(const std::string& text) = 0;

  // The module that holds a code address: its file name without directory and its load
  // address. False when the address lies in no loaded module.
  virtual bool ModuleOfAddress(std::uintptr_t address, std::string* file_name,
                               std::uintptr_t* load_address) = 0;

  // Ends the process with the exit code (ExitProcess). Does not return.
  [[noreturn]] virtual void Exit(std::uint32_t code) = 0;
};

}  // namespace tolvane
