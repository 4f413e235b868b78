#include "lister/listing.h"

#include <algorithm>
#include <memory>

#include "handlelist/file_system.h"
#include "lister/desktop.h"
#include "lister/state_words.h"
#include "runtime/command_line.h"

namespace tolvane {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Positions by key (a handle's 32 bits, a process id), sorted for binary search; positions of
// one key in ascending order. One kind of index for all lookups keeps one sort in the program.
using KeyIndex = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

std::uint32_t Key(WindowHandle handle) { return static_cast<std::uint32_t>(handle); }

void SortIndex(KeyIndex& index) { std::sort(index.begin(), index.end()); }

// The first position of `key`; -1 when it is not there.
std::int64_t Find(const KeyIndex& index, std::uint32_t key) {
  auto at = std::lower_bound(index.begin(), index.end(), std::make_pair(key, std::uint32_t{0}));
  if (at == index.end() || at->first != key) return -1;
  return at->second;
}

KeyIndex IndexOfHandles(const std::vector<WindowHandle>& handles) {
  KeyIndex index;
  index.reserve(handles.size());
  for (std::size_t i = 0; i < handles.size(); ++i)
    index.emplace_back(Key(handles[i]), static_cast<std::uint32_t>(i));
  SortIndex(index);
  return index;
}

// Fills in the image name of every row that has a process id.
void AddProcessImages(std::vector<Row>& rows, const std::vector<ProcessImage>& processes) {
  KeyIndex by_pid;
  by_pid.reserve(processes.size());
  for (std::size_t i = 0; i < processes.size(); ++i)
    by_pid.emplace_back(processes[i].pid, static_cast<std::uint32_t>(i));
  SortIndex(by_pid);
  for (Row& row : rows) {
    if (row.pid == 0 || row.recorded) continue;
    std::int64_t at = Find(by_pid, row.pid);
    if (at >= 0) row.process = processes[static_cast<std::size_t>(at)].image;
  }
}

// Whether two records of one handle show in one row: both made here and naming one window (both
// without facts, which name whichever window has the handle, or both of one process and class,
// as NamesRecordedWindow tells), or both of one maker.
bool SameMaker(const Record& a, const Record& b) {
  if (a.origin != b.origin) return false;
  if (a.made == nullptr || b.made == nullptr) return a.made == b.made;
  if (a.origin == Origin::kHere)
    return a.made->pid == b.made->pid && a.made->class_name == b.made->class_name;
  return a.made->machine == b.made->machine && a.made->boot == b.made->boot &&
         a.made->session == b.made->session;
}

// A row for records alone, with what their facts tell.
Row RecordRow(const Record& record) {
  Row row;
  row.handle = record.handle;
  row.records = record.kinds;
  row.elsewhere = record.origin == Origin::kElsewhere;
  row.stale = record.origin == Origin::kStale;
  row.gone = record.origin == Origin::kHere;
  if (const RecordMade* made = record.made.get()) {
    row.recorded = true;
    row.pid = made->pid;
    row.process = made->image;
    row.class_name = made->class_name;
    if (row.elsewhere) {
      row.made_by = made->computer + "\\" + made->user_name;
      if (record.this_machine) row.made_by += " (session " + DecimalText(made->session_id) + ")";
    }
  }
  return row;
}

// For each of `records`, whether another record made here has its handle.
std::vector<bool> HandlesShared(const std::vector<Record>& records) {
  KeyIndex here;
  for (std::size_t i = 0; i < records.size(); ++i)
    if (records[i].origin == Origin::kHere)
      here.emplace_back(Key(records[i].handle), static_cast<std::uint32_t>(i));
  SortIndex(here);
  std::vector<bool> shared(records.size());
  for (std::size_t i = 1; i < here.size(); ++i) {
    if (here[i].first != here[i - 1].first) continue;
    shared[here[i].second] = true;
    shared[here[i - 1].second] = true;
  }
  return shared;
}

// The row after the windows' (from `from` on) that records made here of `handle` have, of the
// window (`gone` false) or of the records whose window is gone; null when there is none yet.
Row* RowOfHandle(std::vector<Row>& rows, std::size_t from, WindowHandle handle, bool gone) {
  for (std::size_t i = from; i < rows.size(); ++i) {
    Row& row = rows[i];
    if (row.handle == handle && row.gone == gone && !row.elsewhere && !row.stale) return &row;
  }
  return nullptr;
}

// Whether the window `window` is still the one that a record made here names: without facts,
// any window is.
bool StillNamed(Desktop& desktop, WindowHandle window, const RecordMade* made) {
  if (made == nullptr) return true;
  std::uint32_t pid = 0;
  return desktop.WindowProcess(window, &pid) &&
         NamesRecordedWindow(*made, pid, [&] { return desktop.ClassName(window); });
}

constexpr std::uint32_t kWsExToolWindow = 0x80;
constexpr std::uint32_t kWsExAppWindow = 0x40000;

bool Succeeded(std::uint32_t result) { return (result & 0x80000000u) == 0; }

// Whether a process runs with more rights than this run, asked of the desktop once per process:
// a thousand windows are seldom more than a few dozen programs.
class ProcessRights {
 public:
  explicit ProcessRights(Desktop& desktop) : desktop_(desktop) {}

  bool Above(std::uint32_t pid) {
    if (!own_asked_) {
      own_asked_ = true;
      own_known_ = desktop_.OwnIntegrityLevel(&own_);
    }
    // Without a level of its own to compare with, a run cannot tell: it claims nothing.
    if (!own_known_) return false;
    const std::pair<std::uint32_t, std::uint32_t> key{pid, 0};
    auto at = std::lower_bound(known_.begin(), known_.end(), key);
    if (at != known_.end() && at->first == pid) return at->second != 0;
    std::uint32_t level = 0;
    const bool above = !desktop_.IntegrityLevel(pid, &level) || level > own_;
    known_.insert(at, {pid, above ? 1u : 0u});
    return above;
  }

 private:
  Desktop& desktop_;
  bool own_asked_ = false;
  bool own_known_ = false;
  std::uint32_t own_ = 0;
  KeyIndex known_;  // by process id: 1 for one with more rights
};

// The facts of a run that every row shares.
struct RunFacts {
  bool apps = false;
  WindowHandle shell_window = 0;
  ProcessRights* rights = nullptr;
};

bool IsProgramWindow(Desktop& desktop, WindowHandle window, const Row& row, std::uint32_t ex_style,
                     const RunFacts& run) {
  if (ex_style & kWsExToolWindow) return false;
  if (row.title.empty() || row.class_name == "IME") return false;
  if (run.shell_window != 0 && window == run.shell_window) return false;
  return (ex_style & kWsExAppWindow) != 0 || desktop.Owner(window) == 0;
}

// The process of the app inside a store app's frame: the first child window of the app's class
// that another process owns; 0 when there is none (a suspended app shows its frame alone).
std::uint32_t AppOfFrame(Desktop& desktop, WindowHandle frame, std::uint32_t frame_pid) {
  const std::string app_class(kAppInFrameClass);
  for (WindowHandle child = desktop.ChildOfClass(frame, 0, app_class); child != 0;
       child = desktop.ChildOfClass(frame, child, app_class)) {
    std::uint32_t pid = 0;
    if (desktop.WindowProcess(child, &pid) && pid != 0 && pid != frame_pid) return pid;
  }
  return 0;
}

WindowState StateOf(Desktop& desktop, WindowHandle window) {
  return WindowState{desktop.IsWindowVisible(window) != 0, desktop.ExtendedStyle(window)};
}

// `state`: the window's state as read before; null: read it now.
Row WindowRow(Desktop& desktop, WindowHandle window, const WindowState* state,
              const RunFacts& run) {
  Row row;
  row.handle = window;
  if (!desktop.WindowProcess(window, &row.pid)) {
    row.gone = true;
    return row;
  }
  const WindowState now = state != nullptr ? *state : StateOf(desktop, window);
  row.visible = now.visible;
  const std::uint32_t ex_style = now.ex_style;
  row.topmost = (ex_style & kWsExTopmost) != 0;
  row.minimised = desktop.IsIconic(window) != 0;
  row.maximised = desktop.IsZoomed(window) != 0;
  if (row.visible) {
    // Any failure, that of a system without cloaking among them, leaves the window in sight.
    std::uint32_t cloaked = 0;
    row.cloaked = Succeeded(desktop.CloakedAttribute(window, &cloaked)) && cloaked != 0;
    // A minimised window is moved off every monitor by the system: that is where it belongs.
    row.offscreen = !row.minimised && !desktop.OnSomeMonitor(window);
  }
  row.hung = desktop.IsHungAppWindow(window) != 0;
  // Of the process that owns the window itself: a frame's app may run with other rights than
  // the frame, whose process is the one that takes or refuses a change of the window.
  row.elevated = run.rights->Above(row.pid);
  row.class_name = desktop.ClassName(window);
  row.title = desktop.Title(window);
  if (row.class_name == kFrameClass) {
    if (std::uint32_t app = AppOfFrame(desktop, window, row.pid)) row.pid = app;
  }
  if (run.apps) row.app = IsProgramWindow(desktop, window, row, ex_style, run);
  return row;
}

// For a path that must name a file: returns when it does, else raises EFOpenError with the error
// that opening it gives (a missing file, a missing folder, a directory).
void RequireFile(FileSystem& files, const std::string& path) {
  if (ListFileExists(files, path)) return;
  std::unique_ptr<File> file;
  std::uint32_t error = files.OpenForReading(path, &file);
  // Something that opens for reading and yet is no file by its attributes is refused as the
  // system refuses a directory.
  if (error == 0) error = kErrorAccessDenied;
  Raise(EFOpenError(OpenMessage(files, path, error)));
}

}  // namespace

std::uint32_t StateWords(const Row& row) {
  if (row.gone) return kStateGone;
  if (row.elsewhere) return kStateElsewhere;
  if (row.stale) return kStateStale;
  std::uint32_t words = row.visible ? kStateVisible : kStateHidden;
  if (row.topmost) words |= kStateTopmost;
  if (row.minimised) words |= kStateMinimised;
  if (row.maximised) words |= kStateMaximised;
  if (row.cloaked) words |= kStateCloaked;
  if (row.offscreen) words |= kStateOffscreen;
  if (row.hung) words |= kStateHung;
  if (row.elevated) words |= kStateElevated;
  if (row.foreground) words |= kStateForeground;
  return words;
}

bool ReadRecordLine(std::string_view line, WindowHandle* handle, unsigned* kind) {
  const std::string_view text = Trimmed(line);
  WindowHandle value = 0;
  if (StartsWith(text, kHidePrefix)) {
    value = ParseHandleNumber(text.substr(kHidePrefix.size()), 0);
    *kind = kHideRecord;
  } else if (StartsWith(text, kTopPrefix)) {
    value = ParseHandleNumber(text.substr(kTopPrefix.size()), 0);
    *kind = kTopRecord;
  } else {
    value = ParseHandleNumber(text, 0);
    if (value < 0) value = 0;
    *kind = kHideRecord;
  }
  *handle = value;
  return value != 0;
}

std::vector<Record> ListRecords(const HandleList& list) { return ListRecords(ListOfLines(list)); }

std::vector<Record> ListRecords(const RecordList& list) {
  std::vector<Record> records;
  for (const RecordEntry& entry : list.entries) {
    Record record;
    if (!ReadRecordLine(entry.line, &record.handle, &record.kinds)) continue;
    record.origin = entry.origin;
    record.made = entry.made;
    record.this_machine = entry.made != nullptr && entry.made->machine == list.machine;
    records.push_back(std::move(record));
  }
  // Through the positions sorted by handle, the first record of each handle and maker takes the
  // kinds of all of them, and the others are left without a kind, to be dropped.
  KeyIndex index;
  index.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i)
    index.emplace_back(Key(records[i].handle), static_cast<std::uint32_t>(i));
  SortIndex(index);
  for (std::size_t i = 0; i < index.size();) {
    std::size_t end = i + 1;
    while (end < index.size() && index[end].first == index[i].first) ++end;
    for (std::size_t a = i; a < end; ++a) {
      Record& first = records[index[a].second];
      if (first.kinds == 0) continue;
      for (std::size_t b = a + 1; b < end; ++b) {
        Record& other = records[index[b].second];
        if (other.kinds == 0 || !SameMaker(first, other)) continue;
        first.kinds |= other.kinds;
        other.kinds = 0;
      }
    }
    i = end;
  }
  records.erase(
      std::remove_if(records.begin(), records.end(), [](const Record& r) { return r.kinds == 0; }),
      records.end());
  return records;
}

std::vector<WindowState> ReadStates(Desktop& desktop, const std::vector<WindowHandle>& windows) {
  std::vector<WindowState> states;
  states.reserve(windows.size());
  for (WindowHandle window : windows) states.push_back(StateOf(desktop, window));
  return states;
}

std::vector<Row> ListRows(Desktop& desktop, const std::vector<WindowHandle>& windows,
                          const std::vector<Record>& records, bool apps) {
  return ListRows(desktop, windows, ReadStates(desktop, windows), records, apps);
}

std::vector<Row> ListRows(Desktop& desktop, const std::vector<WindowHandle>& windows,
                          const std::vector<WindowState>& states,
                          const std::vector<Record>& records, bool apps) {
  ProcessRights rights(desktop);
  RunFacts run;
  run.apps = apps;
  if (apps) run.shell_window = desktop.ShellWindow();
  run.rights = &rights;
  std::vector<Row> rows;
  rows.reserve(windows.size() + records.size());
  for (std::size_t i = 0; i < windows.size(); ++i)
    rows.push_back(WindowRow(desktop, windows[i], &states[i], run));
  const KeyIndex index = IndexOfHandles(windows);
  const std::vector<bool> shared = HandlesShared(records);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Record& record = records[i];
    if (record.origin != Origin::kHere) {
      rows.push_back(RecordRow(record));
      continue;
    }
    // Records made here of one handle that name other windows (see SameMaker) share the window's
    // row where they name the window that has the handle, and its gone row where they do not.
    const std::int64_t at = Find(index, Key(record.handle));
    if (StillNamed(desktop, record.handle, record.made.get())) {
      if (at >= 0) {
        rows[static_cast<std::size_t>(at)].records |= record.kinds;
        continue;
      }
      if (Row* row =
              shared[i] ? RowOfHandle(rows, windows.size(), record.handle, false) : nullptr) {
        row->records |= record.kinds;
        continue;
      }
      Row row = WindowRow(desktop, record.handle, nullptr, run);
      if (!row.gone) {
        row.records = record.kinds;
        rows.push_back(std::move(row));
        continue;
      }
      // No window has the handle: the record's row is the gone one.
    }
    Row* gone = shared[i] ? RowOfHandle(rows, windows.size(), record.handle, true) : nullptr;
    if (gone == nullptr) {
      rows.push_back(RecordRow(record));
    } else if (!gone->recorded && record.made != nullptr) {
      // A gone row tells the facts of the first of its records that has them.
      const unsigned kinds = gone->records | record.kinds;
      *gone = RecordRow(record);
      gone->records = kinds;
    } else {
      gone->records |= record.kinds;
    }
  }
  if (std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.pid != 0 && !r.recorded; }))
    AddProcessImages(rows, desktop.Processes());
  return rows;
}

void MarkForeground(Desktop& desktop, std::vector<Row>& rows) {
  const WindowHandle foreground = desktop.ForegroundWindow();
  if (foreground == 0) return;
  for (Row& row : rows)
    if (!NoWindow(row) && row.handle == foreground) row.foreground = true;
}

int MonitorOf(const Rect& place, const std::vector<Rect>& monitors) {
  int best = 0;
  std::int64_t most = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const Rect& m = monitors[i];
    const std::int64_t width =
        std::int64_t{std::min(place.right, m.right)} - std::max(place.left, m.left);
    const std::int64_t height =
        std::int64_t{std::min(place.bottom, m.bottom)} - std::max(place.top, m.top);
    if (width <= 0 || height <= 0 || width * height <= most) continue;
    most = width * height;
    best = static_cast<int>(i + 1);
  }
  return best;
}

void AddPlaces(Desktop& desktop, std::vector<Row>& rows) {
  const std::vector<Rect> monitors = desktop.Monitors();
  for (Row& row : rows) {
    if (NoWindow(row)) continue;
    row.placed = row.minimised ? desktop.NormalPlace(row.handle, &row.place)
                               : desktop.WindowRect(row.handle, &row.place);
    if (row.placed) row.monitor = MonitorOf(row.place, monitors);
  }
}

std::vector<Row> CollectRows(Desktop& desktop, FileSystem& files, Place& place,
                             const std::string& path, bool must_exist, bool apps) {
  // Before the guard: user32 and the desktop, the session's facts, the windows themselves (no
  // run of the tool makes or ends one). The rest of each window's facts, and the processes,
  // after it.
  desktop.Connect();
  PlaceFacts here;
  if (ListFileExists(files, path)) AskPlace(place, here);
  const std::vector<WindowHandle> windows = desktop.TopLevelWindows();
  std::vector<Record> records;
  std::vector<WindowState> states;
  {
    std::unique_ptr<RunGuard> guard = LockHandleListToRead(files, path);
    if (must_exist) RequireFile(files, path);
    records = ListRecords(ReadRecordList(files, place, path, here));
    states = ReadStates(desktop, windows);
  }
  return ListRows(desktop, windows, states, records, apps);
}

}  // namespace tolvane
