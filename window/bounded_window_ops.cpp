#include "window/bounded_window_ops.h"

#include <algorithm>

namespace tolvane {

int BoundedWindowOps::ShowWindow(WindowHandle window, int command) {
  switch (Answers(window)) {
    case Reply::kAnswers:
      return inner_.ShowWindow(window, command);
    case Reply::kSilent:
      return inner_.ShowWindowAsync(window, command);
    case Reply::kNoWindow:
      break;
  }
  return 0;
}

int BoundedWindowOps::SetWindowPos(WindowHandle window, WindowHandle insert_after, int x, int y,
                                   int cx, int cy, std::uint32_t flags) {
  switch (Answers(window)) {
    case Reply::kAnswers:
      return inner_.SetWindowPos(window, insert_after, x, y, cx, cy, flags);
    case Reply::kSilent:
      return inner_.SetWindowPos(window, insert_after, x, y, cx, cy, flags | kSwpAsyncWindowPos);
    case Reply::kNoWindow:
      break;
  }
  return 0;
}

std::intptr_t BoundedWindowOps::SendMessageA(WindowHandle window, std::uint32_t message,
                                             std::uintptr_t wparam, std::intptr_t lparam) {
  switch (Answers(window)) {
    case Reply::kAnswers:
      return inner_.SendMessageA(window, message, wparam, lparam);
    case Reply::kSilent:
      return inner_.PostMessageA(window, message, wparam, lparam);
    case Reply::kNoWindow:
      break;
  }
  return 0;
}

Reply BoundedWindowOps::Answers(WindowHandle window) {
  if (IsBroadcastHandle(window)) return Reply::kNoWindow;
  if (KnownSilent(window)) return Reply::kSilent;
  const Reply reply = inner_.Answers(window);
  if (reply == Reply::kSilent) {
    if (const std::uint32_t thread = inner_.WindowThread(window)) silent_threads_.push_back(thread);
  }
  return reply;
}

bool BoundedWindowOps::ChangesQueued(WindowHandle window) { return KnownSilent(window); }

bool BoundedWindowOps::KnownSilent(WindowHandle window) {
  if (silent_threads_.empty()) return false;
  const std::uint32_t thread = inner_.WindowThread(window);
  return thread != 0 &&
         std::find(silent_threads_.begin(), silent_threads_.end(), thread) != silent_threads_.end();
}

}  // namespace tolvane
