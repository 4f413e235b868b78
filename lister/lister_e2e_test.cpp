// TolvaneList.exe end to end: the real lister under Wine on fixture windows of chosen classes,
// titles and states, with the exact bytes it writes, its exit codes, the failure reports, a
// batch file that feeds its handles to Tolvane.exe, and a real program's window.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/bench.h"

namespace tolvane::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::MatchesRegex;

constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kSharingViolation = 32;

std::string N(int32_t handle) { return std::to_string(handle); }

// The lines of output without their CR LF; fails when a line lacks it.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "output does not end with CR LF: " << text;
  return lines;
}

std::string Repeat(const std::string& text, size_t count) {
  std::string all;
  for (size_t i = 0; i < count; ++i) all += text;
  return all;
}

std::multiset<std::string> LineSet(const std::string& text) {
  std::vector<std::string> lines = Lines(text);
  return {lines.begin(), lines.end()};
}

// Windows of the window fixture's scene, one process, alive until the object is destroyed.
class SceneWindows {
 public:
  struct Window {
    // v visible (else hidden), t topmost, n minimised, x maximised; u: made through the W
    // calls, its class name and title in UTF-8; o owned by the window before, w a tool window,
    // a an app window, f far off every monitor, c a child of the window before, p a child of
    // `parent` (tests/wine/windows.c)
    const char* flags;
    std::string class_name;
    std::string title;
    int32_t parent = 0;
  };

  // `exe`: the fixture, or a copy of it under another name (the process's image name).
  explicit SceneWindows(const std::vector<Window>& windows, WinePrefix& prefix = WinePrefix::Main(),
                        const std::string& exe = FixtureExe("windows.exe"))
      : windows_(windows), process_(prefix.Start({exe, "--scene"})) {
    std::string input;
    for (const Window& w : windows) {
      const bool utf16 = std::string(w.flags).find('u') != std::string::npos;
      input += std::string(w.flags) + " " + (utf16 ? HexBytes(w.class_name) : w.class_name) + " " +
               (w.title.empty() ? "-" : HexBytes(w.title));
      if (w.parent != 0) input += " " + N(w.parent);
      input += "\n";
    }
    process_->Write(input + "\n");
    auto pid = process_->ReadLine();
    if (!pid || pid->rfind("pid ", 0) != 0) {
      ADD_FAILURE() << "scene fixture: " << pid.value_or("") << process_->Wait(10).err;
      return;
    }
    pid_ = std::stoul(pid->substr(4));
    for (size_t i = 0; i < windows.size(); ++i) {
      auto line = process_->ReadLine();
      if (!line) {
        ADD_FAILURE() << "scene fixture gave " << handles_.size()
                      << " handles: " << process_->Wait(10).err;
        return;
      }
      handles_.push_back(int32_t(std::stoll(*line)));
    }
  }
  ~SceneWindows() {
    process_->Write("answer\nquit\n");  // a silence first, if one lasts
    process_->CloseStdin();
    process_->Wait(90);
  }

  // The fixture's program stops reading its messages for `milliseconds`, as a frozen program
  // does; returns once the silence has begun.
  void FallSilent(int milliseconds) {
    process_->Write("silent " + std::to_string(milliseconds) + "\n");
    auto line = process_->ReadLine();
    if (!line || *line != "silent") ADD_FAILURE() << "scene fixture: " << line.value_or("(none)");
  }
  // Ends the silence now.
  void Answer() { process_->Write("answer\n"); }

  uint32_t pid() const { return pid_; }
  const std::vector<int32_t>& handles() const { return handles_; }
  const std::string& title(size_t i) const { return windows_.at(i).title; }
  int32_t operator[](size_t i) const { return handles_.at(i); }

 private:
  std::vector<Window> windows_;
  std::unique_ptr<WineProcess> process_;
  uint32_t pid_ = 0;
  std::vector<int32_t> handles_;
};

// A file's bytes and last-write time.
struct FileStamp {
  std::optional<std::string> bytes;
  timespec mtime{};
  bool operator==(const FileStamp& o) const {
    return bytes == o.bytes && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

FileStamp Stamp(const std::string& path) {
  FileStamp stamp;
  stamp.bytes = ReadFile(path);
  struct stat st;
  if (stat(path.c_str(), &st) == 0) stamp.mtime = st.st_mtim;
  return stamp;
}

// The failure report of TolvaneList.exe for a file it could not read, and nothing else.
void ExpectOpenReport(const RunResult& r, const std::string& win_path, uint32_t code) {
  EXPECT_EQ(r.exit_code, 1) << win_path;
  EXPECT_EQ(r.out, "") << win_path;
  ExpectFileReport(r.err, "EFOpenError", "Cannot open file", win_path, code, "TolvaneList.exe");
}

// --- windows, records and filters --------------------------------------------------------------

TEST(ListerE2e, FixtureWindowsWithTheirStatesRecordsAndFilters) {
  TestDir t;
  int32_t gone1, gone2;
  {
    FixtureWindows ended(2, 0);
    ASSERT_EQ(ended.handles().size(), 2u);
    gone1 = ended[0];
    gone2 = ended[1];
  }
  const std::string cafe = "Caf\xE9 \x80 na\xEFve \xC4rger";               // Windows-1252 bytes
  const std::string cafe_utf8 = "Caf\u00E9 \u20AC na\u00EFve \u00C4rger";  // the same in UTF-8
  const std::string long_title = "Long " + std::string(700, 'x') + " end";
  SceneWindows s({
      {"v", "TolvaneSceneA", "Plain visible"},             // 0
      {"-", "TolvaneSceneA", "Hidden one"},                // 1
      {"vt", "TolvaneSceneB", "Pinned, \"quoted\""},       // 2
      {"vn", "TolvaneSceneB", "Minimised"},                // 3
      {"vx", "TolvaneSceneA", "Maximised"},                // 4
      {"tn", "TolvaneSceneB", "Hidden pinned minimised"},  // 5
      {"v", "TolvaneSceneC", cafe},                        // 6
      {"v", "TolvaneSceneC", long_title},                  // 7
      {"-", "TolvaneSceneC", ""},                          // 8
  });
  ASSERT_EQ(s.handles().size(), 9u);
  const std::string pid = std::to_string(s.pid());

  // Mixed records: a lower-case prefix is no record, a bare handle is a hide record, a window
  // recorded twice shows its kind once, and records of gone windows come after the windows.
  t.WriteList("Top=" + N(s[2]) + "\r\nHide=" + N(s[1]) + "\r\nnotes\r\n" + N(gone1) +
              "\r\nhide=" + N(s[0]) + "\r\nHide=" + N(s[5]) + "\r\nTop=" + N(s[5]) +
              "\r\nTop=" + N(gone2) + "\r\nHide=" + N(s[1]) + "\r\n");
  WriteFile(t.Path("other.txt"), "Hide=" + N(s[4]) + "\r\n");
  // A list last written before the system started (2000-01-01) remembers no window of now.
  WriteFile(t.Path("stale.txt"), "Hide=" + N(s[4]) + "\r\nTop=" + N(s[0]) + "\r\n");
  const struct timespec old[2] = {{946684800, 0}, {946684800, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, t.Path("stale.txt").c_str(), old, 0), 0);
  const FileStamp list_before = Stamp(t.list_path());
  const std::vector<WindowState> states_before = QueryWindows(s.handles());
  ASSERT_TRUE(states_before[4].maximised && states_before[3].minimised);
  ASSERT_TRUE(states_before[5].minimised && states_before[5].topmost && !states_before[5].visible);

  auto row = [&](size_t i, const std::string& state, const std::string& record,
                 const std::string& cls, const std::string& title_field) {
    return N(s[i]) + "," + HexOf(s[i]) + "," + state + "," + record + "," + pid + ",windows.exe," +
           cls + "," + title_field + ",";  // Made: empty for a window of this desktop
  };
  const std::vector<std::string> rows = {
      row(0, "visible", "", "TolvaneSceneA", "Plain visible"),
      row(1, "hidden", "Hide", "TolvaneSceneA", "Hidden one"),
      row(2, "visible topmost", "Top", "TolvaneSceneB", "\"Pinned, \"\"quoted\"\"\""),
      row(3, "visible minimised", "", "TolvaneSceneB", "Minimised"),
      // Maximised, it was activated too: the window a person would be working in.
      row(4, "visible maximised foreground", "", "TolvaneSceneA", "Maximised"),
      row(5, "hidden topmost minimised", "Hide Top", "TolvaneSceneB", "Hidden pinned minimised"),
      row(6, "visible", "", "TolvaneSceneC", cafe_utf8),
      row(7, "visible", "", "TolvaneSceneC", long_title),
      row(8, "hidden", "", "TolvaneSceneC", ""),
  };
  const std::string gone_rows = N(gone1) + "," + HexOf(gone1) + ",gone,Hide,,,,,\r\n" + N(gone2) +
                                "," + HexOf(gone2) + ",gone,Top,,,,,\r\n";
  auto handles = [&](std::vector<size_t> indexes) {
    std::multiset<std::string> set;
    for (size_t i : indexes) set.insert(N(s[i]));
    return set;
  };

  const std::vector<std::string> args = {
      "/csv /utf8 /pid " + pid,                                  // 0
      "/CSV /nh /recorded",                                      // 1
      "/handles /hidden /pid " + pid + " /class tolvanesceneb",  // 2
      "/handles /visible /pid " + pid,                           // 3
      "/handles /title \"CAF\xC9 \x80\"",                        // 4
      "/handles /process WINDOWS.EXE /class TolvaneSceneA",      // 5
      "/pid " + pid + " /title \"pinned MIN\"",                  // 6
      "/csv /nh /recorded /file other.txt",                      // 7
      "/handles /hidden /visible",                               // 8
      "/title \"X END\" /handles",                               // 9
      "/handles /recorded /file stale.txt",                      // 10
  };
  std::vector<std::string> lines;
  for (const std::string& a : args) lines.push_back(t.QuotedListExe() + " " + a);
  const std::vector<RunResult> r = t.RunRawTogether(lines);
  ASSERT_EQ(r.size(), args.size());
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i].exit_code, 0) << args[i];
    EXPECT_EQ(r[i].err, "") << args[i];
  }

  // Every window of the fixture once, with its helper windows (class IME) beside them, and the
  // topmost ones first.
  std::vector<std::string> all = Lines(r[0].out);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all[0], "Handle,Hex,State,Record,Pid,Process,Class,Title,Made");
  std::vector<size_t> at;
  for (const std::string& expected : rows) {
    EXPECT_EQ(std::count(all.begin(), all.end(), expected), 1) << expected;
    at.push_back(size_t(std::find(all.begin(), all.end(), expected) - all.begin()));
  }
  for (size_t i = 1; i < all.size(); ++i) {
    if (std::find(rows.begin(), rows.end(), all[i]) == rows.end()) {
      EXPECT_THAT(all[i],
                  MatchesRegex("-?[0-9]+,0x[0-9A-F]{8},hidden,," + pid + ",windows\\.exe,IME,.*"));
    }
  }
  EXPECT_EQ(all.size(), 1 + rows.size() + 1) << r[0].out;  // one IME window
  for (size_t topmost : {2, 5})
    for (size_t other : {0, 1, 3, 4, 6, 7, 8}) EXPECT_LT(at[topmost], at[other]);

  // The recorded windows in Z-order, then the gone records in the order of the file.
  ASSERT_GE(r[1].out.size(), gone_rows.size());
  EXPECT_EQ(r[1].out.substr(r[1].out.size() - gone_rows.size()), gone_rows);
  EXPECT_EQ(LineSet(r[1].out.substr(0, r[1].out.size() - gone_rows.size())),
            (std::multiset<std::string>{rows[1], rows[2], rows[5]}));

  EXPECT_EQ(r[2].out, N(s[5]) + "\r\n");
  EXPECT_EQ(LineSet(r[3].out), handles({0, 2, 3, 4, 6, 7}));
  EXPECT_EQ(r[4].out, N(s[6]) + "\r\n");  // letter case beyond ASCII by the locale
  EXPECT_EQ(LineSet(r[5].out), handles({0, 1, 4}));
  // The table: each column as wide as its widest cell, two blanks apart.
  auto pad = [](const std::string& text, size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
  };
  const std::string h5 = N(s[5]);
  const size_t handle_width = std::max<size_t>(6, h5.size()),
               pid_width = std::max<size_t>(3, pid.size());
  EXPECT_EQ(r[6].out,
            pad("Handle", handle_width) + "  Hex         State                     Record    " +
                pad("Pid", pid_width) + "  Process      Class          " + pad("Title", 23) +
                "  Made\r\n" + pad(h5, handle_width) + "  " + HexOf(s[5]) +
                "  hidden topmost minimised  Hide Top  " + pad(pid, pid_width) +
                "  windows.exe  TolvaneSceneB  Hidden pinned minimised\r\n");
  EXPECT_EQ(r[7].out,
            row(4, "visible maximised foreground", "Hide", "TolvaneSceneA", "Maximised") + "\r\n");
  EXPECT_EQ(r[8].out, "");
  EXPECT_EQ(r[9].out, N(s[7]) + "\r\n");  // the end of a title of 700 bytes and more
  EXPECT_EQ(r[10].out, "");

  // Nothing changed: the file (bytes and time) and every window.
  EXPECT_EQ(Stamp(t.list_path()), list_before);
  EXPECT_EQ(QueryWindows(s.handles()), states_before);
}

// --- text beyond the ANSI code page -----------------------------------------------------------

// Windows made through the W calls, with titles and class names that Windows-1252 lacks: each
// filter selects exactly its windows, matching the UTF-16 text (never a "?" of a conversion);
// a pipe gets the console's code page (the OEM code page here, where the lister has no
// console), /utf8 the exact UTF-8, and the table aligns its columns by a console's cells.
TEST(ListerE2e, TitlesAndClassesBeyondTheAnsiCodePage) {
  TestDir t;
  const std::string klass = "\u041A\u043B\u0430\u0441\u0441\u65E5\u672C";  // Класс日本
  SceneWindows s({
      {"vu", "TolvaneUnicode", "\u65E5\u672C\u8A9E.txt - Notepad"},  // 0
      {"vu", "TolvaneUnicode", "Chat \U0001F642 - App"},             // 1
      {"vu", "TolvaneUnicode", "Microsoft\u200B Edge"},              // 2
      {"vu", "TolvaneUnicode", "caf\u00E9.txt - Notepad"},           // 3
      {"vu", "TolvaneUnicode",
       "\u0420\u0443\u0441\u0441\u043A\u0438\u0439 - \u0411\u043B\u043E\u043A"},  // 4
      {"vu", klass, "What? - Notepad"},                                           // 5
      {"vu", "TolvaneUnicode", "Plain"},                                          // 6
      {"vu", "TolvaneUnicode", "Re\u0301sume\u0301.txt - Notepad"},               // 7
  });
  ASSERT_EQ(s.handles().size(), 8u);
  const std::string pid = std::to_string(s.pid());
  const std::string own = " /pid " + pid;
  const std::vector<std::string> args = {
      "/handles" + own + " /title \u65E5\u672C",                                // 0
      "/handles" + own + " /title CAF\u00C9",                                   // 1
      "/handles" + own + " /title ?",                                           // 2
      "/handles" + own + " /title Edge",                                        // 3
      "/handles" + own + " /title \U0001F642",                                  // 4
      "/handles" + own + " /title \u0420\u0423\u0421\u0421\u041A\u0418\u0419",  // 5: РУССКИЙ
      "/handles" + own + " /class \u043A\u043B\u0430\u0441\u0441\u65E5\u672C",  // 6: класс日本
      "/handles" + own + " /class tolvaneunicode",                              // 7
      "/handles /visible /process WINDOWS.EXE" + own,                           // 8
      "/handles" + own + " /title ??",                                          // 9
      "/csv /nh" + own + " /class TolvaneUnicode",                              // 10
      "/csv /nh /utf8" + own + " /class TolvaneUnicode",                        // 11
      "/utf8" + own + " /class " + klass,                                       // 12
      "/handles" + own + " /title R\u00C9SUM\u00C9",                            // 13
      "/handles" + own + " /title CAFE\u0301",                                  // 14
  };
  std::vector<std::string> lines;
  for (const std::string& a : args) lines.push_back(t.QuotedListExe() + " " + a);
  const std::vector<RunResult> r = t.RunRawTogether(lines, true);
  ASSERT_EQ(r.size(), args.size());
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i].exit_code, 0) << args[i];
    EXPECT_EQ(r[i].err, "") << args[i];
  }
  auto handles = [&](std::vector<size_t> indexes) {
    std::multiset<std::string> set;
    for (size_t i : indexes) set.insert(N(s[i]));
    return set;
  };
  const std::vector<std::multiset<std::string>> selected = {handles({0}),
                                                            handles({3}),
                                                            handles({5}),
                                                            handles({2}),
                                                            handles({1}),
                                                            handles({4}),
                                                            handles({5}),
                                                            handles({0, 1, 2, 3, 4, 6, 7}),
                                                            handles({0, 1, 2, 3, 4, 5, 6, 7}),
                                                            handles({})};
  for (size_t i = 0; i < selected.size(); ++i) EXPECT_EQ(LineSet(r[i].out), selected[i]) << args[i];
  // A letter and its combining accent match the accented letter, either way round.
  EXPECT_EQ(LineSet(r[13].out), handles({7})) << args[13];
  EXPECT_EQ(LineSet(r[14].out), handles({3})) << args[14];

  std::multiset<std::string> utf8_rows, oem_rows;
  for (size_t i : {0, 1, 2, 3, 4, 6, 7}) {
    const std::string row = N(s[i]) + "," + HexOf(s[i]) + ",visible,," + pid +
                            ",windows.exe,TolvaneUnicode," + s.title(i) + ",";
    utf8_rows.insert(row);
    oem_rows.insert(ToCodePage(row, kOem));
  }
  EXPECT_EQ(LineSet(r[11].out), utf8_rows);
  EXPECT_EQ(LineSet(r[10].out), oem_rows);
  EXPECT_NE(oem_rows, utf8_rows);

  // Class is nine cells wide (its five Cyrillic letters and two CJK characters of two cells
  // each), not sixteen (its bytes) nor seven (its characters).
  auto pad = [](const std::string& text, size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
  };
  const std::string h5 = N(s[5]);
  const size_t handle_width = std::max<size_t>(6, h5.size()),
               pid_width = std::max<size_t>(3, pid.size());
  EXPECT_EQ(r[12].out, pad("Handle", handle_width) + "  Hex         State    Record  " +
                           pad("Pid", pid_width) + "  Process      Class      " + pad("Title", 15) +
                           "  Made\r\n" + pad(h5, handle_width) + "  " + HexOf(s[5]) +
                           "  visible          " + pad(pid, pid_width) + "  windows.exe  " + klass +
                           "  What? - Notepad\r\n");
}

// On a console of its own the lister shows every character as the system has it, whatever the
// console's code page: characters that neither the ANSI nor the OEM code page holds included.
TEST(ListerE2e, ConsoleShowsEveryCharacter) {
  TestDir t;
  const std::string title = "\u20AC caf\u00E9 \u0416 \u65E5\u672C \u0141\u00F3d\u017A";
  SceneWindows s({{"vu", "TolvaneUnicode", title}});
  ASSERT_EQ(s.handles().size(), 1u);
  int exit_code = -1;
  std::optional<std::string> screen = ConsoleScreen(
      t.QuotedListExe() + " /csv /nh /pid " + std::to_string(s.pid()) + " /class TolvaneUnicode",
      &exit_code);
  ASSERT_TRUE(screen.has_value()) << "this Wine gives the program no console";
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(*screen, N(s[0]) + "," + HexOf(s[0]) + ",visible,," + std::to_string(s.pid()) +
                         ",windows.exe,TolvaneUnicode," + title + ",\n");

  // NUL is a character device too, but no console: it takes the text as bytes.
  LaunchOptions to_nul;
  to_nul.out = StdHandle::File(t.Path("NUL"));
  to_nul.utf8 = true;
  RunResult nul = t.RunList("/csv /class TolvaneUnicode /pid " + std::to_string(s.pid()), to_nul);
  EXPECT_EQ(nul.exit_code, 0) << nul.err;
  EXPECT_EQ(nul.err, "");
  EXPECT_FALSE(fs::exists(t.Path("NUL"))) << "no device: a file named NUL was made";
}

// A title that forges a row: backspaces back over the window's own handle, another handle's
// row, BEL, escape sequences (a colour, the console's title), DEL and a C1 control. On a
// console, in the table and in CSV, the window's row begins with its own handle and shows each
// control as its stand-in; the table to a pipe shows them as "?" in the OEM code page, as the
// pictures in UTF-8; CSV to a pipe gives the title's exact bytes.
TEST(ListerE2e, TitleThatForgesARowShowsAsText) {
  TestDir t;
  const std::string forged = "innocent" + std::string(100, '\b') +
                             "99999  0x0001869F  visible\a\x1B[31mred\x1B]0;owned\a\x7F\u009B2J";
  const std::string pictures = "innocent" + Repeat("\u2408", 100) +
                               "99999  0x0001869F  visible\u2407\u241B[31mred\u241B]0;owned"
                               "\u2407\u2421\uFFFD2J";
  const std::string marks =
      "innocent" + std::string(100, '?') + "99999  0x0001869F  visible??[31mred?]0;owned???2J";
  SceneWindows s({{"vu", "TolvaneForged", forged}});
  ASSERT_EQ(s.handles().size(), 1u);
  const std::string pid = std::to_string(s.pid());
  const std::string own = " /nh /pid " + pid + " /class TolvaneForged";
  const std::string row =
      N(s[0]) + "  " + HexOf(s[0]) + "  visible    " + pid + "  windows.exe  TolvaneForged  ";
  const std::string csv =
      N(s[0]) + "," + HexOf(s[0]) + ",visible,," + pid + ",windows.exe,TolvaneForged,";

  for (const std::string& form : {std::string(), std::string(" /csv")}) {
    SCOPED_TRACE(form.empty() ? "table" : form);
    int exit_code = -1;
    std::optional<std::string> screen = ConsoleScreen(t.QuotedListExe() + own + form, &exit_code);
    ASSERT_TRUE(screen.has_value()) << "this Wine gives the program no console";
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(*screen, (form.empty() ? row : csv) + pictures + (form.empty() ? "\n" : ",\n"));
  }

  const std::vector<RunResult> r =
      t.RunRawTogether({t.QuotedListExe() + own, t.QuotedListExe() + own + " /utf8",
                        t.QuotedListExe() + own + " /csv /utf8"});
  ASSERT_EQ(r.size(), 3u);
  for (const RunResult& each : r) {
    EXPECT_EQ(each.exit_code, 0);
    EXPECT_EQ(each.err, "");
  }
  EXPECT_EQ(r[0].out, row + marks + "\r\n");
  EXPECT_EQ(r[1].out, row + pictures + "\r\n");
  EXPECT_EQ(r[2].out, csv + forged + ",\r\n");
}

// --- a desktop as a person sees it ------------------------------------------------------------

// A program's own windows among its helpers, windows off every monitor, a program that stopped
// answering, and a store app whose frame and whose window inside it belong to two processes:
// each /apps, /pid and /process selects exactly its windows, and each State holds exactly its
// words. Then the README's way back for a window lost off-screen: maximised, it is on a monitor.
TEST(ListerE2e, ProgramWindowsStoreAppsAndWindowsLostOrFrozen) {
  TestDir t;
  const std::string app_exe = t.Path("CalculatorApp.exe");
  fs::copy_file(FixtureExe("windows.exe"), app_exe);
  SceneWindows a({
      {"v", "TolvaneApp", "Main window"},                 // 0
      {"vo", "TolvaneApp", "Owned dialog"},               // 1: owned by 0
      {"vw", "TolvaneApp", "Tool palette"},               // 2
      {"voa", "TolvaneApp", "Owned app window"},          // 3: owned by 2
      {"v", "TolvaneApp", ""},                            // 4
      {"vf", "TolvaneApp", "Far away"},                   // 5
      {"vfn", "TolvaneApp", "Far away and minimised"},    // 6
      {"-", "TolvaneApp", "Hidden main"},                 // 7
      {"-o", "TolvaneApp", "Hidden owned"},               // 8: owned by 7
      {"v", "ApplicationFrameWindow", "Calculator"},      // 9: the app inside is b[0]
      {"v", "ApplicationFrameWindow", "Suspended"},       // 10: nothing inside
      {"v", "ApplicationFrameWindow", "Own app inside"},  // 11
      {"vc", "Windows.UI.Core.CoreWindow", "Inside"},     // 12: a child of 11, of its process
  });
  ASSERT_EQ(a.handles().size(), 13u);
  SceneWindows b({{"vp", "Windows.UI.Core.CoreWindow", "Calculator", a[9]},  // 0
                  {"v", "TolvaneFrozen", "Frozen"}},                         // 1
                 WinePrefix::Main(), app_exe);
  ASSERT_EQ(b.handles().size(), 2u);
  // IsHungAppWindow tells a program that has not read its messages for five seconds: the
  // listings start after six, and the silence lasts until the fixture ends.
  b.FallSilent(kSilentUntilAnswered);
  std::this_thread::sleep_for(std::chrono::seconds(6));

  const std::string pa = std::to_string(a.pid()), pb = std::to_string(b.pid());
  const std::vector<std::string> args = {
      "/csv /nh /utf8 /pid " + pa,                                    // 0
      "/csv /nh /utf8 /pid " + pb,                                    // 1
      "/handles /apps /pid " + pa,                                    // 2
      "/handles /hidden /apps /pid " + pa,                            // 3
      "/handles /visible /apps /pid " + pa,                           // 4
      "/handles /apps /process calculatorapp.exe",                    // 5
      "/handles /pid " + pb + " /class ApplicationFrameWindow",       // 6
      "/handles /process windows.exe /class applicationframewindow",  // 7
  };
  std::vector<std::string> lines;
  for (const std::string& arg : args) lines.push_back(t.QuotedListExe() + " " + arg);
  const std::vector<RunResult> r = t.RunRawTogether(lines);
  ASSERT_EQ(r.size(), args.size());
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i].exit_code, 0) << args[i];
    EXPECT_EQ(r[i].err, "") << args[i];
  }

  auto row = [](const SceneWindows& s, size_t i, const std::string& state, const std::string& pid,
                const std::string& image, const std::string& cls, const std::string& title) {
    return N(s[i]) + "," + HexOf(s[i]) + "," + state + ",," + pid + "," + image + "," + cls + "," +
           title + ",";
  };
  auto in_a = [&](size_t i, const std::string& state, const std::string& cls) {
    return row(a, i, state, pa, "windows.exe", cls, a.title(i));
  };
  // Every top-level window of a, but the frame that shows its app's process, and a's helper of
  // class IME, which answers as the rest of its program does.
  std::multiset<std::string> rows_a = {
      in_a(0, "visible", "TolvaneApp"),
      in_a(1, "visible", "TolvaneApp"),
      in_a(2, "visible", "TolvaneApp"),
      in_a(3, "visible", "TolvaneApp"),
      in_a(4, "visible", "TolvaneApp"),
      in_a(5, "visible offscreen", "TolvaneApp"),
      in_a(6, "visible minimised", "TolvaneApp"),
      in_a(7, "hidden", "TolvaneApp"),
      in_a(8, "hidden", "TolvaneApp"),
      in_a(10, "visible", "ApplicationFrameWindow"),
      in_a(11, "visible", "ApplicationFrameWindow"),
  };
  std::multiset<std::string> listed_a = LineSet(r[0].out), helpers;
  for (const std::string& line : listed_a)
    if (!rows_a.count(line)) helpers.insert(line);
  EXPECT_EQ(listed_a.size(), rows_a.size() + 1) << r[0].out;
  ASSERT_EQ(helpers.size(), 1u) << r[0].out;
  EXPECT_THAT(*helpers.begin(), MatchesRegex("-?[0-9]+,0x[0-9A-F]{8},hidden,," + pa +
                                             ",windows\\.exe,IME,Default IME,"));
  // The frame of b's app, in b's process; b's windows hung, its helper too.
  std::multiset<std::string> listed_b = LineSet(r[1].out);
  const std::string frame =
      row(a, 9, "visible", pb, "CalculatorApp.exe", "ApplicationFrameWindow", "Calculator");
  const std::string frozen =
      row(b, 1, "visible hung", pb, "CalculatorApp.exe", "TolvaneFrozen", "Frozen");
  EXPECT_EQ(listed_b.count(frame), 1u) << r[1].out;
  EXPECT_EQ(listed_b.count(frozen), 1u) << r[1].out;
  ASSERT_EQ(listed_b.size(), 3u) << r[1].out;
  listed_b.erase(frame);
  listed_b.erase(frozen);
  EXPECT_THAT(*listed_b.begin(), MatchesRegex("-?[0-9]+,0x[0-9A-F]{8},hidden hung,," + pb +
                                              ",CalculatorApp\\.exe,IME,Default IME,"));

  auto handles = [](const SceneWindows& s, std::vector<size_t> indexes) {
    std::multiset<std::string> set;
    for (size_t i : indexes) set.insert(N(s[i]));
    return set;
  };
  EXPECT_EQ(LineSet(r[2].out), handles(a, {0, 3, 5, 6, 7, 10, 11}));
  EXPECT_EQ(LineSet(r[3].out), handles(a, {7}));
  EXPECT_EQ(LineSet(r[4].out), handles(a, {0, 3, 5, 6, 10, 11}));
  EXPECT_EQ(LineSet(r[5].out), (std::multiset<std::string>{N(a[9]), N(b[1])}));
  EXPECT_EQ(LineSet(r[6].out), handles(a, {9}));
  EXPECT_EQ(LineSet(r[7].out), handles(a, {10, 11}));
  // The maximise below activates its window, and under Wine it then waited for the frozen
  // program (its run waited until the silence ended): the rest needs no frozen program.
  b.Answer();

  // Lost off-screen: maximised, the window fills the nearest monitor, and is off-screen no more;
  // maximising activates it.
  ASSERT_EQ(t.Run("max " + N(a[5])).exit_code, 0);
  RunResult far = t.RunList("/csv /nh /utf8 /title \"far away\" /pid " + pa);
  EXPECT_EQ(far.exit_code, 0) << far.err;
  EXPECT_EQ(LineSet(far.out),
            (std::multiset<std::string>{in_a(5, "visible maximised foreground", "TolvaneApp"),
                                        in_a(6, "visible minimised", "TolvaneApp")}));
}

// --- rows by the words of their State ----------------------------------------------------------

// /state over a fixture of windows in each state and a list with a gone window's record: each
// word selects exactly the rows that show it, several words select the rows that show all of
// them, and /handles gives the handles of windows alone. Under Wine every process runs with the
// same full token, so no window of the desktop is elevated. A word that no State has, and a
// word of rows that /handles never gives beside /handles, are wrong switches.
TEST(ListerE2e, StateSelectsTheRowsThatShowEachWord) {
  TestDir t;
  SceneWindows s({{"v", "TolvaneState", "Plain"},                     // 0
                  {"-", "TolvaneState", "Hidden"},                    // 1
                  {"vt", "TolvaneState", "Pinned"},                   // 2
                  {"vn", "TolvaneState", "Minimised"},                // 3
                  {"vx", "TolvaneState", "Maximised"},                // 4
                  {"vf", "TolvaneState", "Far"},                      // 5
                  {"tn", "TolvaneState", "Hidden pinned minimised"},  // 6
                  {"vg", "TolvaneState", "Working"}});                // 7: the foreground window
  ASSERT_EQ(s.handles().size(), 8u);
  const int32_t gone = 0x70000002;
  t.WriteList("Hide=" + N(s[1]) + "\r\nTop=" + N(s[2]) + "\r\nHide=" + N(gone) + "\r\n");
  const std::string own = " /handles /class TolvaneState /pid " + std::to_string(s.pid());
  struct Case {
    std::string args;
    std::vector<size_t> windows;  // of s, in the fixture's Z-order as listed
  };
  const std::vector<Case> cases = {
      {"/state visible" + own, {0, 2, 3, 4, 5, 7}},
      {"/state hidden" + own, {1, 6}},
      {"/state topmost" + own, {2, 6}},
      {"/state minimised" + own, {3, 6}},
      {"/state maximised" + own, {4}},
      {"/state offscreen" + own, {5}},
      {"/STATE Foreground" + own, {7}},
      {"/state elevated" + own, {}},
      {"/state visible /state topmost" + own, {2}},
      {"/state hidden /state topmost /state minimised" + own, {6}},
      {"/state hidden /recorded" + own, {1}},
      {"/handles /recorded", {1, 2}},  // the gone window's record left out
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) lines.push_back(t.QuotedListExe() + " " + c.args);
  const std::vector<std::string> more = {"/csv /nh /state gone", "/csv /nh /state elevated",
                                         "/state bogus /csv", "/handles /state gone", "/?"};
  for (const std::string& args : more) lines.push_back(t.QuotedListExe() + " " + args);
  const std::vector<RunResult> r = t.RunRawTogether(lines);
  ASSERT_EQ(r.size(), cases.size() + more.size());
  auto handles = [&s](const std::vector<size_t>& windows) {
    std::multiset<std::string> set;
    for (size_t i : windows) set.insert(N(s[i]));
    return set;
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(r[i].exit_code, 0) << cases[i].args << ": " << r[i].err;
    EXPECT_EQ(r[i].err, "") << cases[i].args;
    EXPECT_EQ(LineSet(r[i].out), handles(cases[i].windows)) << cases[i].args;
  }
  const RunResult* rest = &r[cases.size()];
  EXPECT_EQ(rest[0].exit_code, 0) << rest[0].err;
  EXPECT_EQ(rest[0].out, N(gone) + "," + HexOf(gone) + ",gone,Hide,,,,,\r\n");
  EXPECT_EQ(rest[1].exit_code, 0) << rest[1].err;
  EXPECT_EQ(rest[1].out, "") << "an elevated window under Wine";
  const std::string& usage = rest[4].out;
  ASSERT_EQ(usage.rfind("TolvaneList - ", 0), 0u) << usage;
  EXPECT_EQ(rest[2].exit_code, 2);
  EXPECT_EQ(rest[2].out, "");
  EXPECT_EQ(rest[2].err, "Unknown State word: bogus\r\n" + usage);
  EXPECT_EQ(rest[3].exit_code, 2);
  EXPECT_EQ(rest[3].out, "");
  EXPECT_EQ(rest[3].err, "Switches that cannot go together: /handles /state gone\r\n" + usage);
}

// --- the window a person is in, and where each window is ----------------------------------------

// Two programs, each with a window made the foreground one in turn, and a topmost window above
// them: /foreground lists the one made foreground last, alone, with "foreground" in its State, and
// combines with the other filters; the other window's State lacks the word. On a console, filters
// that match no window say so under the header.
TEST(ListerE2e, ForegroundWindowAloneAndInItsState) {
  TestDir t;
  SceneWindows first({{"vg", "TolvaneFore", "First"}});
  ASSERT_EQ(first.handles().size(), 1u);
  // A topmost window made after it, not activated, stands first in the Z-order.
  SceneWindows last({{"vg", "TolvaneFore", "Last"}, {"vt", "TolvaneFore", "Pinned above"}});
  ASSERT_EQ(last.handles().size(), 2u);
  const std::string p1 = std::to_string(first.pid()), p2 = std::to_string(last.pid());
  const std::vector<RunResult> r = t.RunRawTogether({
      t.QuotedListExe() + " /foreground /csv /nh",
      t.QuotedListExe() + " /csv /nh /class TolvaneFore",
      t.QuotedListExe() + " /foreground /handles /pid " + p1,
  });
  ASSERT_EQ(r.size(), 3u);
  for (const RunResult& each : r) {
    EXPECT_EQ(each.exit_code, 0) << each.err;
    EXPECT_EQ(each.err, "");
  }
  const std::string row_last = N(last[0]) + "," + HexOf(last[0]) + ",visible foreground,," + p2 +
                               ",windows.exe,TolvaneFore,Last,\r\n";
  EXPECT_EQ(r[0].out, row_last);
  EXPECT_EQ(LineSet(r[1].out), LineSet(N(first[0]) + "," + HexOf(first[0]) + ",visible,," + p1 +
                                       ",windows.exe,TolvaneFore,First,\r\n" + row_last +
                                       N(last[1]) + "," + HexOf(last[1]) + ",visible topmost,," +
                                       p2 + ",windows.exe,TolvaneFore,Pinned above,\r\n"));
  EXPECT_EQ(r[2].out, "");

  int exit_code = -1;
  std::optional<std::string> screen =
      ConsoleScreen(t.QuotedListExe() + " /foreground /pid " + p1, &exit_code);
  ASSERT_TRUE(screen.has_value()) << "this Wine gives the program no console";
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(*screen,
            "Handle  Hex  State  Record  Pid  Process  Class  Title  Made\nNo window matches.\n");
}

// /pos: a window at a known place and size shows exactly those numbers and monitor 1 (a Wine
// desktop has one), a window far off-screen an empty Monitor, a minimised window a place on
// monitor 1; the table holds the same columns. Wine 8 answers GetWindowPlacement about another
// process's window with its current rectangle, a minimised one's icon at the bottom of the
// screen, rather than its normal place (the window's own process gets the normal place), so
// here the minimised window's numbers are only read as a place; the host tests hold that the
// normal place is what a minimised window shows.
TEST(ListerE2e, PlaceAndMonitorOfEachWindow) {
  TestDir t;
  SceneWindows s({{"v", "TolvanePlace", "Known"},        // 0: at (60, 60), 360 by 220
                  {"vf", "TolvanePlace", "Far"},         // 1: at (5000, 5000)
                  {"v", "TolvanePlace", "Minimised"}});  // 2: at (108, 108), then minimised
  ASSERT_EQ(s.handles().size(), 3u);
  ASSERT_EQ(t.Run("min " + N(s[2])).exit_code, 0);
  ASSERT_TRUE(QueryWindow(s[2]).minimised);
  const std::string pid = std::to_string(s.pid());
  const std::string own = " /pos /nh /pid " + pid + " /class TolvanePlace";
  const std::vector<RunResult> r =
      t.RunRawTogether({t.QuotedListExe() + own + " /csv", t.QuotedListExe() + own});
  ASSERT_EQ(r.size(), 2u);
  for (const RunResult& each : r) {
    EXPECT_EQ(each.exit_code, 0) << each.err;
    EXPECT_EQ(each.err, "");
  }
  auto row = [&](size_t i, const std::string& state, const std::string& place) {
    return N(s[i]) + "," + HexOf(s[i]) + "," + state + ",," + pid + ",windows.exe,TolvanePlace," +
           s.title(i) + "," + place + ",";
  };
  std::multiset<std::string> csv = LineSet(r[0].out);
  ASSERT_EQ(csv.size(), 3u) << r[0].out;
  EXPECT_EQ(csv.count(row(0, "visible", "60,60,360,220,1")), 1u) << r[0].out;
  EXPECT_EQ(csv.count(row(1, "visible offscreen", "5000,5000,360,220,")), 1u) << r[0].out;
  std::string minimised_head = row(2, "visible minimised", "");
  minimised_head.pop_back();  // the row's Made, which follows the place
  std::string minimised;
  for (const std::string& line : csv)
    if (line.rfind(minimised_head, 0) == 0) minimised = line.substr(minimised_head.size());
  EXPECT_THAT(minimised, MatchesRegex("-?[0-9]+,-?[0-9]+,[0-9]+,[0-9]+,1,")) << r[0].out;

  // The table: the same cells, two blanks or more apart; the far window's line ends at Height.
  std::multiset<std::string> table;
  for (const std::string& line : Lines(r[1].out)) {
    std::string words;
    for (size_t at = 0; at < line.size();) {
      const size_t end = std::min(line.find("  ", at), line.size());
      if (end > at) words += (words.empty() ? "" : ",") + line.substr(at, end - at);
      at = line.find_first_not_of(' ', end);
      if (at == std::string::npos) break;
    }
    table.insert(words);
  }
  std::multiset<std::string> csv_without_records;
  for (std::string line : csv) {
    line.erase(line.find(",,"), 1);  // the empty Record column
    while (line.back() == ',') line.pop_back();  // empty cells at the end: Made, Monitor
    csv_without_records.insert(line);
  }
  EXPECT_EQ(table, csv_without_records) << r[1].out;
}

// --- look-alikes in a file
// -------------------------------------------------------------------------

// The fields of an RFC 4180 record as a reader gets them, for each record of `csv`.
std::vector<std::vector<std::string>> CsvRecords(const std::string& csv) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (quoted) {
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
      records.push_back(fields);
      fields.assign(1, "");
      ++i;
    } else {
      fields.back() += c;
    }
  }
  EXPECT_TRUE(fields.size() == 1 && fields[0].empty() && !quoted) << "a record without its end";
  return records;
}

// Titles of fullwidth commas, quotation marks and digits, letters with strokes and slashes,
// and a class of CJK characters, listed to files in code pages 437 and 1252: every CSV record
// reads back with the header's fields, with "?" where the code page lacks the character and
// never a look-alike; the table's columns stand where the header's do; /utf8 keeps every
// character.
TEST(ListerE2e, LookAlikesForgeNoFieldInAFile) {
  TestDir t;
  const std::vector<std::string> titles = {
      "a\uFF0C1\uFF10\uFF10\uFF0C\uFF02x\uFF02 b\u00F8\u2215z",  // a，1００，＂x＂ bø∕z
      "\u0141\u00F3d\u017A \u201Cq\u201D \uFF02,\uFF02",         // Łódź “q” ＂,＂
      "\uFF41\uFF0C\uFF42\uFF0C\uFF43\uFF0C\uFF44",              // ａ，ｂ，ｃ，ｄ
  };
  SceneWindows s({{"vu", "TolvaneLook", titles[0]},
                  {"vu", "TolvaneLook", titles[1]},
                  {"vu", "\u65E5\u672CLook", titles[2]}});
  ASSERT_EQ(s.handles().size(), 3u);
  const std::string pid = std::to_string(s.pid());
  const std::string own = " /pid " + pid;
  // In each code page: Ł ó ź “ ” and the fullwidth forms and CJK as far as it has them.
  const std::map<uint32_t, std::vector<std::string>> written = {
      {437,
       {"a?1????x? b??z",
        "?\xA2"
        "d? ?q? ?,?",
        "???????"}},
      {1252,
       {"a?1????x? b\xF8?z",
        "?\xF3"
        "d? \x93q\x94 ?,?",
        "???????"}},
  };
  for (const auto& [code_page, expected] : written) {
    SCOPED_TRACE("code page " + std::to_string(code_page));
    const std::string csv = t.Path("look-" + std::to_string(code_page) + ".csv");
    const std::string table = t.Path("look-" + std::to_string(code_page) + ".txt");
    WriteFile(t.Path("look.bat"), "@" + t.QuotedListExe() + " /csv" + own + " > \"" + WinPath(csv) +
                                      "\"\r\n@" + t.QuotedListExe() + own + " > \"" +
                                      WinPath(table) + "\"\r\n");
    int exit_code = -1;
    std::optional<std::string> screen = ConsoleScreen("cmd.exe /c " + WinPath(t.Path("look.bat")),
                                                      &exit_code, t.prefix(), code_page);
    ASSERT_TRUE(screen.has_value()) << "this Wine gives the program no console";
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(*screen, "");

    const auto records = CsvRecords(ReadFile(csv).value_or(""));
    ASSERT_EQ(records.size(), 1 + titles.size() + 1);  // and the helper window of class IME
    for (const auto& record : records) EXPECT_EQ(record.size(), records[0].size());
    std::multiset<std::string> titles_written, classes;
    for (size_t i = 1; i < records.size(); ++i) {
      if (records[i][6] == "IME") continue;
      titles_written.insert(records[i][7]);
      classes.insert(records[i][6]);
    }
    EXPECT_EQ(titles_written, std::multiset<std::string>(expected.begin(), expected.end()));
    EXPECT_EQ(classes, (std::multiset<std::string>{"TolvaneLook", "TolvaneLook", "??Look"}));

    const std::vector<std::string> lines = Lines(ReadFile(table).value_or(""));
    ASSERT_EQ(lines.size(), records.size());
    const size_t title_at = lines[0].find("Title");
    for (const std::string& line : lines) {
      EXPECT_EQ(line.substr(title_at - 2, 2), "  ") << line;
      EXPECT_NE(line[title_at], ' ') << line;
    }
  }

  RunResult utf8 = t.RunList("/csv /utf8 /nh /class TolvaneLook" + own);
  EXPECT_EQ(utf8.exit_code, 0) << utf8.err;
  std::multiset<std::string> exact;
  for (const auto& record : CsvRecords(utf8.out)) {
    EXPECT_EQ(record.size(), 9u);
    exact.insert(record[7]);
  }
  EXPECT_EQ(exact, (std::multiset<std::string>{titles[0], titles[1]}));
}

// --- the README's batch files -------------------------------------------------------------------

// The batch files of a guide by name ("rescue.bat" from its line "rem rescue.bat: ..."), each
// as its lines joined by CR LF: README.md's ```bat blocks, or docs/README.txt's blocks that
// start with an indented "@echo off", their indent taken away.
std::map<std::string, std::string> BatchExamples(const std::string& path) {
  const std::optional<std::string> text = ReadFile(path);
  EXPECT_TRUE(text.has_value()) << path;
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < text.value_or("").size(); start = end + 1) {
    end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    lines.push_back(text->substr(start, end - start));
  }
  const bool markdown = path.size() > 3 && path.substr(path.size() - 3) == ".md";
  std::map<std::string, std::string> examples;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> block;
    if (markdown && lines[i] == "```bat") {
      for (++i; i < lines.size() && lines[i] != "```"; ++i) block.push_back(lines[i]);
    } else if (!markdown && lines[i] == "  @echo off") {
      for (; i < lines.size() && lines[i].rfind("  ", 0) == 0; ++i)
        block.push_back(lines[i].substr(2));
    } else {
      continue;
    }
    std::string name, bytes;
    for (const std::string& line : block) {
      if (name.empty() && line.rfind("rem ", 0) == 0) name = line.substr(4, line.find(':') - 4);
      bytes += line + "\r\n";
    }
    EXPECT_FALSE(name.empty()) << path << ": a batch file without its name: " << bytes;
    examples[name] = bytes;
  }
  return examples;
}

// docs/README.txt is read in Notepad and on consoles of 80 columns: no line, a batch file's
// included, is wider than 79 characters.
TEST(ListerGuide, LinesWithin79Columns) {
  const std::optional<std::string> text =
      ReadFile(std::string(TOLVANE_SOURCE_DIR) + "/docs/README.txt");
  ASSERT_TRUE(text.has_value());
  size_t number = 0;
  for (size_t start = 0, end; start < text->size(); start = end + 1) {
    end = std::min(text->find('\n', start), text->size());
    const std::string line = text->substr(start, end - start);
    ++number;
    // Characters, not bytes: every byte but a UTF-8 continuation byte starts one.
    const size_t characters = size_t(std::count_if(line.begin(), line.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
    EXPECT_LE(characters, 79u) << "line " << number << ": " << line;
  }
}

// README.md's batch files, and the same in docs/README.txt, run as written by Wine's cmd.exe,
// each copied beside the two programs and started from the folder above: rescue.bat brings
// back the hidden Notepad windows, recorded or not, and nothing else; pin.bat pins its window,
// or says there is none with exit code 1; remembered.bat writes the records as CSV.
TEST(ListerE2e, ReadmeBatchFilesWorkAsWritten) {
  const std::map<std::string, std::string> examples =
      BatchExamples(std::string(TOLVANE_SOURCE_DIR) + "/README.md");
  std::vector<std::string> names;
  for (const auto& example : examples) names.push_back(example.first);
  ASSERT_EQ(names, (std::vector<std::string>{"bring-back.bat", "pin-active.bat", "pin.bat",
                                             "remembered.bat", "rescue.bat"}));
  EXPECT_EQ(BatchExamples(std::string(TOLVANE_SOURCE_DIR) + "/docs/README.txt"), examples)
      << "docs/README.txt holds other batch files than README.md";

  TestDir rescue(WinePrefix::Main(), "tools"), pin(WinePrefix::Main(), "tools"),
      remembered(WinePrefix::Main(), "tools");
  const std::pair<const TestDir*, const char*> folders[] = {
      {&rescue, "rescue.bat"}, {&pin, "pin.bat"}, {&remembered, "remembered.bat"}};
  for (const auto& [dir, name] : folders) WriteFile(dir->Path(name), examples.at(name));
  // A program named notepad.exe with the windows a program has: its own, hidden with a record
  // and without, its owned dialog, a tool window and one without a title, all hidden, and one
  // in sight; and hidden windows of the Notepad class in another program.
  fs::copy_file(FixtureExe("windows.exe"), rescue.Path("notepad.exe"));
  SceneWindows notepad({{"-", "Notepad", "lost.txt - Notepad"},   // 0
                        {"-", "Notepad", "other.txt - Notepad"},  // 1
                        {"-o", "Notepad", "Find"},                // 2
                        {"-w", "Notepad", "Palette"},             // 3
                        {"-", "Notepad", ""},                     // 4
                        {"v", "Notepad", "open.txt - Notepad"}},  // 5
                       WinePrefix::Main(), rescue.Path("notepad.exe"));
  ASSERT_EQ(notepad.handles().size(), 6u);
  auto others = std::make_unique<SceneWindows>(std::vector<SceneWindows::Window>{
      {"-", "Notepad", "elsewhere.txt - Notepad"},  // 0
      {"v", "TolvanePin", "Calculator"},            // 1
      {"-", "TolvanePin", "Calculator, hidden"},    // 2
      {"-", "TolvanePin", "Remembered"},            // 3
  });
  ASSERT_EQ(others->handles().size(), 4u);
  const int32_t gone = 0x70000002;
  rescue.WriteList("notes\r\nHide=" + N(notepad[0]) + "\r\n");
  remembered.WriteList("Hide=" + N((*others)[3]) + "\r\nTop=" + N(gone) + "\r\n");

  auto cmd = [](const TestDir& dir, const std::string& name) {
    return "cmd.exe /c " + WinPath(dir.Path(name));
  };
  std::vector<RunResult> r = rescue.RunRawTogether(
      {cmd(rescue, "rescue.bat"), cmd(pin, "pin.bat"), cmd(remembered, "remembered.bat")}, true);
  ASSERT_EQ(r.size(), 3u);
  for (const RunResult& run : r) {
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
  std::vector<int32_t> watched = notepad.handles();
  for (int32_t h : others->handles()) watched.push_back(h);
  const std::vector<WindowState> states = QueryWindows(watched);
  ASSERT_EQ(states.size(), 10u);
  const bool visible[] = {true, true, false, false, false, true, false, true, false, false};
  for (size_t i = 0; i < states.size(); ++i) {
    EXPECT_TRUE(states[i].exists) << i;
    EXPECT_EQ(states[i].visible, visible[i]) << i;
    EXPECT_EQ(states[i].topmost, i == 7) << i;
  }
  EXPECT_EQ(rescue.ReadList(), "notes\r\n");
  EXPECT_EQ(pin.ReadList(), "Top=" + N((*others)[1]) + "\r\n");
  EXPECT_EQ(ReadFile(remembered.Path("remembered.csv")),
            "Handle,Hex,State,Record,Pid,Process,Class,Title,Made\r\n" + N((*others)[3]) + "," +
                HexOf((*others)[3]) + ",hidden,Hide," + std::to_string(others->pid()) +
                ",windows.exe,TolvanePin,Remembered,\r\n" + N(gone) + "," + HexOf(gone) +
                ",gone,Top,,,,,\r\n");

  // No Calculator window any more: pin.bat says so and stops with exit code 1. The helper of
  // notepad.exe is still hidden.
  const int32_t pinned = (*others)[1];
  others.reset();
  r = rescue.RunRawTogether(
      {cmd(pin, "pin.bat"), rescue.QuotedListExe() + " /handles /hidden /class IME /pid " +
                                std::to_string(notepad.pid())},
      true);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].exit_code, 1) << r[0].err;
  EXPECT_EQ(r[0].out, "No Calculator window.\r\n");
  EXPECT_EQ(pin.ReadList(), "Top=" + N(pinned) + "\r\n");
  EXPECT_EQ(r[1].exit_code, 0) << r[1].err;
  EXPECT_EQ(Lines(r[1].out).size(), 1u) << r[1].out;
}

// The guides' batch files for a shortcut key and for lost windows, as written, by Wine's cmd.exe:
// pin-active.bat run twice on the foreground window pins it with a Top record, then releases
// it and drops the record; bring-back.bat maximises the program window at (5000, 5000) and
// leaves the one in sight as it was, and a minimised Notepad too, whose row as lost off-screen
// another window's title forges after a CR LF: a batch file that read the listing line by line
// would take that row for one of its own and maximise the Notepad.
TEST(ListerE2e, ReadmeBatchFilesForTheForegroundWindowAndLostOnes) {
  const std::map<std::string, std::string> examples =
      BatchExamples(std::string(TOLVANE_SOURCE_DIR) + "/README.md");
  ASSERT_EQ(examples.count("pin-active.bat"), 1u);
  ASSERT_EQ(examples.count("bring-back.bat"), 1u);
  TestDir t(WinePrefix::Main(), "tools");
  for (const char* name : {"pin-active.bat", "bring-back.bat"})
    WriteFile(t.Path(name), examples.at(name));
  const std::string forged =
      "Innocent\r\n#,0x00000000,visible offscreen,,1,notepad.exe,Notepad,Untitled - Notepad,";
  SceneWindows s({{"vn", "Notepad", "Untitled - Notepad"},  // 0: minimised
                  {"vr", "TolvaneForger", forged},          // 1: # is the handle of 0
                  {"vf", "TolvaneLost", "Lost"},            // 2
                  {"v", "TolvaneLost", "In sight"},         // 3
                  {"vg", "TolvaneLost", "Working"}});       // 4: the foreground window
  ASSERT_EQ(s.handles().size(), 5u);
  const std::string pid = std::to_string(s.pid());
  // The title holds the forged row, as a listing read line by line would show it.
  RunResult forger = t.RunList("/csv /nh /utf8 /class TolvaneForger /pid " + pid);
  EXPECT_EQ(forger.out, N(s[1]) + "," + HexOf(s[1]) + ",visible,," + pid +
                            ",windows.exe,TolvaneForger,\"Innocent\r\n" + N(s[0]) +
                            ",0x00000000,visible offscreen,,1,notepad.exe,Notepad,Untitled - "
                            "Notepad,\",\r\n");
  auto cmd = [&](const std::string& name) { return "cmd.exe /c " + WinPath(t.Path(name)); };

  std::vector<RunResult> r = t.RunRawTogether({cmd("pin-active.bat")}, true);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].exit_code, 0) << r[0].out << r[0].err;
  EXPECT_EQ(r[0].out + r[0].err, "");
  EXPECT_EQ(t.ReadList(), "Top=" + N(s[4]) + "\r\n");
  EXPECT_TRUE(QueryWindow(s[4]).topmost);

  // One after the other: a window that is maximised may take the foreground.
  for (const char* name : {"pin-active.bat", "bring-back.bat"}) {
    r = t.RunRawTogether({cmd(name)}, true);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].exit_code, 0) << name << ": " << r[0].out << r[0].err;
    EXPECT_EQ(r[0].out + r[0].err, "") << name;
  }
  EXPECT_EQ(t.ReadList(), "");
  const std::vector<WindowState> states = QueryWindows(s.handles());
  ASSERT_EQ(states.size(), 5u);
  EXPECT_TRUE(states[0].minimised && !states[0].maximised) << ToString(states[0]);
  EXPECT_FALSE(states[1].maximised || states[1].minimised);
  EXPECT_TRUE(states[2].maximised);
  EXPECT_FALSE(states[3].maximised || states[3].minimised);
  EXPECT_FALSE(states[4].topmost || states[4].maximised);
  RunResult far = t.RunList("/csv /nh /utf8 /pos /title lost /pid " + pid);
  EXPECT_EQ(Lines(far.out).size(), 1u);
  EXPECT_THAT(far.out, MatchesRegex(".*,visible maximised( foreground)?,.*,1,\r\n")) << far.out;
}

// --- failures and usage ------------------------------------------------------------------------

TEST(ListerE2e, ListFileThatCannotBeReadOrFileThatIsNone) {
  TestDir t;
  t.WriteList("Hide=1\r\n");
  fs::create_directories(t.Path("folder"));
  std::vector<RunResult> r;
  {
    FileLock lock(t.list_path());
    r = t.RunRawTogether({t.QuotedListExe(), t.QuotedListExe() + " /handles /file nosuch.txt",
                          t.QuotedListExe() + " /file folder"});
  }
  ASSERT_EQ(r.size(), 3u);
  ExpectOpenReport(r[0], WinPath(t.list_path()), kSharingViolation);
  ExpectOpenReport(r[1], WinPath(t.Path("nosuch.txt")), kFileNotFound);
  ExpectOpenReport(r[2], WinPath(t.Path("folder")), kAccessDenied);
  EXPECT_EQ(t.ReadList(), "Hide=1\r\n");
}

TEST(ListerE2e, UsageTextAndStandardOutputFailures) {
  TestDir t;
  const std::vector<RunResult> r =
      t.RunRawTogether({t.QuotedListExe() + " /csv /?", t.QuotedListExe() + " /csv -nh",
                        t.QuotedListExe() + " /handles /title"});
  ASSERT_EQ(r.size(), 3u);
  const std::string& usage = r[0].out;
  EXPECT_EQ(r[0].exit_code, 0);
  EXPECT_EQ(r[0].err, "");
  EXPECT_EQ(usage.rfind("TolvaneList - ", 0), 0u) << usage;
  EXPECT_EQ(Lines(usage).size(), size_t(std::count(usage.begin(), usage.end(), '\n')));
  EXPECT_EQ(r[1].exit_code, 2);
  EXPECT_EQ(r[1].out, "");
  EXPECT_EQ(r[1].err, "Unknown switch: -nh\r\n" + usage);
  EXPECT_EQ(r[2].exit_code, 2);
  EXPECT_EQ(r[2].out, "");
  EXPECT_EQ(r[2].err, "Switch without its value: /title\r\n" + usage);

  LaunchOptions closed;
  closed.out = StdHandle::Null();
  RunResult none = t.RunList("/handles", closed);
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_THAT(none.err, MatchesRegex("Exception EInOutError in module TolvaneList\\.exe at "
                                     "[0-9A-F]{8}\\.\r\nI/O error 105\\.\r\n\r\n"));
  LaunchOptions broken;
  broken.out = StdHandle::Broken();
  RunResult pipe = t.RunList("/csv", broken);
  EXPECT_EQ(pipe.exit_code, 1);
  EXPECT_THAT(pipe.err, MatchesRegex("Exception EInOutError in module TolvaneList\\.exe at "
                                     "[0-9A-F]{8}\\.\r\nI/O error 232\\.\r\n\r\n"));
}

// --- a window the project did not make ---------------------------------------------------------

TEST(ListerE2e, ListsWineNotepadByImageNameAndClass) {
  TestDir t;
  std::unique_ptr<WineProcess> notepad = t.prefix().Start({"notepad"});
  // The program's name as people type it, without ".exe".
  const std::string args = "/csv /nh /visible /process notepad /class Notepad";
  RunResult r;
  for (int attempt = 0; attempt < 20; ++attempt) {  // the first start of notepad takes a while
    r = t.RunList(args);
    if (!r.out.empty() || r.exit_code != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, MatchesRegex(
                         "[0-9]+,0x[0-9A-F]{8},visible( foreground)?,,[0-9]+,notepad\\.exe,Notepad,"
                         "[^\r\n]*Notepad,\r\n"));
  std::vector<std::string> fields;
  for (size_t start = 0, comma; (comma = r.out.find(',', start)) != std::string::npos;
       start = comma + 1)
    fields.push_back(r.out.substr(start, comma - start));
  ASSERT_GE(fields.size(), 5u) << r.out;
  RunResult kill = t.prefix().Run({"taskkill", "/f", "/pid", fields[4]});
  EXPECT_EQ(kill.exit_code, 0) << kill.out << kill.err;
  notepad->Wait(60);
}

// --- the build ---------------------------------------------------------------------------------

// A PE32 console program that imports only DLLs every Windows has, and no compiler runtime DLL;
// user32 is loaded on first use, so "/?" never loads it. It reads windows and changes none, so
// it does not even name the calls that would.
TEST(ListerBuild, ConsolePe32WithSystemDllsOnly) {
  const std::string dump = PeHeaders(TolvaneListExe());
  ASSERT_FALSE(dump.empty());
  EXPECT_THAT(dump, ::testing::HasSubstr("(PE32)"));
  EXPECT_THAT(dump, ::testing::HasSubstr("(Windows CUI)"));
  const std::vector<std::string> dlls = ImportedDlls(dump);
  EXPECT_THAT(dlls, ::testing::UnorderedElementsAre("kernel32.dll", "msvcrt.dll"));
  std::ifstream file(TolvaneListExe(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  for (const char* call : {"ShowWindow", "SetWindowPos", "SetForegroundWindow", "SendMessageA"})
    EXPECT_THAT(bytes, ::testing::Not(::testing::HasSubstr(call))) << call;
}

}  // namespace
}  // namespace tolvane::e2e
