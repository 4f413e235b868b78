#include "tolvane/run_tool.h"

#include "runtime/command_line.h"
#include "runtime/process.h"
#include "runtime/run_program.h"
#include "tolvane/dispatch.h"
#include "tolvane/run.h"

namespace tolvane {
namespace {

std::uint32_t RunCommand(void* context) {
  Platform& platform = *static_cast<Platform*>(context);
  Process& process = platform.process;
  Run run(platform);
  SetUpRun(run, process.ModuleFileName(), SplitCommandLine(process.CommandLine(), process),
           SplitWideCommandLine(process.WideCommandLine()));
  Dispatch(run);
  return 0;
}

}  // namespace

void RunTool(Platform& platform) {
  RunProgram(platform.process, platform.out, RunCommand, &platform);
}

}  // namespace tolvane
