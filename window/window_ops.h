// The window-manager operations that the commands rely on. Handles are passed as the
// signed 32-bit value the command holds; results are read only as non-zero or 0.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane {

using WindowHandle = std::int32_t;

constexpr int kSwHide = 0;
constexpr int kSwShow = 5;
constexpr WindowHandle kHwndTopmost = -1;
constexpr WindowHandle kHwndNoTopmost = -2;
constexpr std::uint32_t kSwpNoSize = 1;
constexpr std::uint32_t kSwpNoMove = 2;
constexpr std::uint32_t kSwpAsyncWindowPos = 0x4000;
constexpr std::uint32_t kWmSysCommand = 0x0112;
constexpr std::uint32_t kScMinimize = 0xF020;
constexpr std::uint32_t kScMaximize = 0xF030;
constexpr std::uint32_t kScRestore = 0xF120;
constexpr std::uint32_t kWsExTopmost = 0x8;
// ERROR_ACCESS_DENIED, as a window call leaves it where UIPI keeps this run from the window.
constexpr std::uint32_t kWindowAccessDenied = 5;
// HWND_BROADCAST: SendMessage, PostMessage and SendMessageTimeout hand a message to this number
// to every top-level window of the desktop, hidden ones included. Wine does the same for -1
// (HWND_TOPMOST).
constexpr WindowHandle kHwndBroadcast = 0xFFFF;

// Whether the number is one that a message call takes for every window: it names no window.
constexpr bool IsBroadcastHandle(WindowHandle window) {
  return window == kHwndBroadcast || window == kHwndTopmost;
}

// The longest that Answers waits for a window's thread.
constexpr std::uint32_t kAnswerTimeoutMs = 1000;

// What Answers learns of a window's program.
enum class Reply {
  kAnswers,   // its thread read the message
  kSilent,    // the window exists, and its thread did not read the message in time
  kNoWindow,  // the handle names no window
};

// ShowWindow, SetWindowPos and SendMessageA on another thread's window are carried out by that
// thread, and the caller waits until it has read its messages; SendMessageA waits without a
// bound. The others here do not wait on the window's thread.
class WindowOps {
 public:
  virtual ~WindowOps() = default;
  // Loads what the window calls take (user32), so that a run has it before it takes the list's
  // guard: a DLL's load is the dearest part of a run where process starts are slow.
  virtual void Connect() = 0;
  virtual int IsWindow(WindowHandle window) = 0;
  virtual int IsWindowVisible(WindowHandle window) = 0;
  virtual int ShowWindow(WindowHandle window, int command) = 0;
  virtual int SetWindowPos(WindowHandle window, WindowHandle insert_after, int x, int y, int cx,
                           int cy, std::uint32_t flags) = 0;
  virtual int SetForegroundWindow(WindowHandle window) = 0;
  virtual std::intptr_t SendMessageA(WindowHandle window, std::uint32_t message,
                                     std::uintptr_t wparam, std::intptr_t lparam) = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
  // The window's state, read without waiting on its thread: maximised (IsZoomed), minimised
  // (IsIconic), topmost (WS_EX_TOPMOST in GetWindowLongW(GWL_EXSTYLE)). 0 for a handle that
  // names no window.
  virtual int IsZoomed(WindowHandle window) = 0;
  virtual int IsIconic(WindowHandle window) = 0;
  virtual int IsTopmost(WindowHandle window) = 0;
  // The system error code that the latest of ShowWindow, SetWindowPos, SendMessageA,
  // ShowWindowAsync and PostMessageA left (GetLastError right after it; 0 when it left none).
  virtual std::uint32_t LastError() = 0;
  // Whether the changes asked of the window are handed to its thread without waiting, to take
  // place once its program reads its messages again: only where the calls are bounded
  // (BoundedWindowOps) and the window's program was found silent.
  virtual bool ChangesQueued(WindowHandle window) = 0;
  // The mandatory integrity level (the last subauthority of TokenIntegrityLevel's SID, such as
  // 0x2000 medium, 0x3000 high) of process `pid`, and of this process; 0 where the process or
  // its token cannot be opened or read (OpenProcess with PROCESS_QUERY_LIMITED_INFORMATION,
  // OpenProcessToken, GetTokenInformation).
  virtual std::uint32_t ProcessIntegrity(std::uint32_t pid) = 0;
  virtual std::uint32_t OwnIntegrity() = 0;

  // Sends WM_NULL to the window and waits for its thread to read it: SendMessageTimeoutW with
  // SMTO_ABORTIFHUNG and kAnswerTimeoutMs; where that fails, IsWindow tells kSilent from
  // kNoWindow.
  virtual Reply Answers(WindowHandle window) = 0;
  // The thread that owns the window (GetWindowThreadProcessId); 0 when it names none.
  virtual std::uint32_t WindowThread(WindowHandle window) = 0;
  // The process that owns the window (GetWindowThreadProcessId); 0 when it names none.
  virtual std::uint32_t WindowProcess(WindowHandle window) = 0;
  // The window's class (GetClassNameW) in UTF-8; empty when the call fails.
  virtual std::string ClassName(WindowHandle window) = 0;
  // The image file name, without folder, of process `pid` (QueryFullProcessImageNameW) in
  // UTF-8; empty when it cannot be had.
  virtual std::string ProcessImageName(std::uint32_t pid) = 0;
  // The forms that leave the change to the window's thread and return at once: non-zero when
  // the change was handed over, not when it took place.
  virtual int ShowWindowAsync(WindowHandle window, int command) = 0;
  virtual int PostMessageA(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                           std::intptr_t lparam) = 0;
};

// WindowOps that hand every call on to `inner`: the base of the wrappers that change a few.
class ForwardingWindowOps : public WindowOps {
 public:
  explicit ForwardingWindowOps(WindowOps& inner) : inner_(inner) {}
  ForwardingWindowOps(const ForwardingWindowOps&) = delete;
  ForwardingWindowOps& operator=(const ForwardingWindowOps&) = delete;

  void Connect() override { inner_.Connect(); }
  int IsWindow(WindowHandle window) override { return inner_.IsWindow(window); }
  int IsWindowVisible(WindowHandle window) override { return inner_.IsWindowVisible(window); }
  int ShowWindow(WindowHandle window, int command) override {
    return inner_.ShowWindow(window, command);
  }
  int SetWindowPos(WindowHandle window, WindowHandle insert_after, int x, int y, int cx, int cy,
                   std::uint32_t flags) override {
    return inner_.SetWindowPos(window, insert_after, x, y, cx, cy, flags);
  }
  int SetForegroundWindow(WindowHandle window) override {
    return inner_.SetForegroundWindow(window);
  }
  std::intptr_t SendMessageA(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                             std::intptr_t lparam) override {
    return inner_.SendMessageA(window, message, wparam, lparam);
  }
  void Sleep(std::uint32_t milliseconds) override { inner_.Sleep(milliseconds); }
  int IsZoomed(WindowHandle window) override { return inner_.IsZoomed(window); }
  int IsIconic(WindowHandle window) override { return inner_.IsIconic(window); }
  int IsTopmost(WindowHandle window) override { return inner_.IsTopmost(window); }
  std::uint32_t LastError() override { return inner_.LastError(); }
  bool ChangesQueued(WindowHandle window) override { return inner_.ChangesQueued(window); }
  std::uint32_t ProcessIntegrity(std::uint32_t pid) override {
    return inner_.ProcessIntegrity(pid);
  }
  std::uint32_t OwnIntegrity() override { return inner_.OwnIntegrity(); }
  Reply Answers(WindowHandle window) override { return inner_.Answers(window); }
  std::uint32_t WindowThread(WindowHandle window) override { return inner_.WindowThread(window); }
  std::uint32_t WindowProcess(WindowHandle window) override { return inner_.WindowProcess(window); }
  std::string ClassName(WindowHandle window) override { return inner_.ClassName(window); }
  std::string ProcessImageName(std::uint32_t pid) override { return inner_.ProcessImageName(pid); }
  int ShowWindowAsync(WindowHandle window, int command) override {
    return inner_.ShowWindowAsync(window, command);
  }
  int PostMessageA(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                   std::intptr_t lparam) override {
    return inner_.PostMessageA(window, message, wparam, lparam);
  }

 protected:
  WindowOps& inner_;
};

}  // namespace tolvane
