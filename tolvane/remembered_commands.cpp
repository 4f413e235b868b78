#include "tolvane/remembered_commands.h"

#include <functional>
#include <memory>
#include <string_view>

#include "handlelist/file_system.h"
#include "handlelist/handle_list.h"
#include "handlelist/record_list.h"
#include "runtime/command_line.h"
#include "tolvane/usage.h"
#include "window/window_changes.h"
#include "window/window_ops.h"

namespace tolvane {
namespace {

constexpr std::uint32_t kKeepPlace = kSwpNoSize | kSwpNoMove;

enum class Outcome { kDone, kShowUsage };

// The window calls of a run that holds the guard. For the length of each call that the
// window's own thread carries out (and of the question before it whether that thread answers),
// the runs waiting for the guard are told that the holder waits on a window's program, which
// can take long on a loaded machine without the holder being stuck.
class TurnWindowOps final : public ForwardingWindowOps {
 public:
  TurnWindowOps(WindowOps& windows, RunGuard& guard)
      : ForwardingWindowOps(windows), guard_(guard) {}

  int ShowWindow(WindowHandle window, int command) override {
    Waiting waiting(guard_);
    return inner_.ShowWindow(window, command);
  }
  int SetWindowPos(WindowHandle window, WindowHandle insert_after, int x, int y, int cx, int cy,
                   std::uint32_t flags) override {
    Waiting waiting(guard_);
    return inner_.SetWindowPos(window, insert_after, x, y, cx, cy, flags);
  }
  std::intptr_t SendMessageA(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                             std::intptr_t lparam) override {
    Waiting waiting(guard_);
    return inner_.SendMessageA(window, message, wparam, lparam);
  }
  Reply Answers(WindowHandle window) override {
    Waiting waiting(guard_);
    return inner_.Answers(window);
  }

 private:
  class Waiting {
   public:
    explicit Waiting(RunGuard& guard) : guard_(guard) { guard_.SetWaitingOnWindow(true); }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
    ~Waiting() { guard_.SetWaitingOnWindow(false); }

   private:
    RunGuard& guard_;
  };

  RunGuard& guard_;
};

// What a turn needs that the list does not give, had before the guard is taken, while other
// runs may hold it: the window calls' DLL and the connection to the desktop, and, where a file
// is there to load (`file_found`) or a record is to be made (`recording`), where the run runs;
// for a record, also what the window is (none of these calls waits on the window's program).
// Then the guard.
std::unique_ptr<RunGuard> PrepareAndLock(Run& run, bool file_found, bool recording,
                                         PlaceFacts& here, RecordMade& made) {
  WindowOps& windows = run.platform.windows;
  windows.Connect();
  if (file_found || recording) AskPlace(run.platform.place, here);
  if (recording) {
    const std::uint32_t pid = windows.WindowProcess(run.TargetHandle);
    made = MadeNow(here, pid, windows.ProcessImageName(pid), windows.ClassName(run.TargetHandle));
  }
  return LockHandleList(run.platform.files, run.ListFilePath);
}

// One run's turn at the list file. Each command holds the list file's guard while it loads the
// list, changes it, makes its window calls and saves it, so that concurrent runs neither lose
// each other's records nor leave a window hidden whose record another run has just removed;
// whatever else it needs it has before (PrepareAndLock). The usage text is printed after the
// guard is released: a reader that is slow to drain standard output must not hold up other
// runs.
struct Turn {
  Turn(Run& run, bool file_found, bool recording = false)
      : guard(PrepareAndLock(run, file_found, recording, here, made)),
        windows(run.platform.windows, *guard) {}
  explicit Turn(Run& run) : Turn(run, ListFileExists(run.platform.files, run.ListFilePath)) {}
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

  PlaceFacts here;
  RecordMade made;  // hide and top: the window to record, as it is before the guard
  std::unique_ptr<RunGuard> guard;
  TurnWindowOps windows;  // the window calls under the guard
};

bool NamesAll(const Run& run) { return AsciiLower(run.args[2]) == "all"; }

// A TakeRecords step with the window calls of the turn, handed only the records made here.
using TurnStep = std::function<Walk(WindowOps& windows, std::int32_t handle)>;

// Whether `handle` still names the window that a record made here names: without facts, any
// window. A handle given out again once its window was closed names a window of another
// process or class: the record is a gone window's.
bool StillNamed(WindowOps& windows, std::int32_t handle, const RecordMade* made) {
  return made == nullptr || NamesRecordedWindow(*made, windows.WindowProcess(handle),
                                                [&] { return windows.ClassName(handle); });
}

// The latest and all forms: load, hand each record of the kind to `step`, save. Nothing is
// written when there is no file or it holds no line. A run that finds no file has nothing to
// take turns over and ends without the guard, as if it had come before any run that is making
// the file meanwhile.
void TakeFromFile(Run& run, std::string_view prefix, bool normalise, const TurnStep& step) {
  FileSystem& files = run.platform.files;
  if (!ListFileExists(files, run.ListFilePath)) return;
  Turn turn(run, true);
  if (!ListFileExists(files, run.ListFilePath)) return;
  RecordList list = LoadRecordList(files, run.platform.place, run.ListFilePath, turn.here);
  if (list.entries.empty()) return;
  if (normalise) NormaliseHideRecords(list);
  TakeRecords(list, prefix, [&](std::int32_t handle, const RecordMade* made) {
    // A record whose window is gone, closed and its handle given out again or not, goes
    // without a window call, as the steps drop one that IsWindow finds gone.
    if (!StillNamed(turn.windows, handle, made)) return Walk::kGoOn;
    return step(turn.windows, handle);
  });
  SaveRecordList(files, run.ListFilePath, list);
}

// The by-handle forms, once the window is dealt with: the first record of the handle goes. The
// file is written even when there is none, and so created where it was missing.
void RemoveFromFile(Run& run, Turn& turn, std::string_view prefix, bool normalise,
                    WindowHandle window) {
  FileSystem& files = run.platform.files;
  RecordList list = LoadRecordList(files, run.platform.place, run.ListFilePath, turn.here);
  if (normalise) NormaliseHideRecords(list);
  std::int32_t index = FindRecordMadeHere(run.platform.text, list, prefix, window);
  if (index != -1) RemoveEntry(list, index);
  SaveRecordList(files, run.ListFilePath, list);
}

// "hide" and "top": record a visible window as the newest, and only then change it. A run can
// be ended at any instant (TerminateProcess, a launcher's time-out, a console closed, a logoff),
// and no clean-up runs then: with the record on disk first, such a run leaves at worst a record
// of a window that is unchanged, which "unhide" and "untop" bring back harmlessly, and never a
// hidden or pinned window that nothing in the file names. When the change does not take, the
// list goes back as it was loaded, and the run fails with the reason. A window that is topmost
// already, by its program's own doing, gets no record: "untop" would take that away.
Outcome RecordWindow(Run& run, std::string_view prefix) {
  Turn turn(run, ListFileExists(run.platform.files, run.ListFilePath), true);
  WindowOps& windows = turn.windows;
  const WindowHandle window = run.TargetHandle;
  if (windows.IsWindowVisible(window) == 0) return Outcome::kShowUsage;
  const bool hiding = prefix == kHidePrefix;
  if (!hiding && windows.IsTopmost(window) != 0) return Outcome::kDone;
  FileSystem& files = run.platform.files;
  const RecordList loaded = LoadRecordList(files, run.platform.place, run.ListFilePath, turn.here);
  RecordList list = loaded;
  if (hiding) NormaliseHideRecords(list);
  AddNewestRecord(list, prefix, window, turn.made);
  SaveRecordList(files, run.ListFilePath, list);
  const Aim aim = hiding ? Aim::kHidden : Aim::kTopmost;
  const bool handed_over =
      hiding ? windows.ShowWindow(window, kSwHide) != 0
             : windows.SetWindowPos(window, kHwndTopmost, 0, 0, 0, 0, kKeepPlace) != 0;
  Refusals refusals(aim);
  if (!refusals.Add(window, Confirm(windows, window, aim, handed_over))) {
    SaveRecordList(files, run.ListFilePath, loaded);
    refusals.RaiseIfAny();
  }
  return Outcome::kDone;
}

// Whether a hide or top of ours may still be queued to the window: it exists, and its program
// does not read its messages. A change sent to it now is queued behind that one.
bool ChangeMayBeQueued(WindowOps& windows, WindowHandle window) {
  return windows.Answers(window) == Reply::kSilent;
}

// The latest forms: the newest record whose window exists is taken when its change took; one
// whose change did not take stays, with every record behind it, and the run fails once the
// list is saved.
void UnhideLatest(Run& run) {
  Refusals refusals(Aim::kShown);
  TakeFromFile(run, kHidePrefix, true, [&](WindowOps& windows, std::int32_t handle) {
    if (!refusals.Empty()) return Walk::kKeep;
    run.TargetHandle = handle;
    if (NamesNoWindow(windows, handle)) return Walk::kGoOn;
    windows.ShowWindow(handle, kSwShow);
    const bool handed_over = windows.ShowWindow(handle, kSwShow) != 0;
    windows.SetForegroundWindow(handle);
    return refusals.Add(handle, Confirm(windows, handle, Aim::kShown, handed_over)) ? Walk::kStop
                                                                                    : Walk::kKeep;
  });
  refusals.RaiseIfAny();
}

// A visible window is left alone, unless a hide of ours may still be queued to it: then the
// show goes behind it. A handle that names no window gets no call, and its record goes. Where
// the show does not take, the record stays and the run fails.
void UnhideByHandle(Run& run) {
  Turn turn(run);
  WindowOps& windows = turn.windows;
  const WindowHandle window = run.TargetHandle;
  if (windows.IsWindowVisible(window) != 0) {
    if (!ChangeMayBeQueued(windows, window)) return;
  } else if (NamesNoWindow(windows, window)) {
    RemoveFromFile(run, turn, kHidePrefix, true, window);
    return;
  }
  const bool handed_over = windows.ShowWindow(window, kSwShow) != 0;
  windows.SetForegroundWindow(window);
  Confirmed(windows, window, Aim::kShown, handed_over);
  RemoveFromFile(run, turn, kHidePrefix, true, window);
}

// Every record is walked; the records of windows that could not be shown stay, and those
// windows are reported together once the list is saved.
void UnhideAll(Run& run) {
  Refusals refusals(Aim::kShown);
  TakeFromFile(run, kHidePrefix, true, [&](WindowOps& windows, std::int32_t handle) {
    run.TargetHandle = handle;
    if (NamesNoWindow(windows, handle)) return Walk::kGoOn;
    if (windows.IsWindowVisible(handle) != 0 && !ChangeMayBeQueued(windows, handle))
      return Walk::kGoOn;
    windows.ShowWindow(handle, kSwShow);
    const bool handed_over = windows.ShowWindow(handle, kSwShow) != 0;
    return refusals.Add(handle, Confirm(windows, handle, Aim::kShown, handed_over)) ? Walk::kGoOn
                                                                                    : Walk::kKeep;
  });
  refusals.RaiseIfAny();
}

void UntopLatest(Run& run) {
  Refusals refusals(Aim::kReleased);
  TakeFromFile(run, kTopPrefix, false, [&](WindowOps& windows, std::int32_t handle) {
    if (!refusals.Empty()) return Walk::kKeep;
    run.TargetHandle = handle;
    if (NamesNoWindow(windows, handle)) return Walk::kGoOn;
    const bool handed_over =
        windows.SetWindowPos(handle, kHwndNoTopmost, 0, 0, 0, 0, kKeepPlace) != 0;
    windows.SetForegroundWindow(handle);
    return refusals.Add(handle, Confirm(windows, handle, Aim::kReleased, handed_over))
               ? Walk::kStop
               : Walk::kKeep;
  });
  refusals.RaiseIfAny();
}

// Goes ahead for a visible and a hidden window alike, as the latest and all forms do: "top"
// recorded the window while it was visible, and it may have been hidden since. A handle that
// names no window gets no call and leaves the file alone; a window that stays topmost keeps
// its record, and the run fails.
void UntopByHandle(Run& run) {
  Turn turn(run);
  WindowOps& windows = turn.windows;
  const WindowHandle window = run.TargetHandle;
  if (NamesNoWindow(windows, window)) return;
  const bool handed_over =
      windows.SetWindowPos(window, kHwndNoTopmost, 0, 0, 0, 0, kKeepPlace) != 0;
  Confirmed(windows, window, Aim::kReleased, handed_over);
  windows.SetForegroundWindow(window);
  RemoveFromFile(run, turn, kTopPrefix, false, window);
}

void UntopAll(Run& run) {
  Refusals refusals(Aim::kReleasedShown);
  TakeFromFile(run, kTopPrefix, false, [&](WindowOps& windows, std::int32_t handle) {
    run.TargetHandle = handle;
    if (NamesNoWindow(windows, handle)) return Walk::kGoOn;
    const bool released =
        windows.SetWindowPos(handle, kHwndNoTopmost, 0, 0, 0, 0, kKeepPlace) != 0;
    const bool shown = windows.ShowWindow(handle, kSwShow) != 0;
    return refusals.Add(handle,
                        Confirm(windows, handle, Aim::kReleasedShown, released && shown))
               ? Walk::kGoOn
               : Walk::kKeep;
  });
  refusals.RaiseIfAny();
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
