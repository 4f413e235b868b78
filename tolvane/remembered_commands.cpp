#include "tolvane/remembered_commands.h"

#include <memory>
#include <string_view>

#include "handlelist/file_system.h"
#include "handlelist/handle_list.h"
#include "runtime/command_line.h"
#include "tolvane/usage.h"
#include "window/window_ops.h"

namespace tolvane {
namespace {

constexpr std::uint32_t kKeepPlace = kSwpNoSize | kSwpNoMove;

enum class Outcome { kDone, kShowUsage };

// One run's turn at the list file. Each command holds the list file's guard while it loads the
// list, changes it, makes its window call and saves it, so that concurrent runs neither lose
// each other's records nor leave a window hidden whose record another run has just removed.
// Whatever else the turn needs is had before the guard, while other runs may hold it: the
// window calls' DLL and the connection to the desktop, and, where a file is there to load, the
// session's facts. The usage text is printed after the guard is released: a reader that is
// slow to drain standard output must not hold up other runs.
struct Turn {
  SessionFacts session;
  std::unique_ptr<RunGuard> guard;
};

// `file_found`: whether the run found a list file, whose load needs the session's facts.
Turn TakeTurn(Run& run, bool file_found) {
  run.platform.windows.Connect();
  Turn turn;
  if (file_found) AskSession(run.platform.files, turn.session);
  turn.guard = LockHandleList(run.platform.files, run.ListFilePath);
  return turn;
}

Turn TakeTurn(Run& run) { return TakeTurn(run, ListFileExists(run.platform.files, run.ListFilePath)); }

bool NamesAll(const Run& run) { return AsciiLower(run.args[2]) == "all"; }

// The latest and all forms: load, hand each record of the kind to `step`, save. Nothing is
// written when there is no file or it holds no line. A run that finds no file has nothing to
// take turns over and ends without the guard, as if it had come before any run that is making
// the file meanwhile.
void TakeFromFile(Run& run, std::string_view prefix, bool normalise, const RecordStep& step) {
  FileSystem& files = run.platform.files;
  if (!ListFileExists(files, run.ListFilePath)) return;
  Turn turn = TakeTurn(run, true);
  if (!ListFileExists(files, run.ListFilePath)) return;
  HandleList list = LoadHandleList(files, run.ListFilePath, turn.session);
  if (list.empty()) return;
  if (normalise) NormaliseHideRecords(list);
  TakeRecords(list, prefix, step);
  SaveHandleList(files, run.ListFilePath, list);
}

// The by-handle forms, once the window is dealt with: the first record of the handle goes. The
// file is written even when there is none, and so created where it was missing.
void RemoveFromFile(Run& run, Turn& turn, std::string_view prefix, bool normalise,
                    WindowHandle window) {
  FileSystem& files = run.platform.files;
  HandleList list = LoadHandleList(files, run.ListFilePath, turn.session);
  if (normalise) NormaliseHideRecords(list);
  std::int32_t index = FindRecord(run.platform.text, list, prefix, window);
  if (index != -1) RemoveEntry(list, index);
  SaveHandleList(files, run.ListFilePath, list);
}

// "hide" and "top": record a visible window as the newest, and only then change it. A run can
// be ended at any instant (TerminateProcess, a launcher's time-out, a console closed, a logoff),
// and no clean-up runs then: with the record on disk first, such a run leaves at worst a record
// of a window that is unchanged, which "unhide" and "untop" bring back harmlessly, and never a
// hidden or pinned window that nothing in the file names. When the change does not take, the
// list goes back as it was loaded.
Outcome RecordWindow(Run& run, std::string_view prefix) {
  Turn turn = TakeTurn(run);
  WindowOps& windows = run.platform.windows;
  const WindowHandle window = run.TargetHandle;
  if (windows.IsWindowVisible(window) == 0) return Outcome::kShowUsage;
  const bool hiding = prefix == kHidePrefix;
  FileSystem& files = run.platform.files;
  const HandleList loaded = LoadHandleList(files, run.ListFilePath, turn.session);
  HandleList list = loaded;
  if (hiding) NormaliseHideRecords(list);
  AddNewestRecord(list, prefix, window);
  SaveHandleList(files, run.ListFilePath, list);
  const bool changed =
      hiding ? windows.ShowWindow(window, kSwHide) != 0
             : windows.SetWindowPos(window, kHwndTopmost, 0, 0, 0, 0, kKeepPlace) != 0;
  if (!changed) SaveHandleList(files, run.ListFilePath, loaded);
  return Outcome::kDone;
}

void UnhideLatest(Run& run) {
  WindowOps& windows = run.platform.windows;
  TakeFromFile(run, kHidePrefix, true, [&](std::int32_t handle) {
    run.TargetHandle = handle;
    if (windows.IsWindow(handle) == 0) return Walk::kGoOn;
    windows.ShowWindow(handle, kSwShow);
    windows.ShowWindow(handle, kSwShow);
    windows.SetForegroundWindow(handle);
    return Walk::kStop;
  });
}

void UnhideByHandle(Run& run) {
  Turn turn = TakeTurn(run);
  WindowOps& windows = run.platform.windows;
  const WindowHandle window = run.TargetHandle;
  if (windows.IsWindowVisible(window) != 0) return;
  windows.ShowWindow(window, kSwShow);
  windows.SetForegroundWindow(window);
  RemoveFromFile(run, turn, kHidePrefix, true, window);
}

void UnhideAll(Run& run) {
  WindowOps& windows = run.platform.windows;
  TakeFromFile(run, kHidePrefix, true, [&](std::int32_t handle) {
    run.TargetHandle = handle;
    if (windows.IsWindow(handle) != 0 && windows.IsWindowVisible(handle) == 0) {
      windows.ShowWindow(handle, kSwShow);
      windows.ShowWindow(handle, kSwShow);
    }
    return Walk::kGoOn;
  });
}

void UntopLatest(Run& run) {
  WindowOps& windows = run.platform.windows;
  TakeFromFile(run, kTopPrefix, false, [&](std::int32_t handle) {
    run.TargetHandle = handle;
    if (windows.IsWindow(handle) == 0) return Walk::kGoOn;
    windows.SetWindowPos(handle, kHwndNoTopmost, 0, 0, 0, 0, kKeepPlace);
    windows.SetForegroundWindow(handle);
    return Walk::kStop;
  });
}

// Goes ahead for a visible and a hidden window alike, as the latest and all forms do: "top"
// recorded the window while it was visible, and it may have been hidden since.
void UntopByHandle(Run& run) {
  Turn turn = TakeTurn(run);
  WindowOps& windows = run.platform.windows;
  const WindowHandle window = run.TargetHandle;
  if (windows.SetWindowPos(window, kHwndNoTopmost, 0, 0, 0, 0, kKeepPlace) == 0) return;
  windows.SetForegroundWindow(window);
  RemoveFromFile(run, turn, kTopPrefix, false, window);
}

void UntopAll(Run& run) {
  WindowOps& windows = run.platform.windows;
  TakeFromFile(run, kTopPrefix, false, [&](std::int32_t handle) {
    run.TargetHandle = handle;
    if (windows.IsWindow(handle) != 0) {
      windows.SetWindowPos(handle, kHwndNoTopmost, 0, 0, 0, 0, kKeepPlace);
      windows.ShowWindow(handle, kSwShow);
    }
    return Walk::kGoOn;
  });
}

}  // namespace

void HideCommand(Run& run) {
  if (run.TargetHandle == 0 || RecordWindow(run, kHidePrefix) == Outcome::kShowUsage)
    ShowUsage(run.platform.out);
}

void UnhideCommand(Run& run) {
  if (run.args.Count() == 1) {
    UnhideLatest(run);
  } else if (run.TargetHandle != 0) {
    UnhideByHandle(run);
  } else if (NamesAll(run)) {
    UnhideAll(run);
  } else {
    ShowUsage(run.platform.out);
  }
}

void TopCommand(Run& run) {
  if (run.TargetHandle == 0 || RecordWindow(run, kTopPrefix) == Outcome::kShowUsage)
    ShowUsage(run.platform.out);
}

void UntopCommand(Run& run) {
  if (run.args.Count() == 1) {
    UntopLatest(run);
  } else if (run.TargetHandle != 0) {
    UntopByHandle(run);
  } else if (NamesAll(run)) {
    UntopAll(run);
  } else {
    ShowUsage(run.platform.out);
  }
}

}  // namespace tolvane
