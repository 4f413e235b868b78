// The desktop of handlelist_fuzz: the windows of tests/fakes/fake_window_ops.h, which answer as
// they do there, without its call log (a string or two for every call, which under ASan is most
// of what a call costs). The windows' table keeps its room from one input to the next.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "window/window_ops.h"

namespace tolvane {

class LeanWindowOps : public WindowOps {
 public:
  static constexpr std::uint32_t kPid = 4242;  // every window's process
  static constexpr const char* kImage = "fixture.exe";

  struct Window {
    WindowHandle handle = 0;
    bool visible = true;
    bool topmost = false;
    bool other_class = false;  // of class "Other", else "Fixture"
  };

  // No windows.
  void Reset() { windows_.clear(); }

  void Add(WindowHandle h, bool visible, bool topmost, bool other_class) {
    if (Window* window = Find(h)) {
      *window = Window{h, visible, topmost, other_class};
      return;
    }
    windows_.push_back(Window{h, visible, topmost, other_class});
  }

  // The window of handle `h`, null for none.
  const Window* Get(WindowHandle h) const {
    for (const Window& window : windows_)
      if (window.handle == h) return &window;
    return nullptr;
  }
  Window* Find(WindowHandle h) { return const_cast<Window*>(Get(h)); }

  static std::string ClassOf(const Window& window) {
    return window.other_class ? "Other" : "Fixture";
  }

  void Connect() override {}
  int IsWindow(WindowHandle h) override { return Find(h) != nullptr ? 1 : 0; }
  int IsWindowVisible(WindowHandle h) override {
    Window* w = Find(h);
    return w != nullptr && w->visible ? 1 : 0;
  }
  int ShowWindow(WindowHandle h, int command) override {
    Window* w = Find(h);
    if (w == nullptr) return 0;
    bool was_visible = w->visible;
    w->visible = command != kSwHide;
    return was_visible ? 1 : 0;
  }
  int SetWindowPos(WindowHandle h, WindowHandle after, int, int, int, int, std::uint32_t) override {
    Window* w = Find(h);
    if (w == nullptr) return 0;
    if (after == kHwndTopmost) w->topmost = true;
    if (after == kHwndNoTopmost) w->topmost = false;
    return 1;
  }
  int SetForegroundWindow(WindowHandle h) override { return Find(h) != nullptr ? 1 : 0; }
  std::intptr_t SendMessageA(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) override {
    return 0;
  }
  void Sleep(std::uint32_t) override {}
  int IsZoomed(WindowHandle) override { return 0; }
  int IsIconic(WindowHandle) override { return 0; }
  int IsTopmost(WindowHandle h) override {
    Window* w = Find(h);
    return w != nullptr && w->topmost ? 1 : 0;
  }
  std::uint32_t LastError() override { return 0; }
  bool ChangesQueued(WindowHandle) override { return false; }
  std::uint32_t ProcessIntegrity(std::uint32_t) override { return 0x2000; }
  std::uint32_t OwnIntegrity() override { return 0x2000; }
  Reply Answers(WindowHandle h) override {
    return Find(h) != nullptr ? Reply::kAnswers : Reply::kNoWindow;
  }
  std::uint32_t WindowThread(WindowHandle h) override {
    return Find(h) != nullptr ? static_cast<std::uint32_t>(h) : 0;
  }
  std::uint32_t WindowProcess(WindowHandle h) override { return Find(h) != nullptr ? kPid : 0; }
  std::string ClassName(WindowHandle h) override {
    const Window* w = Get(h);
    return w == nullptr ? std::string() : ClassOf(*w);
  }
  std::string ProcessImageName(std::uint32_t pid) override {
    return pid == kPid ? kImage : std::string();
  }
  int ShowWindowAsync(WindowHandle h, int command) override {
    Window* w = Find(h);
    if (w == nullptr) return 0;
    w->visible = command != kSwHide;
    return 1;
  }
  int PostMessageA(WindowHandle h, std::uint32_t, std::uintptr_t, std::intptr_t) override {
    return Find(h) != nullptr ? 1 : 0;
  }

 private:
  std::vector<Window> windows_;
};

}  // namespace tolvane
