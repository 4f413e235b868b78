// The end of every run: the normal end, the failure report, and the fixed-width run-time
// error report for a failure that the failure report cannot take.
#pragma once

#include <cstdint>

namespace tolvane {

class Failure;
class Process;
class StdOutput;

// Writes what standard output still holds (a write error is not reported) and exits the
// process with `exit_code`. Does not return.
[[noreturn]] void EndRun(std::uint32_t exit_code, Process& process, StdOutput& out);

// Writes the failure report to standard error and ends the run with exit code 1:
//   Exception <kind> in module <module> at <offset>.
//   <message, with a final "." added unless it is empty or ends in one>
// each line ended by CR LF, then one more CR LF in a second write. The message is UTF-8. To a
// file or a pipe the report goes as bytes: in the ANSI code page, cut to 1023 of them and
// converted to the OEM code page. A console gets text beyond ASCII through WriteConsole, every
// character as it is, cut to 1023 UTF-16 units. <module> is the file name of the module that holds the
// raising address and <offset> the address less that module's load address, as eight
// upper-case hexadecimal digits; for an address in no module, the executable's file name and
// the address less 0x1000; for a failure without address, the executable's file name and
// 00000000. Standard output is written out before the report. Does not return.
[[noreturn]] void ReportFailure(const Failure& failure, Process& process, StdOutput& out);

// Writes out standard output, then "Runtime error <code> at <address>" (the code right-aligned
// in four characters, the raw address as eight upper-case hexadecimal digits) and CR LF to
// standard output, and ends the run with `code` as the exit code. Allocates nothing, so it
// works when memory has run out. Does not return.
[[noreturn]] void RunTimeError(std::uint32_t code, std::uintptr_t address, Process& process,
                               StdOutput& out);

// From here on an allocation that fails raises EOutOfMemory instead of std::bad_alloc.
void InstallOutOfMemoryHandler();

}  // namespace tolvane
