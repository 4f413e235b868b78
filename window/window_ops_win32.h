// WindowOps on the real window manager (user32, loaded on first use) and kernel32 (Sleep, a
// process's image name).
#pragma once

#include "window/window_ops.h"

namespace tolvane {

class Win32WindowOps final : public WindowOps {
 public:
  void Connect() override;
  int IsWindow(WindowHandle window) override;
  int IsWindowVisible(WindowHandle window) override;
  int ShowWindow(WindowHandle window, int command) override;
  int SetWindowPos(WindowHandle window, WindowHandle insert_after, int x, int y, int cx, int cy,
                   std::uint32_t flags) override;
  int SetForegroundWindow(WindowHandle window) override;
  std::intptr_t SendMessageA(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                             std::intptr_t lparam) override;
  void Sleep(std::uint32_t milliseconds) override;
  int IsZoomed(WindowHandle window) override;
  int IsIconic(WindowHandle window) override;
  int IsTopmost(WindowHandle window) override;
  std::uint32_t LastError() override { return last_error_; }
  bool ChangesQueued(WindowHandle) override { return false; }
  std::uint32_t ProcessIntegrity(std::uint32_t pid) override;
  std::uint32_t OwnIntegrity() override;
  Reply Answers(WindowHandle window) override;
  std::uint32_t WindowThread(WindowHandle window) override;
  std::uint32_t WindowProcess(WindowHandle window) override;
  std::string ClassName(WindowHandle window) override;
  std::string ProcessImageName(std::uint32_t pid) override;
  int ShowWindowAsync(WindowHandle window, int command) override;
  int PostMessageA(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                   std::intptr_t lparam) override;

 private:
  // What the latest change call left, kept at once: other calls run between it and LastError.
  std::uint32_t last_error_ = 0;
};

}  // namespace tolvane
