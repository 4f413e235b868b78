#include "window/window_ops_win32.h"

#include <windows.h>

namespace tolvane {
namespace {

// Window handles are another program's: they are passed through as numbers and never owned.
HWND AsHwnd(WindowHandle window) { return reinterpret_cast<HWND>(static_cast<INT_PTR>(window)); }

}  // namespace

int Win32WindowOps::IsWindow(WindowHandle window) { return ::IsWindow(AsHwnd(window)); }

int Win32WindowOps::IsWindowVisible(WindowHandle window) {
  return ::IsWindowVisible(AsHwnd(window));
}

int Win32WindowOps::ShowWindow(WindowHandle window, int command) {
  return ::ShowWindow(AsHwnd(window), command);
}

int Win32WindowOps::SetWindowPos(WindowHandle window, WindowHandle insert_after, int x, int y,
                                 int cx, int cy, std::uint32_t flags) {
  return ::SetWindowPos(AsHwnd(window), AsHwnd(insert_after), x, y, cx, cy, flags);
}

int Win32WindowOps::SetForegroundWindow(WindowHandle window) {
  return ::SetForegroundWindow(AsHwnd(window));
}

std::uint32_t Win32WindowOps::ExtendedStyle(WindowHandle window) {
  return static_cast<std::uint32_t>(::GetWindowLongA(AsHwnd(window), GWL_EXSTYLE));
}

std::intptr_t Win32WindowOps::SendMessageA(WindowHandle window, std::uint32_t message,
                                           std::uintptr_t wparam, std::intptr_t lparam) {
  return ::SendMessageA(AsHwnd(window), message, wparam, lparam);
}

void Win32WindowOps::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace tolvane
