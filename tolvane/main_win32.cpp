// The console entry point: builds the Win32 platform and hands the run over.
#include "handlelist/file_system_win32.h"
#include "handlelist/place_win32.h"
#include "runtime/process_win32.h"
#include "runtime/std_output.h"
#include "runtime/system_library_win32.h"
#include "text/text_compare_win32.h"
#include "tolvane/run.h"
#include "tolvane/run_tool.h"
#include "window/bounded_window_ops.h"
#include "window/com_win32.h"
#include "window/window_ops_win32.h"

int main() {
  // Before anything can load a DLL.
  tolvane::KeepDllSearchInSystemFolder();
  tolvane::Win32Process process;
  tolvane::StdOutput out(process);
  tolvane::Win32WindowOps system_windows;
  // No command waits on a window whose program does not read its messages.
  tolvane::BoundedWindowOps windows(system_windows);
  tolvane::Win32Com com;
  tolvane::Win32FileSystem files;
  tolvane::Win32TextCompare text;
  tolvane::Win32Place place;
  tolvane::Platform platform{process, out, windows, com, files, text, place};
  tolvane::RunTool(platform);
}
