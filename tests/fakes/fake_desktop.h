// A desktop for unit tests: top-level windows in a chosen order, windows that are not top-level,
// and the processes that own them. The walks over all windows and all processes are logged;
// the questions asked of one window beyond its plain facts are noted with its handle, and the
// plain ones go to `window_log` where it is set.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lister/desktop.h"
#include "runtime/command_line.h"

namespace tolvane {

class FakeDesktop : public Desktop {
 public:
  struct Window {
    bool visible = true;
    bool topmost = false;
    bool minimised = false;
    bool maximised = false;
    std::uint32_t pid = 0;
    std::string class_name;
    std::string title;
    bool cloaked = false;
    bool off_monitors = false;  // no monitor shows any part of it
    bool hung = false;
    WindowHandle owner = 0;
    std::uint32_t ex_style = 0;  // beside WS_EX_TOPMOST, which `topmost` sets
    WindowHandle parent = 0;     // a child window's parent, for ChildOfClass
    Rect rect{};                 // GetWindowRect
    Rect normal{};               // GetWindowPlacement's normal position
  };

  std::vector<WindowHandle> order;  // the top-level windows, topmost first
  std::unordered_map<WindowHandle, Window> windows;
  std::vector<ProcessImage> processes;
  std::vector<std::string> calls;
  std::vector<std::string>* also_log = nullptr;  // every logged call is appended here too
  // Where set, the plain facts asked of a window, as "IsWindowVisible(7)", in the order asked.
  std::vector<std::string>* window_log = nullptr;
  WindowHandle shell_window = 0;
  WindowHandle foreground = 0;
  std::vector<Rect> monitors = {Rect{0, 0, 1024, 768}};
  // What CloakedAttribute gives for every window: with a success (0, S_OK, or another value
  // without the top bit) the window's `cloaked` as well.
  std::uint32_t dwm_result = 0;
  // This run's integrity level, and that of each process named; a process not named has this
  // run's, as every process under Wine has. No value: the token cannot be read.
  std::optional<std::uint32_t> own_integrity = 0x3000;
  std::map<std::uint32_t, std::optional<std::uint32_t>> integrity;
  // The windows asked, in order, by the name of the call: "CloakedAttribute", "OnSomeMonitor",
  // "IsHungAppWindow", "Owner", "ChildOfClass" (the parent), "ShellWindow" (0),
  // "ForegroundWindow" (0), "WindowRect", "NormalPlace", "Monitors" (0); and the processes
  // asked "IntegrityLevel", and "OwnIntegrityLevel" (0).
  std::map<std::string, std::vector<WindowHandle>> asked;

  // A top-level window below those added before (a visible one with nothing else known).
  void Add(WindowHandle handle, Window window) {
    order.push_back(handle);
    added.push_back(handle);
    windows[handle] = std::move(window);
  }
  void Add(WindowHandle handle) { Add(handle, Window()); }
  // A window that exists but is not top-level.
  void AddChild(WindowHandle handle, Window window) {
    added.push_back(handle);
    windows[handle] = std::move(window);
  }

  void Connect() override { Log("Connect"); }
  std::vector<WindowHandle> TopLevelWindows() override {
    Log("TopLevelWindows");
    return order;
  }
  bool WindowProcess(WindowHandle h, std::uint32_t* pid) override {
    Asked("WindowProcess", h);
    if (windows.count(h) == 0) return false;
    *pid = Get(h).pid;
    return true;
  }
  int IsWindowVisible(WindowHandle h) override {
    Asked("IsWindowVisible", h);
    return Get(h).visible ? 1 : 0;
  }
  int IsIconic(WindowHandle h) override { return Get(h).minimised ? 1 : 0; }
  int IsZoomed(WindowHandle h) override { return Get(h).maximised ? 1 : 0; }
  std::uint32_t ExtendedStyle(WindowHandle h) override {
    Asked("ExtendedStyle", h);
    // WS_EX_WINDOWEDGE beside the others, as most windows have it
    return (Get(h).topmost ? kWsExTopmost : 0) | Get(h).ex_style | 0x100;
  }
  std::uint32_t CloakedAttribute(WindowHandle h, std::uint32_t* cloaked) override {
    asked["CloakedAttribute"].push_back(h);
    const bool failed = (dwm_result & 0x80000000u) != 0;
    *cloaked = !failed && Get(h).cloaked ? 2 : 0;  // DWM_CLOAKED_SHELL
    return dwm_result;
  }
  bool OnSomeMonitor(WindowHandle h) override {
    asked["OnSomeMonitor"].push_back(h);
    return windows.count(h) != 0 && !Get(h).off_monitors;
  }
  int IsHungAppWindow(WindowHandle h) override {
    asked["IsHungAppWindow"].push_back(h);
    return Get(h).hung ? 1 : 0;
  }
  WindowHandle Owner(WindowHandle h) override {
    asked["Owner"].push_back(h);
    return Get(h).owner;
  }
  WindowHandle ShellWindow() override {
    asked["ShellWindow"].push_back(0);
    return shell_window;
  }
  // The children in the order they were added, letter case of the class ignored in ASCII.
  WindowHandle ChildOfClass(WindowHandle parent, WindowHandle after,
                            const std::string& class_name) override {
    asked["ChildOfClass"].push_back(parent);
    bool past = after == 0;
    for (WindowHandle child : added) {
      const Window& w = Get(child);
      if (w.parent != parent) continue;
      if (!past) {
        past = child == after;
        continue;
      }
      if (AsciiLower(w.class_name) == AsciiLower(class_name)) return child;
    }
    return 0;
  }
  std::string ClassName(WindowHandle h) override { return Get(h).class_name; }
  std::string Title(WindowHandle h) override {
    Asked("Title", h);
    return Get(h).title;
  }
  WindowHandle ForegroundWindow() override {
    asked["ForegroundWindow"].push_back(0);
    return foreground;
  }
  bool WindowRect(WindowHandle h, Rect* rect) override {
    asked["WindowRect"].push_back(h);
    if (windows.count(h) == 0) return false;
    *rect = Get(h).rect;
    return true;
  }
  bool NormalPlace(WindowHandle h, Rect* rect) override {
    asked["NormalPlace"].push_back(h);
    if (windows.count(h) == 0) return false;
    *rect = Get(h).normal;
    return true;
  }
  std::vector<Rect> Monitors() override {
    asked["Monitors"].push_back(0);
    return monitors;
  }
  std::vector<ProcessImage> Processes() override {
    Log("Processes");
    return processes;
  }
  bool OwnIntegrityLevel(std::uint32_t* level) override {
    asked["OwnIntegrityLevel"].push_back(0);
    if (!own_integrity) return false;
    *level = *own_integrity;
    return true;
  }
  bool IntegrityLevel(std::uint32_t pid, std::uint32_t* level) override {
    asked["IntegrityLevel"].push_back(static_cast<WindowHandle>(pid));
    auto named = integrity.find(pid);
    const std::optional<std::uint32_t> value =
        named != integrity.end() ? named->second : own_integrity;
    if (!value) return false;
    *level = *value;
    return true;
  }

 private:
  std::vector<WindowHandle> added;  // every window, in the order added

  // A handle that names no window reads as a hidden window with nothing known, as the calls
  // of the window manager give 0 for it.
  const Window& Get(WindowHandle h) const {
    static const Window kNone = [] {
      Window none;
      none.visible = false;
      return none;
    }();
    auto w = windows.find(h);
    return w == windows.end() ? kNone : w->second;
  }
  void Asked(const char* call, WindowHandle h) {
    if (window_log) window_log->push_back(std::string(call) + "(" + std::to_string(h) + ")");
  }
  void Log(std::string call) {
    if (also_log) also_log->push_back(call);
    calls.push_back(std::move(call));
  }
};

}  // namespace tolvane
