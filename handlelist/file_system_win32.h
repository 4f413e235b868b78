// FileSystem on kernel32 and user32.
#pragma once

#include "handlelist/file_system.h"

namespace tolvane {

class Win32FileSystem final : public FileSystem {
 public:
  std::uint32_t FileAttributes(const std::string& path) override;
  std::uint32_t OpenForReading(const std::string& path, std::unique_ptr<File>* file) override;
  std::uint32_t OpenForReplacing(const std::string& path, std::unique_ptr<File>* file) override;
  std::uint32_t Create(const std::string& path, std::unique_ptr<File>* file) override;
  std::uint32_t Replace(const std::string& from, const std::string& to) override;
  std::uint32_t Remove(const std::string& path) override;
  std::string FullPathName(const std::string& path) override;
  std::string SystemErrorText(std::uint32_t code) override;
  std::string AnsiText(const std::string& text) override;
  std::string FinalPath(const std::string& folder) override;
  std::uint32_t OpenRunGuard(const std::string& key, std::unique_ptr<RunGuard>* guard) override;
};

}  // namespace tolvane
