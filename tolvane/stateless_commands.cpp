#include "tolvane/stateless_commands.h"

#include "runtime/command_line.h"
#include "tolvane/usage.h"
#include "window/shell_desktop.h"
#include "window/window_changes.h"
#include "window/window_ops.h"

namespace tolvane {
namespace {

constexpr std::int32_t kDefaultDelay = 500;

// WM_SYSCOMMAND to the one window that TargetHandle names, confirmed by the state `aim`. A
// number that names no window gets no message: SendMessageA hands HWND_BROADCAST (and, under
// Wine, -1) to every top-level window, hidden ones included.
void SendSysCommand(Run& run, std::uint32_t command, Aim aim) {
  WindowOps& windows = run.platform.windows;
  const WindowHandle window = run.TargetHandle;
  if (NamesNoWindow(windows, window)) return;
  const bool handed_over = windows.SendMessageA(window, kWmSysCommand, command, 0) != 0;
  Confirmed(windows, window, aim, handed_over);
}

}  // namespace

void MaxCommand(Run& run) {
  if (run.TargetHandle == 0) {
    ShowUsage(run.platform.out);
    return;
  }
  SendSysCommand(run, kScMaximize, Aim::kMaximised);
}

void MinCommand(Run& run) {
  if (run.TargetHandle != 0) {
    SendSysCommand(run, kScMinimize, Aim::kMinimised);
    return;
  }
  if (AsciiLower(run.args[2]) != "all") {
    ShowUsage(run.platform.out);
    return;
  }
  RunShellDesktopOp(run.platform.com, ShellDesktopOp::MinimizeAll);
}

void ShowOnlyCommand(Run& run) {
  if (run.args.Count() >= 3) run.WindowState = NumberArgument(run, 3, 0);
  if (run.args.Count() >= 4) {
    run.Delay = NumberArgument(run, 4, kDefaultDelay);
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
  if (run.WindowState == 0) {
    SendSysCommand(run, kScRestore, Aim::kRestored);
  } else {
    SendSysCommand(run, kScMaximize, Aim::kMaximised);
  }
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
