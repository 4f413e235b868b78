#include "cli/run_tool.h"

#include <exception>

#include "cli/command_line.h"
#include "cli/dispatch.h"
#include "cli/failure.h"
#include "cli/failure_report.h"
#include "cli/process.h"
#include "cli/run.h"

namespace tolvane {

void RunTool(Platform& platform) {
  Process& process = platform.process;
  StdOutput& out = platform.out;
  InstallOutOfMemoryHandler();
  // The only catch in the tool. Failures travel out of the handlers untouched; by the time a
  // handler below runs, the run and everything the commands held have been released.
  try {
    try {
      Run run(platform);
      SetUpRun(run, process.ModuleFileName(), SplitCommandLine(process.CommandLine(), process));
      Dispatch(run);
    } catch (const Failure& failure) {
      ReportFailure(failure, process, out);
    }
    EndRun(0, process, out);
  } catch (const Failure& failure) {
    RunTimeError(217, failure.Address(), process, out);
  } catch (const std::exception&) {
    RunTimeError(217, 0, process, out);
  }
}

}  // namespace tolvane
