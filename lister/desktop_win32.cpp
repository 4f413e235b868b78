#include "lister/desktop_win32.h"

#include <windows.h>
// After windows.h, whose types they use.
#include <dwmapi.h>
#include <tlhelp32.h>

#include <climits>
#include <cstdlib>

#include "runtime/failure.h"
#include "runtime/integrity_win32.h"
#include "runtime/system_library_win32.h"
#include "runtime/system_text_win32.h"
#include "runtime/user32_win32.h"

namespace tolvane {
namespace {

// Window handles are another program's: they are passed through as numbers and never owned.
HWND AsHwnd(WindowHandle window) { return reinterpret_cast<HWND>(static_cast<INT_PTR>(window)); }

WindowHandle AsHandle(HWND window) {
  return static_cast<WindowHandle>(reinterpret_cast<INT_PTR>(window));
}

// user32 on first use: "/?" and a wrong switch list no window and never load it.
User32Function<decltype(::GetDesktopWindow)> get_desktop_window("GetDesktopWindow");
User32Function<decltype(::EnumWindows)> enum_windows("EnumWindows");
User32Function<decltype(::IsWindowVisible)> is_window_visible("IsWindowVisible");
User32Function<decltype(::IsIconic)> is_iconic("IsIconic");
User32Function<decltype(::IsZoomed)> is_zoomed("IsZoomed");
User32Function<decltype(::GetWindowLongA)> get_window_long("GetWindowLongA");
User32Function<decltype(::GetWindowThreadProcessId)> get_window_thread_process_id(
    "GetWindowThreadProcessId");
User32Function<decltype(::GetClassNameW)> get_class_name("GetClassNameW");
User32Function<decltype(::GetWindowTextW)> get_window_text("GetWindowTextW");
User32Function<decltype(::MonitorFromWindow)> monitor_from_window("MonitorFromWindow");
User32Function<decltype(::IsHungAppWindow)> is_hung_app_window("IsHungAppWindow");
User32Function<decltype(::GetWindow)> get_window("GetWindow");
User32Function<decltype(::GetShellWindow)> get_shell_window("GetShellWindow");
User32Function<decltype(::FindWindowExW)> find_window_ex("FindWindowExW");
User32Function<decltype(::GetForegroundWindow)> get_foreground_window("GetForegroundWindow");
User32Function<decltype(::GetWindowRect)> get_window_rect("GetWindowRect");
User32Function<decltype(::GetWindowPlacement)> get_window_placement("GetWindowPlacement");
User32Function<decltype(::EnumDisplayMonitors)> enum_display_monitors("EnumDisplayMonitors");
User32Function<decltype(::GetMonitorInfoW)> get_monitor_info("GetMonitorInfoW");
User32Function<decltype(::MonitorFromRect)> monitor_from_rect("MonitorFromRect");

Rect AsRect(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

// The most monitors a listing tells apart; room for them is made before the walk, so that the
// callback never allocates (and never throws through the system's frames).
constexpr std::size_t kMostMonitors = 64;

// EnumDisplayMonitors' callback: each monitor's rectangle, in the order the system gives them.
BOOL CALLBACK AddMonitor(HMONITOR, HDC, LPRECT rect, LPARAM context) {
  auto& monitors = *reinterpret_cast<std::vector<Rect>*>(context);
  if (monitors.size() == kMostMonitors) return FALSE;
  monitors.push_back(AsRect(*rect));
  return TRUE;
}

// dwmapi on the first question about cloaking: it is asked only of visible windows, and a
// run that lists none never loads it. Vista and 7 have dwmapi without cloaking, and a system
// may lack it altogether; either way every window counts as not cloaked.
using DwmGetWindowAttributeFunction = decltype(::DwmGetWindowAttribute);
DwmGetWindowAttributeFunction* dwm_get_window_attribute = nullptr;
DWORD dwm_error = 0;
bool dwm_looked_up = false;

// The handles that EnumWindows hands over. Grown with realloc, so that running out of memory
// inside the callback stops the walk instead of throwing through the system's frames.
class Collected {
 public:
  Collected() = default;
  Collected(const Collected&) = delete;
  Collected& operator=(const Collected&) = delete;
  ~Collected() { std::free(data_); }

  static BOOL CALLBACK Add(HWND window, LPARAM context) {
    Collected& self = *reinterpret_cast<Collected*>(context);
    if (self.size_ == self.capacity_ && !self.Grow()) return FALSE;
    self.data_[self.size_++] = AsHandle(window);
    return TRUE;
  }

  bool OutOfMemory() const { return out_of_memory_; }
  std::vector<WindowHandle> Handles() const { return {data_, data_ + size_}; }

 private:
  bool Grow() {
    std::size_t capacity = capacity_ == 0 ? 256 : capacity_ * 2;
    void* grown = std::realloc(data_, capacity * sizeof(WindowHandle));
    if (grown == nullptr) {
      out_of_memory_ = true;
      return false;
    }
    data_ = static_cast<WindowHandle*>(grown);
    capacity_ = capacity;
    return true;
  }

  WindowHandle* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool out_of_memory_ = false;
};

// A toolhelp snapshot, closed once.
class Snapshot {
 public:
  explicit Snapshot(HANDLE handle) : handle_(handle) {}
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;
  ~Snapshot() {
    if (Valid()) ::CloseHandle(handle_);
  }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

void Win32Desktop::Connect() { get_desktop_window(); }

std::vector<WindowHandle> Win32Desktop::TopLevelWindows() {
  Collected collected;
  enum_windows(Collected::Add, reinterpret_cast<LPARAM>(&collected));
  if (collected.OutOfMemory()) Raise(EOutOfMemory("Out of memory"));
  return collected.Handles();
}

bool Win32Desktop::WindowProcess(WindowHandle window, std::uint32_t* pid) {
  DWORD id = 0;
  if (get_window_thread_process_id(AsHwnd(window), &id) == 0) return false;
  *pid = id;
  return true;
}

int Win32Desktop::IsWindowVisible(WindowHandle window) { return is_window_visible(AsHwnd(window)); }

int Win32Desktop::IsIconic(WindowHandle window) { return is_iconic(AsHwnd(window)); }

int Win32Desktop::IsZoomed(WindowHandle window) { return is_zoomed(AsHwnd(window)); }

std::uint32_t Win32Desktop::ExtendedStyle(WindowHandle window) {
  return static_cast<std::uint32_t>(get_window_long(AsHwnd(window), GWL_EXSTYLE));
}

std::uint32_t Win32Desktop::CloakedAttribute(WindowHandle window, std::uint32_t* cloaked) {
  if (!dwm_looked_up) {
    dwm_looked_up = true;
    dwm_get_window_attribute =
        SystemFunctionOf<DwmGetWindowAttributeFunction>("dwmapi.dll", "DwmGetWindowAttribute");
    if (dwm_get_window_attribute == nullptr) dwm_error = ::GetLastError();
  }
  if (dwm_get_window_attribute == nullptr)
    return static_cast<std::uint32_t>(
        HRESULT_FROM_WIN32(dwm_error != 0 ? dwm_error : ERROR_PROC_NOT_FOUND));
  DWORD value = 0;
  const HRESULT result =
      dwm_get_window_attribute(AsHwnd(window), DWMWA_CLOAKED, &value, sizeof value);
  *cloaked = value;
  return static_cast<std::uint32_t>(result);
}

bool Win32Desktop::OnSomeMonitor(WindowHandle window) {
  return monitor_from_window(AsHwnd(window), MONITOR_DEFAULTTONULL) != nullptr;
}

int Win32Desktop::IsHungAppWindow(WindowHandle window) {
  return is_hung_app_window(AsHwnd(window));
}

WindowHandle Win32Desktop::Owner(WindowHandle window) {
  return AsHandle(get_window(AsHwnd(window), GW_OWNER));
}

WindowHandle Win32Desktop::ShellWindow() { return AsHandle(get_shell_window()); }

WindowHandle Win32Desktop::ChildOfClass(WindowHandle parent, WindowHandle after,
                                        const std::string& class_name) {
  const WideString name = WideText(class_name);
  return AsHandle(
      find_window_ex(AsHwnd(parent), after == 0 ? nullptr : AsHwnd(after), Units(name), nullptr));
}

std::string Win32Desktop::ClassName(WindowHandle window) {
  wchar_t name[257];  // class names are at most 256 characters
  int length = get_class_name(AsHwnd(window), name, 257);
  return length > 0 ? Utf8Text(name, static_cast<std::size_t>(length)) : std::string();
}

std::string Win32Desktop::Title(WindowHandle window) {
  // GetWindowTextW cuts the text to the buffer, its terminating zero included: the text is
  // whole only when a unit was to spare.
  WideString text(256, u'\0');
  for (;;) {
    int length = get_window_text(AsHwnd(window), Units(text), static_cast<int>(text.size()));
    if (length <= 0) return std::string();
    if (static_cast<std::size_t>(length) + 1 < text.size()) {
      return Utf8Text(Units(text), static_cast<std::size_t>(length));
    }
    if (text.size() > INT_MAX / 2) return std::string();
    text.resize(text.size() * 2);
  }
}

WindowHandle Win32Desktop::ForegroundWindow() { return AsHandle(get_foreground_window()); }

bool Win32Desktop::WindowRect(WindowHandle window, Rect* rect) {
  RECT r;
  if (!get_window_rect(AsHwnd(window), &r)) return false;
  *rect = AsRect(r);
  return true;
}

bool Win32Desktop::NormalPlace(WindowHandle window, Rect* rect) {
  WINDOWPLACEMENT placement;
  placement.length = sizeof placement;
  if (!get_window_placement(AsHwnd(window), &placement)) return false;
  RECT r = placement.rcNormalPosition;
  // A top-level window that is no tool window has its normal position in workspace
  // coordinates, which start at the top left of its monitor's work area: a taskbar at the top
  // or the left of the screen moves them off the desktop's.
  if ((get_window_long(AsHwnd(window), GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0) {
    MONITORINFO info;
    info.cbSize = sizeof info;
    if (get_monitor_info(monitor_from_rect(&r, MONITOR_DEFAULTTOPRIMARY), &info)) {
      const LONG dx = info.rcWork.left - info.rcMonitor.left;
      const LONG dy = info.rcWork.top - info.rcMonitor.top;
      r.left += dx;
      r.right += dx;
      r.top += dy;
      r.bottom += dy;
    }
  }
  *rect = AsRect(r);
  return true;
}

std::vector<Rect> Win32Desktop::Monitors() {
  std::vector<Rect> monitors;
  monitors.reserve(kMostMonitors);
  enum_display_monitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

std::vector<ProcessImage> Win32Desktop::Processes() {
  std::vector<ProcessImage> processes;
  Snapshot snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.Valid()) return processes;
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
       more = ::Process32NextW(snapshot.Get(), &entry)) {
    processes.push_back(
        ProcessImage{entry.th32ProcessID, Utf8Text(entry.szExeFile, ::wcslen(entry.szExeFile))});
  }
  return processes;
}

bool Win32Desktop::OwnIntegrityLevel(std::uint32_t* level) {
  return tolvane::OwnIntegrityLevel(level);
}

bool Win32Desktop::IntegrityLevel(std::uint32_t pid, std::uint32_t* level) {
  return ProcessIntegrityLevel(pid, level);
}

}  // namespace tolvane
