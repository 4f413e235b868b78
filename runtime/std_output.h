// Standard output as the usage text uses it: opened on first use, written through a 128-byte
// buffer, with the first error kept until it is checked. The same rules serve standard error
// where a program writes its own text there.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/failure.h"
#include "runtime/process.h"

namespace tolvane {

// Standard output could not be opened (code 105) or written (the system's error code, or
// 101 when a write fell short). The message is the code's text: "File not found",
// "Disk full", ... or "I/O error <code>".
class EInOutError : public Failure {
 public:
  explicit EInOutError(std::uint32_t code);
  const char* KindName() const override { return "EInOutError"; }
  std::uint32_t Code() const { return code_; }

 private:
  std::uint32_t code_;
};

// The bytes in which text goes to a file or a pipe (a console always gets it as UTF-16).
enum class TextBytes {
  kOutputCodePage,  // the console's output code page (Process::OutputCodePage)
  kUtf8,            // UTF-8 without a byte-order mark
};

class StdOutput {
 public:
  static constexpr std::uint32_t kNotOpen = 105;  // no handle, or one of unknown kind
  static constexpr std::uint32_t kShortWrite = 101;

  // Writes of at most this many bytes go to the handle at once: older consoles refuse larger
  // ones.
  static constexpr std::uint32_t kMaxWrite = 16384;

  explicit StdOutput(Process& process, StdStream stream = StdStream::Output)
      : process_(process), stream_(stream) {}
  StdOutput(const StdOutput&) = delete;
  StdOutput& operator=(const StdOutput&) = delete;

  // Appends bytes to the buffer; the buffer is written out as soon as it is full. Opens
  // standard output on first use. Does nothing while an error is recorded.
  void Write(std::string_view text);

  // Appends CR LF; on a console (a character device) the buffer is then written out. A file,
  // a pipe or any other kind of handle is written only when the buffer is full or flushed.
  void WriteLineEnd();

  // Writes out what the buffer holds, then `text` straight to the handle in writes of at most
  // kMaxWrite bytes, whatever kind of handle it is. For text that a program has whole at hand.
  // Opens standard output on first use, also for empty text; stops at the first error.
  void WriteAll(std::string_view text);

  // WriteAll for text in UTF-8 (runtime/wtf8.h) that is to show as the system shows it: to a
  // console as UTF-16 through Process::WriteConsole, in writes of at most kMaxWrite / 2 units
  // that never part a surrogate pair; to a file, a pipe or any other kind of handle as `bytes`
  // asks, a character that the code page lacks becoming "?" there only (Process::CodePageText,
  // never a look-alike). ASCII
  // text reaches a file or a pipe byte for byte.
  void WriteAllText(std::string_view text, TextBytes bytes);

  // Takes the recorded error code (0: none) and clears it.
  std::uint32_t TakeError();

  // Writes out what the buffer holds. Errors are recorded, not raised; a standard output
  // that was never used is not opened.
  void Flush();

 private:
  // False, with kNotOpen recorded, when standard output is unusable; false too while an
  // error is recorded.
  bool Ready();
  void Append(std::string_view text);
  void WriteOut();
  // One write to the handle; records its error.
  void WriteToHandle(const char* data, std::uint32_t size);

  Process& process_;
  StdStream stream_;
  bool opened_ = false;
  bool console_ = false;
  bool usable_ = false;
  std::uint32_t error_ = 0;
  char buffer_[128];
  std::uint32_t used_ = 0;
};

}  // namespace tolvane
