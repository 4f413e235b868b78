// FileSystem on kernel32 and user32.
#pragma once

#include "handlelist/file_system.h"

namespace tolvane {

class Win32FileSystem final : public FileSystem {
 public:
  std::uint32_t FileAttributes(const std::string& path) override;
  std::uint32_t OpenForReading(const std::string& path, std::unique_ptr<File>* file) override;
  std::uint32_t OpenForReplacing(const std::string& path, std::unique_ptr<File>* file) override;
  std::uint32_t CreateNew(const std::string& path, std::uint32_t attributes,
                          std::unique_ptr<File>* file) override;
  std::uint32_t Rename(const std::string& from, const std::string& to) override;
  std::uint32_t Replace(const std::string& from, const std::string& to) override;
  std::uint32_t Remove(const std::string& path) override;
  std::uint32_t FindFiles(const std::string& prefix, std::vector<FoundFile>* found) override;
  std::uint32_t ProcessId() override;
  bool ExactAnsiText(const std::string& text, std::string* ansi) override;
  std::string FullPathName(const std::string& path) override;
  std::string SystemErrorText(std::uint32_t code) override;
  std::string FinalPath(const std::string& folder) override;
  std::uint32_t OpenRunGuard(const std::string& key, const std::string& lock_path, bool writes,
                             std::unique_ptr<RunGuard>* guard) override;
};

}  // namespace tolvane
