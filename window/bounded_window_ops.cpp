#include "window/bounded_window_ops.h"

#include <algorithm>

namespace tolvane {

int BoundedWindowOps::ShowWindow(WindowHandle window, int command) {
  if (Silent(window)) return inner_.ShowWindowAsync(window, command);
  return inner_.ShowWindow(window, command);
}

int BoundedWindowOps::SetWindowPos(WindowHandle window, WindowHandle insert_after, int x, int y,
                                   int cx, int cy, std::uint32_t flags) {
  if (Silent(window)) flags |= kSwpAsyncWindowPos;
  return inner_.SetWindowPos(window, insert_after, x, y, cx, cy, flags);
}

std::intptr_t BoundedWindowOps::SendMessageA(WindowHandle window, std::uint32_t message,
                                             std::uintptr_t wparam, std::intptr_t lparam) {
  if (Silent(window)) return inner_.PostMessageA(window, message, wparam, lparam);
  return inner_.SendMessageA(window, message, wparam, lparam);
}

bool BoundedWindowOps::Silent(WindowHandle window) {
  if (!silent_threads_.empty()) {
    const std::uint32_t thread = inner_.WindowThread(window);
    if (thread != 0 &&
        std::find(silent_threads_.begin(), silent_threads_.end(), thread) != silent_threads_.end())
      return true;
  }
  if (inner_.Answers(window) != Reply::kSilent) return false;
  if (const std::uint32_t thread = inner_.WindowThread(window)) silent_threads_.push_back(thread);
  return true;
}

}  // namespace tolvane
