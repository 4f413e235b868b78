// One whole run of the tool on a platform.
#pragma once

namespace tolvane {

struct Platform;

// Reads and splits the command line, sets up the run, dispatches it and ends it with exit
// code 0. A failure that escapes ends the run through the failure report instead (exit code
// 1); one that escapes the report itself, or the end of the run, and any exception that is no
// failure of this tool, end it with the run-time error 217. An allocation that fails raises
// EOutOfMemory. Does not return.
[[noreturn]] void RunTool(Platform& platform);

}  // namespace tolvane
