// One whole run of TolvaneList.exe on a platform.
#pragma once

#include <cstdint>

namespace tolvane {

class Process;
class StdOutput;
class Desktop;
class FileSystem;
class Place;
class TextCompare;

// The exit code of a run whose switches are wrong.
constexpr std::uint32_t kUsageErrorExitCode = 2;

// The platform behind one run; the Win32 entry point fills it with the real implementations,
// tests with fakes. `err` writes to standard error.
struct ListerPlatform {
  Process& process;
  StdOutput& out;
  StdOutput& err;
  Desktop& desktop;
  FileSystem& files;
  TextCompare& text;
  Place& place;
};

// Reads and splits the UTF-16 command line and ends the run: with "/?" the usage text on standard
// output, exit code 0; with wrong switches a line naming the problem and the usage text on
// standard error, exit code 2; otherwise the rows the switches select on standard output, exit
// code 0. A failure (the list file cannot be read, standard output cannot be written) ends the
// run through the failure report, exit code 1. Every write is checked. Text reaches a console
// as UTF-16; a file or a pipe gets it in the console's output code page, or in UTF-8 with
// /utf8 (StdOutput::WriteAllText). The windows' texts show their control characters as
// stand-ins in the table and on a console, in what the output holds (FormatRows); CSV to a file
// or a pipe keeps them exact. Does not return.
[[noreturn]] void RunLister(ListerPlatform& platform);

}  // namespace tolvane
