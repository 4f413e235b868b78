// The rows that the lister prints: every top-level window of the desktop in EnumWindows order,
// then the records of the list file whose handle is not among those windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "handlelist/handle_list.h"
#include "handlelist/record_list.h"
#include "lister/desktop.h"
#include "window/window_ops.h"

namespace tolvane {

class FileSystem;
class Place;

// The kinds of record a handle has, as bits.
constexpr unsigned kHideRecord = 1;
constexpr unsigned kTopRecord = 2;

// One handle of the list file, with every kind of record it has there. The records of one
// handle made here are one Record for each window they name (those without facts name
// whichever window has the handle); those of another place or of an ended session are one
// Record for each maker (machine, boot and session).
struct Record {
  Record() = default;
  Record(WindowHandle h, unsigned k) : handle(h), kinds(k) {}

  WindowHandle handle = 0;
  unsigned kinds = 0;
  Origin origin = Origin::kHere;
  Made made;  // the facts of the first of these records that has them; null: none
  bool this_machine = false;  // made elsewhere, by another session of this machine
};

struct Row {
  WindowHandle handle = 0;
  bool gone = false;  // the handle names no window (no thread owns it), or no longer the window
                      // that its record names (another process or class has it now)
  bool elsewhere = false;  // records made on another machine or in another session
  bool stale = false;      // records that the tool's next run drops as stale
  bool recorded = false;   // pid, process and class are those of the records' facts
  std::string made_by;     // elsewhere: "COMPUTER\user" of the maker, and for another session
                           // of this machine " (session N)"
  bool visible = false;
  bool topmost = false;  // WS_EX_TOPMOST
  bool minimised = false;
  bool maximised = false;
  bool cloaked = false;     // visible, and the shell keeps it out of sight (DWMWA_CLOAKED)
  bool offscreen = false;   // visible, not minimised, and no monitor shows any part of it
  bool hung = false;        // its program has stopped reading its messages (IsHungAppWindow)
  bool elevated = false;    // its program runs with more rights than this run (see ListRows)
  bool app = false;         // a program's own window (see ListRows); known only when asked for
  bool foreground = false;  // the window the user works in (MarkForeground)
  bool placed = false;      // `place` and `monitor` are known (AddPlaces)
  Rect place;               // where it is, or for a minimised window where it comes back to
  int monitor = 0;          // 1-based, in EnumDisplayMonitors order; 0: on no monitor
  unsigned records = 0;     // kHideRecord, kTopRecord
  std::uint32_t pid = 0;    // 0: unknown; a store app's frame has its app's (see ListRows)
  std::string process;      // image file name without directory; empty when unknown
  std::string class_name;
  std::string title;
};

// The record a line holds: a trimmed text that starts with "Hide=" or "Top=" (letter case
// exact) followed by a handle number, or a bare handle line (a trimmed text that reads as a
// handle number greater than 0), which is a hide record. False for every other line; no line
// gives handle 0.
bool ReadRecordLine(std::string_view line, WindowHandle* handle, unsigned* kind);

// Each handle that the list's lines record, once, in the order of its first record.
std::vector<Record> ListRecords(const HandleList& list);
// The same over a list read with its companion: each handle once for each window that its
// records made here name, and once for each maker of its records made elsewhere or stale.
std::vector<Record> ListRecords(const RecordList& list);

// True for a row that stands for records alone, not for a window of this desktop.
inline bool NoWindow(const Row& row) { return row.gone || row.elsewhere || row.stale; }

// The words of the row's State (lister/state_words.h): kStateGone, kStateElsewhere or
// kStateStale for a row of records alone; else kStateVisible or kStateHidden and each of the
// others that applies.
std::uint32_t StateWords(const Row& row);

// The class of a store app's frame, which ApplicationFrameHost.exe owns, and of the app's own
// window inside it, which the app's process owns.
constexpr std::string_view kFrameClass = "ApplicationFrameWindow";
constexpr std::string_view kAppInFrameClass = "Windows.UI.Core.CoreWindow";

// The rows for `windows` (top-level, in order) and `records`: a row per window, with the kinds
// of its records made here; then a row per record whose handle is not among the windows, gone
// or filled in as any window, per record made here whose handle another process or class has
// now (gone), and per record made elsewhere or stale, with its facts. The records made here of
// one handle have one row where they name the window that has it, as Tolvane.exe acts on it
// through them, and one gone row where they do not. Each window is asked whether
// it is cloaked only when it is visible, and which monitor shows it only when it is visible and not
// minimised; a frame of a store app is given the process of the app inside it where another process
// owns that. With `apps`, each row tells whether it is a program's own window, as the taskbar and
// Alt+Tab count them: owned by no other window or marked WS_EX_APPWINDOW, no WS_EX_TOOLWINDOW, a
// title, and neither the shell's desktop window nor an input method's window (class IME, which some
// systems leave without an owner); the owner is asked only of a window that passes the rest.
// A window is elevated when the process that owns it (a frame's own, not its app's) runs with
// more rights than this run: its integrity level is above this run's, or its token cannot be
// read. That is asked once per process, and this run's own level once, on the first window;
// where this run's own level cannot be read, no window is elevated.
// Process image names are looked up only when some row has a process id.
std::vector<Row> ListRows(Desktop& desktop, const std::vector<WindowHandle>& windows,
                          const std::vector<Record>& records, bool apps);

// What the records speak of, of one window: whether it is visible, and its extended style,
// which tells whether it is topmost.
struct WindowState {
  bool visible = false;
  std::uint32_t ex_style = 0;
};

// The WindowState of each of `windows`, in order.
std::vector<WindowState> ReadStates(Desktop& desktop, const std::vector<WindowHandle>& windows);

// ListRows with the states of `windows` read before (ReadStates), in their order.
std::vector<Row> ListRows(Desktop& desktop, const std::vector<WindowHandle>& windows,
                          const std::vector<WindowState>& states,
                          const std::vector<Record>& records, bool apps);

// Marks the row of the foreground window (Desktop::ForegroundWindow, asked once), if any.
void MarkForeground(Desktop& desktop, std::vector<Row>& rows);

// The number (from 1) of the monitor in `monitors` that holds the largest part of `place`; 0
// when none holds any of it. The first of equal parts wins.
int MonitorOf(const Rect& place, const std::vector<Rect>& monitors);

// Gives every row of a window its place and monitor: Desktop::WindowRect, or NormalPlace for a
// minimised window, whose own rectangle the system keeps off every monitor; the monitors are
// asked once. A gone row, or one whose place cannot be had, stays without.
void AddPlaces(Desktop& desktop, std::vector<Row>& rows);

// Reads the list file at `path` and the states of the windows that its records speak of
// (ReadStates) under the file's guard, so that no command of another run is seen half done: no
// row shows a window hidden or topmost without the record that its run saved first, nor one
// shown again or released while the record that its run took out is listed. Everything else
// is had outside the guard: the connection to the desktop, the session's facts and the list of
// windows before it, the rest of each window's facts and the processes after it. With
// `must_exist`, a path that names no file raises EFOpenError; otherwise it means no records.
// `apps` as for ListRows.
std::vector<Row> CollectRows(Desktop& desktop, FileSystem& files, Place& place,
                             const std::string& path, bool must_exist, bool apps);

}  // namespace tolvane
