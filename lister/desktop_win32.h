// Desktop on user32 (loaded on first use), dwmapi (loaded when a visible window is first asked
// whether it is cloaked), kernel32 (the process list through a toolhelp snapshot, and the
// processes that own windows) and advapi32 (loaded when a token is first asked its integrity
// level).
#pragma once

#include "lister/desktop.h"

namespace tolvane {

class Win32Desktop final : public Desktop {
 public:
  void Connect() override;
  std::vector<WindowHandle> TopLevelWindows() override;
  bool WindowProcess(WindowHandle window, std::uint32_t* pid) override;
  int IsWindowVisible(WindowHandle window) override;
  int IsIconic(WindowHandle window) override;
  int IsZoomed(WindowHandle window) override;
  std::uint32_t ExtendedStyle(WindowHandle window) override;
  std::uint32_t CloakedAttribute(WindowHandle window, std::uint32_t* cloaked) override;
  bool OnSomeMonitor(WindowHandle window) override;
  int IsHungAppWindow(WindowHandle window) override;
  WindowHandle Owner(WindowHandle window) override;
  WindowHandle ShellWindow() override;
  WindowHandle ChildOfClass(WindowHandle parent, WindowHandle after,
                            const std::string& class_name) override;
  std::string ClassName(WindowHandle window) override;
  std::string Title(WindowHandle window) override;
  WindowHandle ForegroundWindow() override;
  bool WindowRect(WindowHandle window, Rect* rect) override;
  bool NormalPlace(WindowHandle window, Rect* rect) override;
  std::vector<Rect> Monitors() override;
  std::vector<ProcessImage> Processes() override;
  bool OwnIntegrityLevel(std::uint32_t* level) override;
  bool IntegrityLevel(std::uint32_t pid, std::uint32_t* level) override;
};

}  // namespace tolvane
