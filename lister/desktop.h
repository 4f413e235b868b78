// What the lister reads of the desktop: the top-level windows, the facts of a window, and the
// processes that own them. Only reading: nothing here changes a window. desktop_win32.cpp
// implements it with user32 and kernel32; tests use a fake desktop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "window/window_ops.h"

namespace tolvane {

// A rectangle in the desktop's pixels: left and top inside, right and bottom just outside.
struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// A running process: its id and the file name of its image, without directory, in UTF-8.
struct ProcessImage {
  std::uint32_t pid = 0;
  std::string image;
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Loads what reading the desktop takes (user32, and with it the process's connection to the
  // window station and desktop), so that the reading of the windows' states under the list's
  // guard holds the guard for no longer than it must: a DLL's load is the dearest part of a
  // listing where process starts are slow.
  virtual void Connect() = 0;

  // The top-level windows in EnumWindows order (the Z-order, topmost first), hidden ones too.
  virtual std::vector<WindowHandle> TopLevelWindows() = 0;

  // GetWindowThreadProcessId: false when the handle names no window (no thread owns it), as
  // IsWindow would tell at the cost of a call of its own; else true, with the id of the process
  // that owns the window in `pid`.
  virtual bool WindowProcess(WindowHandle window, std::uint32_t* pid) = 0;

  virtual int IsWindowVisible(WindowHandle window) = 0;
  virtual int IsIconic(WindowHandle window) = 0;
  virtual int IsZoomed(WindowHandle window) = 0;

  // GetWindowLongA with GWL_EXSTYLE; 0 when the call fails.
  virtual std::uint32_t ExtendedStyle(WindowHandle window) = 0;

  // DwmGetWindowAttribute(DWMWA_CLOAKED): its HRESULT, 0 (S_OK) with the attribute in
  // `cloaked`. A failure is any value with the top bit set; where dwmapi or the function
  // cannot be had, HRESULT_FROM_WIN32 of the error that loading it gave.
  virtual std::uint32_t CloakedAttribute(WindowHandle window, std::uint32_t* cloaked) = 0;

  // MonitorFromWindow with MONITOR_DEFAULTTONULL gives a monitor: some monitor shows a part of
  // the window.
  virtual bool OnSomeMonitor(WindowHandle window) = 0;

  // IsHungAppWindow: the window's thread has not read its messages for a while (about five
  // seconds) and is not waiting for one.
  virtual int IsHungAppWindow(WindowHandle window) = 0;

  // GetWindow with GW_OWNER: the window that owns this one; 0 for none.
  virtual WindowHandle Owner(WindowHandle window) = 0;

  // GetShellWindow: the shell's desktop window; 0 where no shell has one.
  virtual WindowHandle ShellWindow() = 0;

  // FindWindowExW(parent, after, class_name, NULL): the next child window of `parent` after the
  // child `after` (0: from the first) whose class is `class_name`, letter case ignored; 0 when
  // there is none. Reads no window's text, so it sends no window a message.
  virtual WindowHandle ChildOfClass(WindowHandle parent, WindowHandle after,
                                    const std::string& class_name) = 0;

  // GetClassNameW, in UTF-8 (runtime/wtf8.h); empty when the call fails.
  virtual std::string ClassName(WindowHandle window) = 0;

  // The whole title in UTF-8 (GetWindowTextW, which reads another process's window without sending
  // it a message, so a hung window cannot stall the run); empty when it cannot be read.
  virtual std::string Title(WindowHandle window) = 0;

  // GetForegroundWindow: the window the user works in; 0 when there is none (the desktop is
  // locked, or the foreground is changing hands).
  virtual WindowHandle ForegroundWindow() = 0;

  // GetWindowRect: where the window is, in the desktop's pixels; false when the call fails.
  virtual bool WindowRect(WindowHandle window, Rect* rect) = 0;

  // GetWindowPlacement's normal position, in the desktop's pixels: the place a minimised or
  // maximised window comes back to when it is restored; false when the call fails.
  virtual bool NormalPlace(WindowHandle window, Rect* rect) = 0;

  // Each monitor's rectangle, in EnumDisplayMonitors order; empty when the system gives none.
  virtual std::vector<Rect> Monitors() = 0;

  // Every running process, in no particular order; empty when the system gives no list.
  virtual std::vector<ProcessImage> Processes() = 0;

  // The integrity level of this run's own token: the last subauthority (the RID) of its
  // TokenIntegrityLevel label, such as 0x2000 (medium), 0x3000 (high) or 0x4000 (system);
  // false when the token cannot be read.
  virtual bool OwnIntegrityLevel(std::uint32_t* level) = 0;

  // The same of the process `pid`, opened with PROCESS_QUERY_LIMITED_INFORMATION; false when
  // the process or its token cannot be opened or read (as a service's or the system's cannot),
  // or the process has ended.
  virtual bool IntegrityLevel(std::uint32_t pid, std::uint32_t* level) = 0;
};

}  // namespace tolvane
