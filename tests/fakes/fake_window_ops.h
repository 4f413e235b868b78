// A small desktop for unit tests: windows that exist, are visible, topmost, maximised or
// minimised, whose program reads its messages or has stopped (silent), and that may refuse a
// change (its program takes it back) or belong to a program with more rights (UIPI: each change
// fails, SetWindowPos and the message calls with ERROR_ACCESS_DENIED). Every call is logged with
// its arguments, in the order made. The forms that do not wait change the window at once. A
// message to a broadcast number reaches every window.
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
    bool maximised = false;
    bool minimised = false;
    bool refuses = false;      // its program takes back every change asked of it
    bool closes = false;       // closes as a change is asked of it
    bool silent = false;       // its program does not read its messages
    std::uint32_t thread = 0;  // the thread that owns it; 0: a thread numbered as the handle
    std::uint32_t pid = 4242;  // its process
    std::string class_name = "Fixture";
  };

  std::map<WindowHandle, Window> windows;
  std::set<WindowHandle> set_window_pos_fails;  // SetWindowPos gives 0 for these
  std::vector<std::string> calls;
  // The integrity level of each process (0: its token cannot be read); 0x2000 where not named.
  std::map<std::uint32_t, std::uint32_t> integrity;
  std::uint32_t own_integrity = 0x2000;
  std::uint32_t last_error = 0;

  void Add(WindowHandle h, bool visible = true, bool topmost = false) {
    Window w;
    w.visible = visible;
    w.topmost = topmost;
    windows[h] = w;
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
    last_error = 0;
    Window* w = Changed(h);
    if (w == nullptr) return 0;
    bool was_visible = w->visible;
    if (Takes(h, *w)) w->visible = command != kSwHide;
    return was_visible ? 1 : 0;
  }
  int SetWindowPos(WindowHandle h, WindowHandle after, int x, int y, int cx, int cy,
                   std::uint32_t flags) override {
    Log("SetWindowPos(" + N(h) + "," + N(after) + "," + N(x) + "," + N(y) + "," + N(cx) + "," +
        N(cy) + "," + N(flags) + ")");
    last_error = 0;
    Window* w = Changed(h);
    if (w == nullptr) return 0;
    if (set_window_pos_fails.count(h)) return 0;
    if (MoreRights(*w)) {
      last_error = kWindowAccessDenied;
      return 0;
    }
    if (!w->refuses) {
      if (after == kHwndTopmost) w->topmost = true;
      if (after == kHwndNoTopmost) w->topmost = false;
    }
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
    last_error = 0;
    Deliver(h, message, wparam);
    return 0;
  }
  void Sleep(std::uint32_t ms) override { Log("Sleep(" + std::to_string(ms) + ")"); }
  int IsZoomed(WindowHandle h) override {
    Log("IsZoomed(" + N(h) + ")");
    auto w = windows.find(h);
    return w != windows.end() && w->second.maximised ? 1 : 0;
  }
  int IsIconic(WindowHandle h) override {
    Log("IsIconic(" + N(h) + ")");
    auto w = windows.find(h);
    return w != windows.end() && w->second.minimised ? 1 : 0;
  }
  int IsTopmost(WindowHandle h) override {
    Log("IsTopmost(" + N(h) + ")");
    auto w = windows.find(h);
    return w != windows.end() && w->second.topmost ? 1 : 0;
  }
  std::uint32_t LastError() override { return last_error; }
  bool ChangesQueued(WindowHandle) override { return false; }
  std::uint32_t ProcessIntegrity(std::uint32_t pid) override {
    Log("ProcessIntegrity(" + N(pid) + ")");
    return IntegrityOf(pid);
  }
  std::uint32_t OwnIntegrity() override {
    Log("OwnIntegrity");
    return own_integrity;
  }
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
    last_error = 0;
    Window* w = Changed(h);
    if (w == nullptr) return 0;
    if (Takes(h, *w)) w->visible = command != kSwHide;
    return 1;
  }
  int PostMessageA(WindowHandle h, std::uint32_t message, std::uintptr_t wparam,
                   std::intptr_t lparam) override {
    Log("PostMessageA(" + N(h) + "," + Hex(message) + "," + Hex(wparam) + "," +
        N(static_cast<long long>(lparam)) + ")");
    last_error = 0;
    return Deliver(h, message, wparam) ? 1 : 0;
  }

 private:
  std::uint32_t IntegrityOf(std::uint32_t pid) const {
    auto level = integrity.find(pid);
    return level == integrity.end() ? 0x2000 : level->second;
  }
  bool MoreRights(const Window& w) const {
    const std::uint32_t theirs = IntegrityOf(w.pid);
    return theirs == 0 || theirs > own_integrity;
  }
  // The window that a change call reaches, null where none; one that closes as it is asked
  // goes here.
  Window* Changed(WindowHandle h) {
    auto w = windows.find(h);
    if (w == windows.end()) return nullptr;
    if (w->second.closes) {
      windows.erase(w);
      return nullptr;
    }
    return &w->second;
  }
  // Whether a ShowWindow takes: not for a window of more rights (UIPI) or one that refuses.
  bool Takes(WindowHandle, const Window& w) const { return !w.refuses && !MoreRights(w); }
  // WM_SYSCOMMAND to one window, or to all for a broadcast number; false where none is reached.
  bool Deliver(WindowHandle h, std::uint32_t message, std::uintptr_t wparam) {
    if (IsBroadcastHandle(h)) {
      for (auto& w : windows) Apply(w.second, message, wparam);
      return true;
    }
    Window* w = Changed(h);
    if (w == nullptr) return false;
    if (MoreRights(*w)) {
      last_error = kWindowAccessDenied;
      return false;
    }
    Apply(*w, message, wparam);
    return true;
  }
  static void Apply(Window& w, std::uint32_t message, std::uintptr_t wparam) {
    if (message != kWmSysCommand) return;
    w.last_syscommand = static_cast<std::uint32_t>(wparam);
    if (w.refuses) return;
    if (wparam == kScMaximize) {
      w.maximised = true;
      w.minimised = false;
      w.visible = true;
    } else if (wparam == kScMinimize) {
      w.minimised = true;
      w.visible = true;
    } else if (wparam == kScRestore) {
      if (!w.minimised) w.maximised = false;
      w.minimised = false;
      w.visible = true;
    }
  }
  void Log(std::string call) { calls.push_back(std::move(call)); }
  static std::string N(long long v) { return std::to_string(v); }
  static std::string Hex(unsigned long long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llX", v);
    return buf;
  }
};

}  // namespace tolvane
