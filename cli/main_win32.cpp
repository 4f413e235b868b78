// The console entry point: builds the Win32 platform and hands the run over.
#include "runtime/process_win32.h"
#include "cli/run.h"
#include "cli/run_tool.h"
#include "runtime/std_output.h"
#include "handlelist/file_system_win32.h"
#include "window/com_win32.h"
#include "window/window_ops_win32.h"

int main() {
  tolvane::Win32Process process;
  tolvane::StdOutput out(process);
  tolvane::Win32WindowOps windows;
  tolvane::Win32Com com;
  tolvane::Win32FileSystem files;
  tolvane::Platform platform{process, out, windows, com, files};
  tolvane::RunTool(platform);
}
