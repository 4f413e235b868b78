// One run of the tool: its arguments, the values derived from them, and the platform services
// the handlers reach. Every command handler has the signature `void (Run&)`.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {

class Process;
class StdOutput;
class WindowOps;
class Com;
class FileSystem;
class Place;
class TextCompare;

// Arguments 1 to n of the command line, and argument 0, the executable's full path.
class Arguments {
 public:
  Arguments() = default;
  Arguments(std::string program, std::vector<std::string> words)
      : program_(std::move(program)), words_(std::move(words)) {}

  int Count() const { return static_cast<int>(words_.size()); }

  // Argument n; empty text for n beyond the count.
  const std::string& operator[](int n) const;

 private:
  std::string program_;
  std::vector<std::string> words_;
};

// The platform behind one run; the Win32 entry point fills it with the real implementations,
// tests with fakes.
struct Platform {
  Process& process;
  StdOutput& out;
  WindowOps& windows;
  Com& com;
  FileSystem& files;
  TextCompare& text;
  Place& place;
};

struct Run {
  explicit Run(Platform p) : platform(p) {}

  Platform platform;
  Arguments args;
  // The same arguments cut from the command line as the system holds it, in UTF-16 (each in
  // UTF-8), for NumberArgument.
  Arguments wide_args;
  std::string ListFilePath;
  std::string CommandWord;
  std::int32_t TargetHandle = 0;
  std::int32_t WindowState = 0;
  std::int32_t Delay = 1000;
};

using CommandHandler = void (*)(Run&);

// Argument n read by ParseHandleNumber with `default_value`, where the UTF-16 command line
// holds the same text at that place; `default_value` where it does not. The 8-bit command line
// is the UTF-16 one in the ANSI code page with best fit, which turns look-alikes into ASCII
// (fullwidth digits into digits, a fullwidth quote into a quote), while a number is ASCII text
// in both.
std::int32_t NumberArgument(const Run& run, int n, std::int32_t default_value);

}  // namespace tolvane
