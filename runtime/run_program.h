// One whole run of a program of the project, from its first step to its exit code: the part of
// a run that Tolvane.exe and TolvaneList.exe share.
#pragma once

#include <cstdint>

namespace tolvane {

class Process;
class StdOutput;

// The program's own work; it returns the exit code of a normal end when the program is done.
// Failures pass out of it.
using ProgramBody = std::uint32_t (*)(void* context);

// Puts the allocation failure handler in place, runs `body` and ends the run with the exit code
// that `body` returns.
// A failure that escapes `body` ends the run through the failure report instead (exit code 1);
// one that escapes the report itself, or the end of the run, and any exception that is no
// failure of the project, end it with the run-time error 217. The one catch of each program.
// Does not return.
[[noreturn]] void RunProgram(Process& process, StdOutput& out, ProgramBody body, void* context);

}  // namespace tolvane
