// TolvaneList.exe's whole run over arbitrary inputs: a command line, a list file and a desktop
// whose windows and processes all come from the input, on the fakes. Beyond crashes it checks
// what a user would rely on: the exit code and streams fit what the switches asked for; a CSV
// listing reads back into exactly the rows and cells that the windows and records call for, one
// row per handle, in order (on a console with each control of a window's text as its stand-in);
// /handles gives exactly those handles; the table has a line per row, and neither it nor
// anything on a console holds a control character but its line ends; no filter lets through a
// row that fails it; the guard is released and no file is touched.
//
// The desktop's windows may be cloaked, off every monitor, hung, owned, tool or app windows,
// store apps' frames with the app inside, the foreground window, anywhere on or off the one
// monitor, and the DWM call may fail; a process may run with more rights than the run, or have a
// token that cannot be read, and so may the run itself: the State words, the process a frame
// shows, /apps, /foreground, /state and the /pos columns are worked out here from the same facts.
//
// Input, read with FuzzedDataProvider (strings from the front, a backslash and any other byte
// ending one; numbers from the back): the command line after the program name, as UTF-16
// (see Units); the list file's bytes; then how the file is kept (beside the executable, as
// list.txt, written before the system started) and where standard output goes (a pipe or a
// console), the windows and the processes (see BuildDesktop).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "handlelist/handle_list.h"
#include "lister/listing.h"
#include "lister/run_lister.h"
#include "lister/state_words.h"
#include "lister/switches.h"
#include "lister/usage.h"
#include "runtime/command_line.h"
#include "runtime/std_output.h"
#include "runtime/wtf8.h"
#include "tests/fakes/fake_desktop.h"
#include "tests/fakes/fake_file_system.h"
#include "tests/fakes/fake_place.h"
#include "tests/fakes/fake_process.h"
#include "tests/fakes/fake_text_compare.h"

namespace tolvane {
namespace {

// Names the line of the check that failed, so that a finding reads without a debugger.
void Check(bool condition, int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "lister_fuzz.cpp:%d: check failed\n", line);
  __builtin_trap();
}

const std::string kModule = "C:\\Tools\\TolvaneList.exe";
const std::string kBesideModule = "C:\\Tools\\HandleList.txt";
const std::string kOtherList = "list.txt";

using CsvRow = std::vector<std::string>;

// A strict RFC 4180 reader for what FormatCsv writes: every record ends with CR LF, and a field
// is quoted exactly when it holds a comma, a double quote, CR or LF. False for anything else.
bool ReadCsv(std::string_view text, std::vector<CsvRow>* rows) {
  std::size_t i = 0;
  while (i < text.size()) {
    CsvRow row;
    for (;;) {
      std::string field;
      if (text[i] == '"') {
        for (++i;; ++i) {
          if (i == text.size()) return false;
          if (text[i] != '"') {
            field += text[i];
            continue;
          }
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        if (field.find_first_of(",\"\r\n") == std::string::npos) return false;
      } else {
        for (; i < text.size() && text[i] != ',' && text[i] != '\r'; ++i) {
          if (text[i] == '"' || text[i] == '\n') return false;
          field += text[i];
        }
      }
      row.push_back(field);
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      if (text.substr(i, 2) != "\r\n") return false;
      i += 2;
      break;
    }
    rows->push_back(row);
  }
  return true;
}

// The text's lines, each of which must end with CR LF and hold no other CR or LF.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    Check(end != std::string_view::npos);
    std::string_view line = text.substr(start, end - start);
    Check(line.find_first_of("\r\n") == std::string_view::npos);
    lines.emplace_back(line);
    start = end + 2;
  }
  return lines;
}

// Text that the system hands over as UTF-16, any unit allowed, lone surrogates too: each byte
// below 0xFF is the unit of its value (so the dictionary's ASCII words stay whole), and 0xFF
// takes the next two bytes as one unit. Returned in the programs' 8-bit form (runtime/wtf8.h),
// as the Win32 layer gives it to the core.
std::string Units(const std::string& bytes) {
  std::u16string units;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b != 0xFF || i + 2 >= bytes.size()) {
      units += static_cast<char16_t>(b);
      continue;
    }
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                   static_cast<unsigned char>(bytes[i + 2]));
    i += 2;
  }
  return Utf8FromUtf16(units);
}

// The one place that makes the desktop from the input: up to 12 top-level windows (no handle
// twice, as EnumWindows gives them), up to 4 windows that exist but are not top-level, and up to
// 6 processes. Handles are mostly small, so that the list file's records meet them; titles,
// classes and image names are any UTF-16 units (Units), or the classes of a store app's frame
// and of the app inside it. A window that is not top-level may be the child of a top-level one;
// a window may be owned by the one made before it. The DWM call fails for every window or for
// none, and the shell's window may be any handle. Process 1 may run at system integrity, above
// the run's high one, process 2 with a token that cannot be read, process 3 at low integrity; and
// the run's own token may be unreadable.
// Returns every window in the order made.
std::vector<WindowHandle> BuildDesktop(FuzzedDataProvider& input, FakeDesktop& desktop) {
  std::vector<WindowHandle> made;
  const int windows = input.ConsumeIntegralInRange(0, 16);
  std::set<WindowHandle> used;
  WindowHandle before = 0;
  for (int i = 0; i < windows; ++i) {
    const std::uint8_t flags = input.ConsumeIntegral<std::uint8_t>();
    const std::uint8_t more = input.ConsumeIntegral<std::uint8_t>();
    WindowHandle handle = (flags & 0x80) ? input.ConsumeIntegral<std::int32_t>()
                                         : input.ConsumeIntegralInRange<WindowHandle>(-3, 28);
    if (!used.insert(handle).second) continue;
    FakeDesktop::Window window;
    window.visible = flags & 1;
    window.topmost = flags & 2;
    window.minimised = flags & 4;
    window.maximised = flags & 8;
    window.cloaked = more & 1;
    window.off_monitors = more & 2;
    window.hung = more & 4;
    if (more & 8) window.owner = before;
    if (more & 16) window.ex_style |= 0x80;     // WS_EX_TOOLWINDOW
    if (more & 32) window.ex_style |= 0x40000;  // WS_EX_APPWINDOW
    window.pid = input.ConsumeIntegralInRange<std::uint32_t>(0, 5);
    // Somewhere on the fake's one monitor (0, 0, 1024, 768), partly, or off it.
    for (Rect* place : {&window.rect, &window.normal}) {
      place->left = input.ConsumeIntegralInRange<std::int32_t>(-3000, 3000);
      place->top = input.ConsumeIntegralInRange<std::int32_t>(-3000, 3000);
      place->right = place->left + input.ConsumeIntegralInRange<std::int32_t>(0, 2000);
      place->bottom = place->top + input.ConsumeIntegralInRange<std::int32_t>(0, 2000);
    }
    window.class_name = Units(input.ConsumeRandomLengthString(24));
    window.title = Units(input.ConsumeRandomLengthString(40));
    const bool top_level = !(i >= 12 || (flags & 0x40));
    if (more & 64) window.class_name = std::string(top_level ? kFrameClass : kAppInFrameClass);
    if (!top_level && (more & 128) && !desktop.order.empty())
      window.parent =
          desktop.order[input.ConsumeIntegralInRange<std::size_t>(0, desktop.order.size() - 1)];
    if (top_level)
      desktop.Add(handle, window);
    else
      desktop.AddChild(handle, window);
    made.push_back(handle);
    before = handle;
  }
  const int processes = input.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < processes; ++i) {
    ProcessImage process;
    process.pid = input.ConsumeIntegralInRange<std::uint32_t>(0, 5);
    process.image = Units(input.ConsumeRandomLengthString(16));
    desktop.processes.push_back(process);
  }
  const std::uint8_t run = input.ConsumeIntegral<std::uint8_t>();
  if (run & 1) desktop.dwm_result = 0x80004001;  // E_NOTIMPL, as Wine answers
  if ((run & 2) && !desktop.order.empty()) desktop.shell_window = desktop.order.front();
  if ((run & 4) && !desktop.order.empty()) desktop.foreground = desktop.order.back();
  if (run & 8) desktop.own_integrity = std::nullopt;
  if (run & 16) desktop.integrity[1] = 0x4000;
  if (run & 32) desktop.integrity[2] = std::nullopt;
  if (run & 64) desktop.integrity[3] = 0x1000;
  return made;
}

// A window's text as a console shows it, worked out on its UTF-16 units: each C0 control as
// its picture (U+2400 on), DEL as U+2421, each C1 control as U+FFFD.
std::string ConsoleShown(const std::string& text) {
  std::u16string units = Utf16FromUtf8(text);
  for (char16_t& unit : units) {
    if (unit < 0x20)
      unit = static_cast<char16_t>(0x2400 + unit);
    else if (unit == 0x7F)
      unit = 0x2421;
    else if (unit >= 0x80 && unit <= 0x9F)
      unit = 0xFFFD;
  }
  return Utf8FromUtf16(units);
}

// Whether the text holds a control character (C0, DEL or C1, in UTF-8) other than the CR LF
// that ends each line.
bool HoldsControl(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size() &&
        (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80)
      return true;
  }
  return false;
}

// What the listing must hold, worked out from the fake desktop and the file's lines directly.
struct Expected {
  WindowHandle handle;
  CsvRow cells;
  bool handed = true;  // /handles lists it: a window of this desktop, not a gone or stale row
};

// Whether the process `pid` runs with more rights than the run: a level above the run's, or a
// token that cannot be read; never where the run's own level is unknown.
bool ExpectedElevated(const FakeDesktop& desktop, std::uint32_t pid) {
  if (!desktop.own_integrity) return false;
  auto named = desktop.integrity.find(pid);
  if (named == desktop.integrity.end()) return false;
  return !named->second || *named->second > *desktop.own_integrity;
}

std::string ExpectedState(const FakeDesktop& desktop, WindowHandle handle,
                          const FakeDesktop::Window& w) {
  std::string text = w.visible ? "visible" : "hidden";
  if (w.topmost) text += " topmost";
  if (w.minimised) text += " minimised";
  if (w.maximised) text += " maximised";
  if (w.visible && w.cloaked && desktop.dwm_result == 0) text += " cloaked";
  if (w.visible && !w.minimised && w.off_monitors) text += " offscreen";
  if (w.hung) text += " hung";
  // Of the window's own process, a frame's too.
  if (ExpectedElevated(desktop, w.pid)) text += " elevated";
  // GetForegroundWindow gives 0 for none: a fake window of handle 0 is never the one.
  if (desktop.foreground != 0 && handle == desktop.foreground) text += " foreground";
  return text;
}

// The process that a row shows: a store app's frame takes that of the first window of the
// app's class among its children (in the order they were made) that another process owns.
std::uint32_t ExpectedPid(const FakeDesktop& desktop, const std::vector<WindowHandle>& made,
                          WindowHandle handle, const FakeDesktop::Window& w) {
  if (w.class_name != kFrameClass) return w.pid;
  for (WindowHandle child : made) {
    const FakeDesktop::Window& c = desktop.windows.at(child);
    if (c.parent != handle || AsciiLower(c.class_name) != AsciiLower(std::string(kAppInFrameClass)))
      continue;
    // No window has the handle 0, which FindWindowExW gives for "none": a fake child of it ends
    // the walk there, as the end of the children would.
    if (child == 0) return w.pid;
    if (c.pid != 0 && c.pid != w.pid) return c.pid;
  }
  return w.pid;
}

// A program's own window, as the lister's /apps counts them.
bool ExpectedApp(const FakeDesktop& desktop, WindowHandle handle, const FakeDesktop::Window& w) {
  if ((w.ex_style & 0x80) || w.title.empty() || w.class_name == "IME") return false;
  if (desktop.shell_window != 0 && handle == desktop.shell_window) return false;
  return (w.ex_style & 0x40000) || w.owner == 0;
}

std::string Hex(WindowHandle handle) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4)
    text += kDigits[(static_cast<std::uint32_t>(handle) >> shift) & 0xF];
  return text;
}

// The filters by the fake locale's letter case and composed form (FakeTextCompare).
// `state`: the row's State, its words separated by blanks.
bool Passes(const FakeDesktop& desktop, WindowHandle handle, const FakeDesktop::Window* w, bool app,
            std::uint32_t pid, unsigned records, const std::string& image, const std::string& state,
            const ListOptions& o) {
  FakeTextCompare text;
  auto folded = [&text](const std::string& a) { return text.UpperCase(text.Composed(a)); };
  if (o.recorded && records == 0) return false;
  const std::string words = " " + state + " ";
  for (int i = 0; i < kStateWordCount; ++i) {
    if ((o.states & (1u << i)) &&
        words.find(" " + std::string(StateWordName(i)) + " ") == std::string::npos)
      return false;
  }
  if (w == nullptr)
    return !(o.hidden || o.visible || o.apps || o.foreground || o.by_title || o.by_class ||
             o.by_process || o.by_pid);
  if (o.hidden && w->visible) return false;
  if (o.foreground && (desktop.foreground == 0 || handle != desktop.foreground)) return false;
  if (o.visible && !w->visible) return false;
  if (o.apps && !app) return false;
  if (o.by_pid && pid != o.pid) return false;
  if (o.by_class && folded(w->class_name) != folded(o.class_name)) return false;
  // A name without an extension is also the name with ".exe".
  if (o.by_process && folded(image) != folded(o.process) &&
      (o.process.find('.') != std::string::npos || folded(image) != folded(o.process + ".exe")))
    return false;
  if (o.by_title && folded(w->title).find(folded(o.title)) == std::string::npos) return false;
  return true;
}

// `stale`: the file was written before the system's start. Its records are then listed as
// stale, each handle once, on rows of their own after the windows, which get none of them.
std::vector<Expected> ExpectedRows(const FakeDesktop& desktop,
                                   const std::vector<WindowHandle>& made, const HandleList& lines,
                                   bool stale, const ListOptions& options) {
  // The records by handle, in the order of each handle's first record.
  std::vector<WindowHandle> recorded;
  std::vector<unsigned> kinds;
  for (const std::string& line : lines) {
    WindowHandle handle = 0;
    unsigned kind = 0;
    if (!ReadRecordLine(line, &handle, &kind)) continue;
    Check(handle != 0);
    std::string_view text = Trimmed(line);
    Check(ParseHandleNumber(text, 0) == handle ||
          ParseHandleNumber(text.substr(text.find('=') + 1), 0) == handle);
    std::size_t at = 0;
    while (at < recorded.size() && recorded[at] != handle) ++at;
    if (at == recorded.size()) {
      recorded.push_back(handle);
      kinds.push_back(0);
    }
    kinds[at] |= kind;
  }
  std::vector<WindowHandle> handles = desktop.order;
  const std::size_t windows = handles.size();
  for (WindowHandle handle : recorded) {
    bool top_level = false;
    for (WindowHandle w : desktop.order) top_level |= w == handle;
    if (!top_level || stale) handles.push_back(handle);
  }

  std::vector<Expected> rows;
  for (std::size_t at = 0; at < handles.size(); ++at) {
    const WindowHandle handle = handles[at];
    const bool stale_row = stale && at >= windows;
    unsigned records = 0;
    if (!stale || stale_row) {
      for (std::size_t i = 0; i < recorded.size(); ++i)
        if (recorded[i] == handle) records = kinds[i];
    }
    auto found = desktop.windows.find(handle);
    const FakeDesktop::Window* w =
        found == desktop.windows.end() || stale_row ? nullptr : &found->second;
    const std::uint32_t pid = w == nullptr ? 0 : ExpectedPid(desktop, made, handle, *w);
    std::string image;
    if (pid != 0) {
      for (const ProcessImage& p : desktop.processes) {
        if (p.pid != pid) continue;
        image = p.image;
        break;
      }
    }
    const bool app = w != nullptr && ExpectedApp(desktop, handle, *w);
    const std::string state = w != nullptr ? ExpectedState(desktop, handle, *w)
                              : stale_row  ? "stale"
                                           : "gone";
    if (!Passes(desktop, handle, w, app, pid, records, image, state, options)) continue;
    std::string record_text = (records & kHideRecord) ? "Hide" : "";
    if (records & kTopRecord) record_text += record_text.empty() ? "Top" : " Top";
    Expected row{handle,
                 {std::to_string(handle), Hex(handle), state, record_text, "", "", "", ""},
                 w != nullptr};
    if (options.pos) row.cells.insert(row.cells.end(), 5, "");
    row.cells.push_back("");  // Made: none of these records has facts
    if (w != nullptr && options.pos) {
      const Rect& p = w->minimised ? w->normal : w->rect;
      row.cells[8] = std::to_string(p.left);
      row.cells[9] = std::to_string(p.top);
      row.cells[10] = std::to_string(p.right - p.left);
      row.cells[11] = std::to_string(p.bottom - p.top);
      const bool on_monitor = p.right > 0 && p.left < 1024 && p.bottom > 0 && p.top < 768 &&
                              p.right > p.left && p.bottom > p.top;
      if (on_monitor) row.cells[12] = "1";
    }
    if (w != nullptr) {
      if (pid != 0) row.cells[4] = std::to_string(pid);
      row.cells[5] = image;
      row.cells[6] = w->class_name;
      row.cells[7] = w->title;
    }
    rows.push_back(row);
  }
  return rows;
}

// `shown` maps a cell's text to what the stream receives of it.
template <typename Shown>
void CheckListing(const std::string& out, const std::vector<Expected>& rows,
                  const ListOptions& options, Shown shown) {
  // One row per handle among the windows, and one among the gone or stale records.
  std::set<std::pair<WindowHandle, bool>> seen;
  for (const Expected& row : rows) Check(seen.insert({row.handle, row.handed}).second);
  CsvRow header = {"Handle", "Hex", "State", "Record", "Pid", "Process", "Class", "Title"};
  if (options.pos) header.insert(header.end(), {"Left", "Top", "Width", "Height", "Monitor"});
  header.push_back("Made");
  switch (options.form) {
    case OutputForm::kCsv: {
      std::vector<CsvRow> read;
      Check(ReadCsv(out, &read));
      std::size_t first = options.header ? 1 : 0;
      Check(read.size() == rows.size() + first);
      if (options.header) Check(read[0] == header);
      for (std::size_t i = 0; i < rows.size(); ++i) {
        CsvRow cells = rows[i].cells;
        for (std::string& cell : cells) cell = shown(cell);
        Check(read[first + i] == cells);
      }
      return;
    }
    case OutputForm::kHandles: {
      std::vector<std::string> lines = Lines(out);
      std::vector<std::string> handed;
      for (const Expected& row : rows)
        if (row.handed) handed.push_back(std::to_string(row.handle));
      Check(lines == handed);
      return;
    }
    case OutputForm::kTable: {
      Check(!HoldsControl(out));
      std::vector<std::string> lines = Lines(out);
      std::size_t first = options.header ? 1 : 0;
      Check(lines.size() == rows.size() + first);
      if (options.header) Check(lines[0].rfind("Handle  ", 0) == 0);
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string handle = std::to_string(rows[i].handle);
        Check(lines[first + i].rfind(handle + " ", 0) == 0);
        Check(lines[first + i].find('\t') == std::string::npos);
      }
      return;
    }
  }
}

void CheckRun(FuzzedDataProvider& input) {
  const std::string command_line = "TolvaneList.exe " + Units(input.ConsumeRandomLengthString(160));
  const std::string content = input.ConsumeRandomLengthString(400);
  const std::uint8_t keep = input.ConsumeIntegral<std::uint8_t>();

  FakeFileSystem files;
  FakePlace place;
  if (keep & 1) files.AddFile(kBesideModule, content);
  if (keep & 2) files.AddFile(kOtherList, content);
  if (keep & 4) files.AddDirectory("C:\\Work\\folder");
  // Written before the system's start: a list of an earlier session, whose records are stale.
  const bool stale = keep & 8;
  for (auto& node : files.nodes) {
    if (stale) node.second.last_write = place.system_start - 1;
  }
  FakeDesktop desktop;
  const std::vector<WindowHandle> made = BuildDesktop(input, desktop);
  const auto nodes_before = files.nodes.size();

  FakeProcess process;
  process.command_line = command_line;
  // A pipe or a file takes the console's code page, here UTF-8, which shows every character
  // that is one; a console takes the UTF-16 units themselves.
  process.output_code_page = 65001;
  const bool console = keep & 16;
  if (console) process.out.kind = HandleKind::Console;
  process.module_file_name = kModule;
  process.module_name = "TolvaneList.exe";
  process.module_base = 1;
  process.module_end = UINTPTR_MAX;

  std::uint32_t code = 0xFFFFFFFF;
  {
    StdOutput out(process);
    StdOutput err(process, StdStream::Error);
    FakeTextCompare text;
    ListerPlatform platform{process, out, err, desktop, files, text, place};
    std::new_handler previous = std::get_new_handler();
    try {
      RunLister(platform);
    } catch (const ExitCalled& exit) {
      code = exit.code;
    }
    std::set_new_handler(previous);
  }
  Check(process.exits.size() == 1);

  // The lister changes no file, and leaves no guard or file open.
  Check(files.guards_held == 0);
  Check(files.open_files == 0);
  Check(files.nodes.size() == nodes_before);
  for (const std::string& path : {kBesideModule, kOtherList})
    if (files.Exists(path)) Check(files.Bytes(path) == content);

  const ParsedSwitches parsed = ParseSwitches(SplitWideCommandLine(Utf16FromUtf8(command_line)));
  auto shown = [console](const std::string& text) {
    return console ? ConsoleShown(text) : StrictUtf8(text);
  };
  const std::string out = console ? Utf8FromUtf16(process.out.console) : process.out.bytes;
  const std::string& err = process.err.bytes;
  if (console) Check(process.out.bytes.empty() && !HoldsControl(out));
  if (parsed.outcome == ParsedSwitches::kHelp) {
    Check(code == 0 && out == ListUsageText() && err.empty());
    return;
  }
  if (parsed.outcome == ParsedSwitches::kUsageError) {
    Check(!parsed.problem.empty() && parsed.problem.find_first_of("\r\n") == std::string::npos);
    Check(code == kUsageErrorExitCode && out.empty() &&
          err == StrictUtf8(parsed.problem + "\r\n" + ListUsageText()));
    return;
  }
  const ListOptions& options = parsed.options;
  const std::string path = options.from_file ? options.file : kBesideModule;
  auto node = files.nodes.find(path);
  const bool exists = node != files.nodes.end() && !node->second.directory;
  if (options.from_file && !exists) {
    Check(code == 1 && out.empty() && err.find("EFOpenError") != std::string::npos);
    return;
  }
  // A list that is none (a zero byte, no text after a byte-order mark) is refused.
  std::string decoded;
  if (exists && !ListBytesOf(files, content, &decoded).empty()) {
    Check(code == 1 && out.empty() && err.find("EFOpenError") != std::string::npos);
    return;
  }
  Check(code == 0 && err.empty());
  const HandleList lines = exists ? SplitLines(decoded) : HandleList();
  CheckListing(out, ExpectedRows(desktop, made, lines, stale, options), options, shown);
}

}  // namespace
}  // namespace tolvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  tolvane::CheckRun(input);
  return 0;
}
