// WindowOps that wait on no window's program for longer than about a second.
//
// ShowWindow, SetWindowPos and SendMessageA on another program's window are carried out by the
// thread that owns the window, and the caller waits until that thread reads its messages: for a
// program that is busy or frozen, as long as it stays so, and SendMessageA without any bound.
// So each of these calls is preceded by Answers. A window that answers gets the call itself; a
// window that does not gets the form that hands the change to its thread and returns at once
// (ShowWindowAsync with the same command, SetWindowPos with SWP_ASYNCWINDOWPOS added,
// PostMessageA in place of SendMessageA), and the change takes effect when its program reads
// its messages again, and ChangesQueued tells so from then on. A handle that names no window
// gets no call at all: a message call would hand a broadcast number (IsBroadcastHandle) to
// every window of the desktop.
//
// A thread found silent is not asked again in the same run: one frozen program costs a run one
// wait at most, however many of its windows the run touches, and Answers gives kSilent for its
// windows at once.
#pragma once

#include <cstdint>
#include <vector>

#include "window/window_ops.h"

namespace tolvane {

class BoundedWindowOps final : public ForwardingWindowOps {
 public:
  explicit BoundedWindowOps(WindowOps& system) : ForwardingWindowOps(system) {}

  int ShowWindow(WindowHandle window, int command) override;
  int SetWindowPos(WindowHandle window, WindowHandle insert_after, int x, int y, int cx, int cy,
                   std::uint32_t flags) override;
  std::intptr_t SendMessageA(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                             std::intptr_t lparam) override;
  Reply Answers(WindowHandle window) override;
  bool ChangesQueued(WindowHandle window) override;

 private:
  // Whether the window's thread is one found silent in this run.
  bool KnownSilent(WindowHandle window);

  std::vector<std::uint32_t> silent_threads_;
};

}  // namespace tolvane
