// The process services that the command front end needs, behind one interface so that the
// core builds and runs without Windows. process_win32.cpp implements it with kernel32, and
// with user32 for the two code-page calls, which the core makes only for text that holds a
// byte from 0x80 up; tests use a fake that records writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

enum class StdStream { Output, Error };

// The code page number that stands for the system's ANSI code page (CP_ACP).
constexpr std::uint32_t kAnsiCodePage = 0;

// What kind of object a standard handle refers to. None: the process has no such handle
// (null or INVALID_HANDLE_VALUE). Unknown: a handle whose kind the system cannot tell.
enum class HandleKind { None, Console, File, Pipe, Unknown };

class Process {
 public:
  virtual ~Process() = default;

  // The raw command line as the process received it (GetCommandLineA).
  virtual std::string CommandLine() = 0;

  // The raw command line in UTF-16 (GetCommandLineW).
  virtual std::u16string WideCommandLine() = 0;

  // The full path of the running executable, whole whatever its length, in UTF-8
  // (GetModuleFileNameW of the main module, runtime/wtf8.h); empty when the system gives none.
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

  // Writes UTF-16 text to a standard handle of kind Console (WriteConsoleW), so that every
  // character shows whatever the console's code page; a character device that is no console
  // (NUL) gets the text in OutputCodePage through WriteFile. Returns 0 on success or the system
  // error code; `written` receives the count of units written.
  virtual std::uint32_t WriteConsole(StdStream stream, const char16_t* data, std::uint32_t size,
                                     std::uint32_t* written) = 0;

  // The code page that a reader of this process's output expects: the console's output code
  // page (GetConsoleOutputCP), or the OEM code page when the process has no console.
  virtual std::uint32_t OutputCodePage() = 0;

  // UTF-8 text in a code page (WideCharToMultiByte; kAnsiCodePage for the ANSI code page), each
  // character that the code page lacks as "?", never as a look-alike of its (a fullwidth comma
  // stays no comma, a fullwidth quote no quote): WC_NO_BEST_FIT_CHARS, or where a code page
  // refuses that flag, each character kept only when it reads back as itself. Asked only for
  // text that is not ASCII.
  virtual std::string CodePageText(std::string_view text, std::uint32_t code_page) = 0;

  // UTF-8 text as it reads back once written in the code page by CodePageText: each character
  // that the code page lacks as "?". Asked only for text that is not ASCII.
  virtual std::string TextAsWritten(std::string_view text, std::uint32_t code_page) = 0;

  // Whether every character of UTF-8 `text` has bytes of its own in the code page: no default
  // character in their place, as CodePageText converts.
  virtual bool CodePageHolds(std::string_view text, std::uint32_t code_page) = 0;

  // Text converted from the ANSI to the OEM code page, each character that the OEM code page
  // lacks as "?" (as CodePageText converts). Asked only for text that is not ASCII.
  virtual std::string AnsiToOem(const std::string& text) = 0;

  // The module that holds a code address: its file name without directory, in UTF-8, and its
  // load address. False when the address lies in no loaded module.
  virtual bool ModuleOfAddress(std::uintptr_t address, std::string* file_name,
                               std::uintptr_t* load_address) = 0;

  // Ends the process with the exit code (ExitProcess). Does not return.
  [[noreturn]] virtual void Exit(std::uint32_t code) = 0;
};

}  // namespace tolvane
