// Process on kernel32, and on user32 (loaded on first use) for the code-page calls.
#pragma once

#include "runtime/process.h"

namespace tolvane {

class Win32Process final : public Process {
 public:
  std::string CommandLine() override;
  std::u16string WideCommandLine() override;
  std::string ModuleFileName() override;
  std::size_t CharNext(const std::string& text, std::size_t pos) override;
  HandleKind StdHandleKind(StdStream stream) override;
  std::uint32_t Write(StdStream stream, const char* data, std::uint32_t size,
                      std::uint32_t* written) override;
  std::uint32_t WriteConsole(StdStream stream, const char16_t* data, std::uint32_t size,
                             std::uint32_t* written) override;
  std::uint32_t OutputCodePage() override;
  std::string CodePageText(std::string_view text, std::uint32_t code_page) override;
  std::string TextAsWritten(std::string_view text, std::uint32_t code_page) override;
  bool CodePageHolds(std::string_view text, std::uint32_t code_page) override;
  std::string AnsiToOem(const std::string& text) override;
  bool ModuleOfAddress(std::uintptr_t address, std::string* file_name,
                       std::uintptr_t* load_address) override;
  [[noreturn]] void Exit(std::uint32_t code) override;
};

}  // namespace tolvane
