// A small desktop for unit tests: windows that exist, are visible or topmost, and whose
// program reads its messages or has stopped (silent). Every call is logged with its
// arguments, in the order made. The forms that do not wait change the window at once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "window/window_ops.h"

namespace tolvane {

class FakeWindowOps : public WindowOps {
 public:
  struct Window {
    bool visible = true;
    bool topmost = false;
    std::uint32_t last_syscommand = 0;
    bool silent = false;       // its program does not read its messages
    std::uint32_t thread = 0;  // the thread that owns it; 0: a thread numbered as the handle
    std::uint32_t pid = 4242;  // its process
    std::string class_name = "Fixture";
  };

  std::map<WindowHandle, Window> windows;
  std::set<WindowHandle> set_window_pos_fails;  // SetWindowPos gives 0 for these
  std::vector<std::string> calls;

  void Add(WindowHandle h, bool visible = true, bool topmost = false) {
    windows[h] = Window{visible, topmost, 0, false, 0, 4242, "Fixture"};
  }

  void Connect() override { Log("Connect"); }
  int IsWindow(WindowHandle h) override {
    Log("IsWindow(" + N(h) + ")");
    return windows.count(h) ? 1 : 0;
  }
  int IsWindowVisible(WindowHandle h) override {
    Log("IsWindowVisible(" + N(h) + ")");
    auto w = windows.find(h);
    return w != windows.end() && w->second.visible ? 1 : 0;
  }
  int ShowWindow(WindowHandle h, int command) override {
    Log("ShowWindow(" + N(h) + "," + N(command) + ")");
    auto w = windows.find(h);
    if (w == windows.end()) return 0;
    bool was_visible = w->second.visible;
    w->second.visible = command != kSwHide;
    return was_visible ? 1 : 0;
  }
  int SetWindowPos(WindowHandle h, WindowHandle after, int x, int y, int cx, int cy,
                   std::uint32_t flags) override {
    Log("SetWindowPos(" + N(h) + "," + N(after) + "," + N(x) + "," + N(y) + "," + N(cx) + "," +
        N(cy) + "," + N(flags) + ")");
    auto w = windows.find(h);
    if (w == windows.end() || set_window_pos_fails.count(h)) return 0;
    if (after == kHwndTopmost) w->second.topmost = true;
    if (after == kHwndNoTopmost) w->second.topmost = false;
    return 1;
  }
  int SetForegroundWindow(WindowHandle h) override {
    Log("SetForegroundWindow(" + N(h) + ")");
    return windows.count(h) ? 1 : 0;
  }
  std::intptr_t SendMessageA(WindowHandle h, std::uint32_t message, std::uintptr_t wparam,
                             std::intptr_t lparam) override {
    Log("SendMessageA(" + N(h) + "," + Hex(message) + "," + Hex(wparam) + "," +
        N(static_cast<long long>(lparam)) + ")");
    auto w = windows.find(h);
    if (w != windows.end() && message == kWmSysCommand)
      w->second.last_syscommand = static_cast<std::uint32_t>(wparam);
    return 0;
  }
  void Sleep(std::uint32_t ms) override { Log("Sleep(" + std::to_string(ms) + ")"); }
  Reply Answers(WindowHandle h) override {
    Log("Answers(" + N(h) + ")");
    auto w = windows.find(h);
    if (w == windows.end()) return Reply::kNoWindow;
    return w->second.silent ? Reply::kSilent : Reply::kAnswers;
  }
  std::uint32_t WindowThread(WindowHandle h) override {
    Log("WindowThread(" + N(h) + ")");
    auto w = windows.find(h);
    if (w == windows.end()) return 0;
    return w->second.thread != 0 ? w->second.thread : static_cast<std::uint32_t>(h);
  }
  std::uint32_t WindowProcess(WindowHandle h) override {
    Log("WindowProcess(" + N(h) + ")");
    auto w = windows.find(h);
    return w == windows.end() ? 0 : w->second.pid;
  }
  std::string ClassName(WindowHandle h) override {
    Log("ClassName(" + N(h) + ")");
    auto w = windows.find(h);
    return w == windows.end() ? std::string() : w->second.class_name;
  }
  std::map<std::uint32_t, std::string> images = {{4242, "fixture.exe"}};
  std::string ProcessImageName(std::uint32_t pid) override {
    Log("ProcessImageName(" + N(pid) + ")");
    auto image = images.find(pid);
    return image == images.end() ? std::string() : image->second;
  }
  int ShowWindowAsync(WindowHandle h, int command) override {
    Log("ShowWindowAsync(" + N(h) + "," + N(command) + ")");
    auto w = windows.find(h);
    if (w == windows.end()) return 0;
    w->second.visible = command != kSwHide;
    return 1;
  }
  int PostMessageA(WindowHandle h, std::uint32_t message, std::uintptr_t wparam,
                   std::intptr_t lparam) override {
    Log("PostMessageA(" + N(h) + "," + Hex(message) + "," + Hex(wparam) + "," +
        N(static_cast<long long>(lparam)) + ")");
    auto w = windows.find(h);
    if (w == windows.end()) return 0;
    if (message == kWmSysCommand) w->second.last_syscommand = static_cast<std::uint32_t>(wparam);
    return 1;
  }

 private:
  void Log(std::string call) { calls.push_back(std::move(call)); }
  static std::string N(long long v) { return std::to_string(v); }
  static std::string Hex(unsigned long long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llX", v);
    return buf;
  }
};

}  // namespace tolvane
