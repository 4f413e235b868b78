// A desktop for unit tests: top-level windows in a chosen order, windows that are not top-level,
// and the processes that own them. The walks over all windows and all processes are logged.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lister/desktop.h"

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
  };

  std::vector<WindowHandle> order;  // the top-level windows, topmost first
  std::unordered_map<WindowHandle, Window> windows;
  std::vector<ProcessImage> processes;
  std::vector<std::string> calls;
  std::vector<std::string>* also_log = nullptr;  // every logged call is appended here too

  // A top-level window below those added before (a visible one with nothing else known).
  void Add(WindowHandle handle, Window window) {
    order.push_back(handle);
    windows[handle] = std::move(window);
  }
  void Add(WindowHandle handle) { Add(handle, Window()); }
  // A window that exists but is not top-level.
  void AddChild(WindowHandle handle, Window window) { windows[handle] = std::move(window); }

  std::vector<WindowHandle> TopLevelWindows() override {
    Log("TopLevelWindows");
    return order;
  }
  int IsWindow(WindowHandle h) override { return windows.count(h) ? 1 : 0; }
  int IsWindowVisible(WindowHandle h) override { return Get(h).visible ? 1 : 0; }
  int IsIconic(WindowHandle h) override { return Get(h).minimised ? 1 : 0; }
  int IsZoomed(WindowHandle h) override { return Get(h).maximised ? 1 : 0; }
  std::uint32_t ExtendedStyle(WindowHandle h) override {
    return Get(h).topmost ? kWsExTopmost | 0x100 : 0x100;  // WS_EX_WINDOWEDGE beside it
  }
  std::uint32_t ProcessId(WindowHandle h) override { return Get(h).pid; }
  std::string ClassName(WindowHandle h) override { return Get(h).class_name; }
  std::string Title(WindowHandle h) override { return Get(h).title; }
  std::vector<ProcessImage> Processes() override {
    Log("Processes");
    return processes;
  }

 private:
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
  void Log(std::string call) {
    if (also_log) also_log->push_back(call);
    calls.push_back(std::move(call));
  }
};

}  // namespace tolvane
