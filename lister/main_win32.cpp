// TolvaneList.exe's console entry point: builds the Win32 platform and hands the run over.
#include "handlelist/file_system_win32.h"
#include "handlelist/place_win32.h"
#include "lister/desktop_win32.h"
#include "lister/run_lister.h"
#include "runtime/process_win32.h"
#include "runtime/std_output.h"
#include "runtime/system_library_win32.h"
#include "text/text_compare_win32.h"

int main() {
  // Before anything can load a DLL.
  tolvane::KeepDllSearchInSystemFolder();
  tolvane::Win32Process process;
  tolvane::StdOutput out(process);
  tolvane::StdOutput err(process, tolvane::StdStream::Error);
  tolvane::Win32Desktop desktop;
  tolvane::Win32FileSystem files;
  tolvane::Win32TextCompare text;
  tolvane::Win32Place place;
  tolvane::ListerPlatform platform{process, out, err, desktop, files, text, place};
  tolvane::RunLister(platform);
}
