// The window-manager operations that the commands rely on. Handles are passed as the
// signed 32-bit value the command holds; results are read only as non-zero or 0.
#pragma once

#include <cstdint>

namespace tolvane {

using WindowHandle = std::int32_t;

constexpr int kSwHide = 0;
constexpr int kSwShow = 5;
constexpr WindowHandle kHwndTopmost = -1;
constexpr WindowHandle kHwndNoTopmost = -2;
constexpr std::uint32_t kSwpNoSize = 1;
constexpr std::uint32_t kSwpNoMove = 2;
constexpr std::uint32_t kWmSysCommand = 0x0112;
constexpr std::uint32_t kScMinimize = 0xF020;
constexpr std::uint32_t kScMaximize = 0xF030;
constexpr std::uint32_t kScRestore = 0xF120;
constexpr std::uint32_t kWsExTopmost = 0x8;

class WindowOps {
 public:
  virtual ~WindowOps() = default;
  virtual int IsWindow(WindowHandle window) = 0;
  virtual int IsWindowVisible(WindowHandle window) = 0;
  virtual int ShowWindow(WindowHandle window, int command) = 0;
  virtual int SetWindowPos(WindowHandle window, WindowHandle insert_after, int x, int y, int cx,
                           int cy, std::uint32_t flags) = 0;
  virtual int SetForegroundWindow(WindowHandle window) = 0;
  virtual std::intptr_t SendMessageA(WindowHandle window, std::uint32_t message,
                                     std::uintptr_t wparam, std::intptr_t lparam) = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
};

}  // namespace tolvane
