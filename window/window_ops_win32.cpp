#include "window/window_ops_win32.h"

#include <windows.h>

#include "runtime/command_line.h"
#include "runtime/integrity_win32.h"
#include "runtime/system_library_win32.h"
#include "runtime/system_text_win32.h"
#include "runtime/user32_win32.h"

namespace tolvane {
namespace {

// Window handles are another program's: they are passed through as numbers and never owned.
HWND AsHwnd(WindowHandle window) { return reinterpret_cast<HWND>(static_cast<INT_PTR>(window)); }

User32Function<decltype(::IsWindow)> is_window("IsWindow");
User32Function<decltype(::IsWindowVisible)> is_window_visible("IsWindowVisible");
User32Function<decltype(::ShowWindow)> show_window("ShowWindow");
User32Function<decltype(::SetWindowPos)> set_window_pos("SetWindowPos");
User32Function<decltype(::SetForegroundWindow)> set_foreground_window("SetForegroundWindow");
User32Function<decltype(::SendMessageA)> send_message("SendMessageA");
User32Function<decltype(::SendMessageTimeoutW)> send_message_timeout("SendMessageTimeoutW");
User32Function<decltype(::GetWindowThreadProcessId)> window_thread("GetWindowThreadProcessId");
User32Function<decltype(::ShowWindowAsync)> show_window_async("ShowWindowAsync");
User32Function<decltype(::PostMessageA)> post_message("PostMessageA");
User32Function<decltype(::GetClassNameW)> get_class_name("GetClassNameW");
User32Function<decltype(::IsZoomed)> is_zoomed("IsZoomed");
User32Function<decltype(::IsIconic)> is_iconic("IsIconic");
User32Function<decltype(::GetWindowLongW)> get_window_long("GetWindowLongW");

// Clears the thread's error code before a change call and keeps what the call left in `error`.
template <class Call>
auto KeepingError(std::uint32_t& error, Call call) {
  ::SetLastError(0);
  auto result = call();
  error = ::GetLastError();
  return result;
}

}  // namespace

// Loads user32 (and with it what its own start makes ready) and no more: a first call such as
// GetDesktopWindow would also load the display driver, which runs that change one window never
// need under Wine, and would cost each of them as much again.
void Win32WindowOps::Connect() { User32Address("IsWindow"); }

int Win32WindowOps::IsWindow(WindowHandle window) { return is_window(AsHwnd(window)); }

int Win32WindowOps::IsWindowVisible(WindowHandle window) {
  return is_window_visible(AsHwnd(window));
}

int Win32WindowOps::ShowWindow(WindowHandle window, int command) {
  return KeepingError(last_error_, [&] { return show_window(AsHwnd(window), command); });
}

int Win32WindowOps::SetWindowPos(WindowHandle window, WindowHandle insert_after, int x, int y,
                                 int cx, int cy, std::uint32_t flags) {
  return KeepingError(last_error_, [&] {
    return set_window_pos(AsHwnd(window), AsHwnd(insert_after), x, y, cx, cy, flags);
  });
}

int Win32WindowOps::SetForegroundWindow(WindowHandle window) {
  return set_foreground_window(AsHwnd(window));
}

std::intptr_t Win32WindowOps::SendMessageA(WindowHandle window, std::uint32_t message,
                                           std::uintptr_t wparam, std::intptr_t lparam) {
  return KeepingError(last_error_,
                      [&] { return send_message(AsHwnd(window), message, wparam, lparam); });
}

void Win32WindowOps::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

int Win32WindowOps::IsZoomed(WindowHandle window) { return is_zoomed(AsHwnd(window)); }

int Win32WindowOps::IsIconic(WindowHandle window) { return is_iconic(AsHwnd(window)); }

int Win32WindowOps::IsTopmost(WindowHandle window) {
  const LONG ex_style = get_window_long(AsHwnd(window), GWL_EXSTYLE);
  return (static_cast<std::uint32_t>(ex_style) & kWsExTopmost) != 0 ? 1 : 0;
}

// 0 where the process or its token cannot be read; advapi32 is loaded on the first question, which
// only a change that did not take asks.
std::uint32_t Win32WindowOps::ProcessIntegrity(std::uint32_t pid) {
  std::uint32_t level = 0;
  return ProcessIntegrityLevel(pid, &level) ? level : 0;
}

std::uint32_t Win32WindowOps::OwnIntegrity() {
  std::uint32_t level = 0;
  return OwnIntegrityLevel(&level) ? level : 0;
}

Reply Win32WindowOps::Answers(WindowHandle window) {
  // SendMessageTimeoutW would send to every top-level window.
  if (IsBroadcastHandle(window)) return Reply::kNoWindow;
  DWORD_PTR result = 0;
  if (send_message_timeout(AsHwnd(window), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kAnswerTimeoutMs,
                           &result) != 0)
    return Reply::kAnswers;
  return is_window(AsHwnd(window)) != 0 ? Reply::kSilent : Reply::kNoWindow;
}

std::uint32_t Win32WindowOps::WindowThread(WindowHandle window) {
  return window_thread(AsHwnd(window), nullptr);
}

std::uint32_t Win32WindowOps::WindowProcess(WindowHandle window) {
  DWORD pid = 0;
  return window_thread(AsHwnd(window), &pid) != 0 ? pid : 0;
}

std::string Win32WindowOps::ClassName(WindowHandle window) {
  wchar_t name[257];  // class names are at most 256 characters
  int length = get_class_name(AsHwnd(window), name, 257);
  return length > 0 ? Utf8Text(name, static_cast<std::size_t>(length)) : std::string();
}

std::string Win32WindowOps::ProcessImageName(std::uint32_t pid) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return std::string();
  wchar_t path[MAX_PATH];
  DWORD length = MAX_PATH;
  BOOL ok = ::QueryFullProcessImageNameW(process, 0, path, &length);
  ::CloseHandle(process);
  return ok ? FileNameOf(Utf8Text(path, length)) : std::string();
}

int Win32WindowOps::ShowWindowAsync(WindowHandle window, int command) {
  return KeepingError(last_error_, [&] { return show_window_async(AsHwnd(window), command); });
}

int Win32WindowOps::PostMessageA(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                                 std::intptr_t lparam) {
  return KeepingError(last_error_,
                      [&] { return post_message(AsHwnd(window), message, wparam, lparam); });
}

}  // namespace tolvane
