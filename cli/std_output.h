// Standard output as the usage text uses it: opened on first use, written through a 128-byte
// buffer, with the first error kept until it is checked.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolvane {

class Process;

class StdOutput {
 public:
  explicit StdOutput(Process& process) : process_(process) {}

  // Appends bytes to the buffer; the buffer is written out whenever it is full.
  void Write(std::string_view text);

  // Appends CR LF; on a console the buffer is then written out.
  void WriteLineEnd();

  // Takes the recorded error code (0: none) and clears it. 105 when standard output could
  // not be opened.
  std::uint32_t TakeError();

  // Writes out what the buffer holds. Errors are recorded, not raised.
  void Flush();

 private:
  void Open();
  void WriteOut();

  Process& process_;
  bool opened_ = false;
  bool console_ = false;
  bool usable_ = false;
  std::uint32_t error_ = 0;
  char buffer_[128];
  std::uint32_t used_ = 0;
};

}  // namespace tolvane
