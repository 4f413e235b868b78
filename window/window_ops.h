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
