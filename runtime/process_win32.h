// Process on kernel32, and on user32 (loaded on first use) for the code-page calls.
#pragma once

#include "runtime/process.h"

namespace tolvane {

class Win32Process final : public Process {
 public:
  std::string CommandLine() override;
  std::string ModuleFileName() override;
  std::size_t CharNext(const std::string& text, std::size_t pos) override;
  HandleKind StdHandleKind(StdStream stream) override;
  std::uint32_t Write(StdStream stream, const char* data, std::uint32_t size,
                      std::uint32_t* written) override;
  std::string AnsiToOem(const std::string& text) override;
  bool ModuleOfAddress(std::uintptr_t address, std::string* file_name,
                       std::uintptr_t* load_address) override;
  [[noreturn]] void Exit(std::uint32_t code) override;
};

}  // namespace tolvane
