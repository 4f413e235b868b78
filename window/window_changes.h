// Whether a change asked of a window took, and the failure that reports one that did not.
//
// The result of ShowWindow, SetWindowPos or SendMessageA does not say whether the window is in
// the state asked: a program may take a change back as it is made (a WINDOWPOS edited in
// WM_WINDOWPOSCHANGING, a WM_SYSCOMMAND of its own), UIPI keeps a run from the windows of a
// program with more rights, and SetWindowPos returns non-zero for a window that stayed where it
// was. So the state is read once the call is back. A change handed to the thread of a program
// that does not answer (BoundedWindowOps) takes place when that program reads its messages
// again, after whatever was queued to it before: it counts as made once it is handed over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/failure.h"
#include "window/window_ops.h"

namespace tolvane {

// A change asked of a window did not take.
TOLVANE_FAILURE_KIND(EWindowError, Failure);

// The state that a change is to bring about.
enum class Aim : unsigned char {
  kHidden,      // not visible
  kShown,       // visible
  kTopmost,     // in the topmost band
  kReleased,    // out of the topmost band
  kReleasedShown,  // out of the topmost band, and visible
  kMaximised,
  kMinimised,
  kRestored,    // not minimised
};

// Why a change did not take.
enum class Refusal : unsigned char {
  kNone,        // it took, or it is queued to a program that does not answer
  kClosed,      // the window was closed meanwhile
  kMoreRights,  // its program runs with more rights than this run (UIPI)
  kTakenBack,   // the window is not in the state asked, for a reason of its program's
};

// What became of the change `aim` just asked of `window`; `handed_over` is whether the call
// gave non-zero, which for a change queued to a silent program says that it was handed over.
// Otherwise the state is read: IsWindowVisible, IsTopmost, IsZoomed, IsIconic. Where it is not
// there: kClosed when IsWindow gives 0; kMoreRights where the call left ERROR_ACCESS_DENIED, or
// the window's process runs at an integrity level above this run's, or its token cannot be
// read; else kTakenBack.
Refusal Confirm(WindowOps& windows, WindowHandle window, Aim aim, bool handed_over);

// The windows of one command whose change did not take, reported together at its end.
class Refusals {
 public:
  // `aim`: what the command was to bring about, which names it in the message.
  explicit Refusals(Aim aim) : aim_(aim) {}

  // Adds `window` unless `refusal` is kNone; returns whether the change took.
  bool Add(WindowHandle window, Refusal refusal);
  bool Empty() const { return windows_.empty(); }

  // "Cannot hide window 65602: its program took the change back", for several windows
  // "Cannot show windows 65602 and 65610 (65602: ...; 65610: ...)", and where a program runs
  // with more rights ". Run Tolvane.exe as administrator to change it" (or them).
  std::string Message() const;

  // Raises EWindowError with Message() when a window was added.
  void RaiseIfAny() const;

 private:
  Aim aim_;
  std::vector<WindowHandle> windows_;
  std::vector<Refusal> refusals_;
};

// Whether `window` names no window: a broadcast number (IsBroadcastHandle), which the window
// calls never get, or a handle for which IsWindow gives 0.
bool NamesNoWindow(WindowOps& windows, WindowHandle window);

// Confirm of one window, raising EWindowError for it where the change did not take.
void Confirmed(WindowOps& windows, WindowHandle window, Aim aim, bool handed_over);

}  // namespace tolvane
