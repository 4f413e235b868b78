#include "tolvane/stateless_commands.h"

#include "runtime/command_line.h"
#include "tolvane/usage.h"
#include "window/shell_desktop.h"
#include "window/window_ops.h"

namespace tolvane {
namespace {

constexpr std::int32_t kDefaultDelay = 500;

void SendSysCommand(Run& run, std::uint32_t command) {
  run.platform.windows.SendMessageA(run.TargetHandle, kWmSysCommand, command, 0);
}

}  // namespace

void MaxCommand(Run& run) {
  if (run.TargetHandle == 0) {
    ShowUsage(run.platform.out);
    return;
  }
  SendSysCommand(run, kScMaximize);
}

void MinCommand(Run& run) {
  if (run.TargetHandle != 0) {
    SendSysCommand(run, kScMinimize);
    return;
  }
  if (AsciiLower(run.args[2]) != "all") {
    ShowUsage(run.platform.out);
    return;
  }
  RunShellDesktopOp(run.platform.com, ShellDesktopOp::MinimizeAll);
}

void ShowOnlyCommand(Run& run) {
  if (run.args.Count() >= 3) run.WindowState = ParseHandleNumber(run.args[3], 0);
  if (run.args.Count() >= 4) {
    run.Delay = ParseHandleNumber(run.args[4], kDefaultDelay);
    // The wait takes the count as unsigned: -1 would be a wait without end.
    if (run.Delay < 0) run.Delay = kDefaultDelay;
  }
  if (run.TargetHandle == 0) {
    ShowUsage(run.platform.out);
    return;
  }
  RunShellDesktopOp(run.platform.com, ShellDesktopOp::MinimizeAll);
  // The shell may still be minimising when MinimizeAll returns; the pause lets it finish
  // before the one window comes back.
  run.platform.windows.Sleep(static_cast<std::uint32_t>(run.Delay));
  SendSysCommand(run, run.WindowState == 0 ? kScRestore : kScMaximize);
}

void MinAllCommand(Run& run) { RunShellDesktopOp(run.platform.com, ShellDesktopOp::MinimizeAll); }

void UnMinAllCommand(Run& run) {
  RunShellDesktopOp(run.platform.com, ShellDesktopOp::UndoMinimizeALL);
}

void CascadeCommand(Run& run) {
  RunShellDesktopOp(run.platform.com, ShellDesktopOp::CascadeWindows);
}

void TileHorizontallyCommand(Run& run) {
  RunShellDesktopOp(run.platform.com, ShellDesktopOp::TileHorizontally);
}

void TileVerticallyCommand(Run& run) {
  RunShellDesktopOp(run.platform.com, ShellDesktopOp::TileVertically);
}

}  // namespace tolvane
