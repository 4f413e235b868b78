#include "runtime/run_program.h"

#include <exception>

#include "runtime/failure.h"
#include "runtime/failure_report.h"

namespace tolvane {

void RunProgram(Process& process, StdOutput& out, ProgramBody body, void* context) {
  InstallOutOfMemoryHandler();
  // Failures travel out of the program's work untouched; by the time a handler below runs,
  // everything the work held has been released.
  try {
    std::uint32_t exit_code = 0;
    try {
      exit_code = body(context);
    } catch (const Failure& failure) {
      ReportFailure(failure, process, out);
    }
    EndRun(exit_code, process, out);
  } catch (const Failure& failure) {
    RunTimeError(217, failure.Address(), process, out);
  } catch (const std::exception&) {
    RunTimeError(217, 0, process, out);
  }
}

}  // namespace tolvane
