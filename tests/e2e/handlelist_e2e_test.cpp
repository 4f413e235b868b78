// Hide, unhide, top and untop end to end: the real Tolvane.exe on real fixture windows, with the
// exact bytes of HandleList.txt after every run, the failure reports where the file cannot be
// read or replaced, and runs that work on one list at the same time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/bench.h"

namespace tolvane::e2e {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kSharingViolation = 32;

std::string N(int32_t handle) { return std::to_string(handle); }

void ExpectSilent(const RunResult& result, const std::string& args) {
  EXPECT_EQ(result.exit_code, 0) << args;
  EXPECT_EQ(result.out, "") << args;
  EXPECT_EQ(result.err, "") << args;
}

// No temporary file of a save (".tmp", or ".new" once complete) is left in `dir`.
void ExpectNoSaveLeftovers(const std::string& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    EXPECT_EQ(name.find(".new"), std::string::npos) << name;
  }
}

// The usage text, as a run without arguments prints it; read once per test binary.
const std::string& UsageText(const TestDir& t) {
  static const std::string text = t.Run("").out;
  return text;
}

// Runs `args` and expects the usage text and nothing else.
void ExpectUsage(const TestDir& t, const std::string& args) {
  RunResult r = t.Run(args);
  EXPECT_EQ(r.exit_code, 0) << args;
  EXPECT_EQ(r.err, "") << args;
  EXPECT_FALSE(r.out.empty()) << args;
  EXPECT_EQ(r.out, UsageText(t)) << args;
}

// What a test expects of one window; the foreground is only checked where it is named, since
// the window manager hands it around as other windows are hidden or shown.
struct Want {
  bool exists = true;
  bool visible = true;
  bool topmost = false;
  std::optional<bool> foreground;
};
const Want kVisible{};
const Want kHidden{true, false, false, std::nullopt};
const Want kGone{false, false, false, std::nullopt};
Want Foreground(Want want) {
  want.foreground = true;
  return want;
}
Want Topmost(Want want) {
  want.topmost = true;
  return want;
}

// Whether `s` is in the state that `w` wants (the foreground only where `w` names it).
bool Is(const WindowState& s, const Want& w) {
  return s.exists == w.exists && s.visible == w.visible && s.topmost == w.topmost &&
         (!w.foreground || s.foreground == *w.foreground);
}

// The states of `handles` once those that `settled` picks are as `wanted` says. A command
// queues its change (ShowWindowAsync, SWP_ASYNCWINDOWPOS) for a window whose program did not
// answer at once, as a fixture with many windows and many runs at its door may not on a
// loaded machine; the change takes place when the program reads its messages, which can be
// after the run has ended. So the windows are asked again, a second apart, up to 120 times:
// a bound that only a program that never answers reaches.
std::vector<WindowState> QueryWhenSettled(const std::vector<int32_t>& handles,
                                          const std::vector<Want>& wanted,
                                          const std::vector<bool>& settled) {
  std::vector<WindowState> states;
  for (int query = 1;; ++query) {
    states = QueryWindows(handles);
    bool all = states.size() == handles.size();
    for (size_t i = 0; all && i < handles.size(); ++i)
      all = !settled[i] || Is(states[i], wanted[i]);
    if (all || query == 120) return states;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

// One query for all windows, checked against the wanted states in the same order.
void ExpectWindows(const std::vector<int32_t>& handles, const std::vector<Want>& wanted,
                   const std::string& when) {
  ASSERT_EQ(handles.size(), wanted.size());
  std::vector<WindowState> states = QueryWindows(handles);
  for (size_t i = 0; i < handles.size(); ++i) {
    const WindowState& s = states[i];
    const Want& w = wanted[i];
    std::string where =
        when + ": window " + std::to_string(i) + " (" + N(handles[i]) + ") is " + ToString(s);
    EXPECT_EQ(s.exists, w.exists) << where;
    EXPECT_EQ(s.visible, w.visible) << where;
    EXPECT_EQ(s.topmost, w.topmost) << where;
    if (w.foreground) {
      EXPECT_EQ(s.foreground, *w.foreground) << where;
    }
  }
}

// Runs `args` in `t`, expects a silent normal end and then `list` as the exact bytes of the
// handle list file (nullopt: no file).
void RunAndExpectList(const TestDir& t, const std::string& args,
                      const std::optional<std::string>& list) {
  ExpectSilent(t.Run(args), args);
  EXPECT_EQ(t.ReadList(), list) << "after " << args;
}

// Replaces every "{name}" in `text` by its value.
std::string Fill(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [name, value] : values) {
    const std::string key = "{" + name + "}";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
      text.replace(at, key.size(), value);
  }
  return text;
}

// Sets the immutable attribute of a host path for the life of the object: root ignores the
// read-only mode bits, but not this. Gives false from Set() where the file system has no such
// attribute.
class Immutable {
 public:
  explicit Immutable(std::string path) : path_(std::move(path)) {}
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  ~Immutable() {
    if (set_) Chattr("-i");
  }
  bool Set() { return set_ = Chattr("+i"); }

 private:
  bool Chattr(const char* flag) {
    std::string command = std::string("chattr ") + flag + " '" + path_ + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
  }
  std::string path_;
  bool set_ = false;
};

// --- hide and unhide ---------------------------------------------------------------------------

TEST(HandleListE2e, HideThenUnhideLatestByHandleAndAll) {
  TestDir t;
  FixtureWindows w(4, 0);
  ASSERT_EQ(w.handles().size(), 4u);
  const std::string a = N(w[0]), b = N(w[1]), c = N(w[2]), d = N(w[3]);

  RunAndExpectList(t, "hide " + a, "Hide=" + a + "\r\n");
  RunAndExpectList(t, "hide " + b, "Hide=" + b + "\r\nHide=" + a + "\r\n");
  RunAndExpectList(t, "HIDE " + c, "Hide=" + c + "\r\nHide=" + b + "\r\nHide=" + a + "\r\n");
  ExpectUsage(t, "hide " + b);  // already hidden
  EXPECT_EQ(t.ReadList(), "Hide=" + c + "\r\nHide=" + b + "\r\nHide=" + a + "\r\n");
  ExpectWindows(w.handles(), {kHidden, kHidden, kHidden, kVisible}, "after three hides");

  RunAndExpectList(t, "unhide", "Hide=" + b + "\r\nHide=" + a + "\r\n");
  ExpectWindows(w.handles(), {kHidden, kHidden, Foreground(kVisible), kVisible}, "after unhide");

  RunAndExpectList(t, "unhide " + a, "Hide=" + b + "\r\n");
  RunAndExpectList(t, "unhide " + d, "Hide=" + b + "\r\n");  // visible: nothing at all
  ExpectWindows(w.handles(), {Foreground(kVisible), kHidden, kVisible, kVisible},
                "after unhide by handle");

  RunAndExpectList(t, "hide " + d, "Hide=" + d + "\r\nHide=" + b + "\r\n");
  RunAndExpectList(t, "unhide All", "");
  ExpectWindows(w.handles(), {kVisible, kVisible, kVisible, kVisible}, "after unhide all");
}

// --- top and untop -----------------------------------------------------------------------------

TEST(HandleListE2e, TopThenUntopLatestByHandleAndAll) {
  TestDir t;
  FixtureWindows w(3, 1);
  ASSERT_EQ(w.handles().size(), 4u);
  const std::string a = N(w[0]), b = N(w[1]), c = N(w[2]), h = N(w[3]);

  RunAndExpectList(t, "top " + a, "Top=" + a + "\r\n");
  RunAndExpectList(t, "top " + b, "Top=" + b + "\r\nTop=" + a + "\r\n");
  RunAndExpectList(t, "Top " + c, "Top=" + c + "\r\nTop=" + b + "\r\nTop=" + a + "\r\n");
  ExpectUsage(t, "top " + h);  // hidden
  ExpectWindows(w.handles(), {Topmost(kVisible), Topmost(kVisible), Topmost(kVisible), kHidden},
                "after three tops");

  RunAndExpectList(t, "untop", "Top=" + b + "\r\nTop=" + a + "\r\n");
  ExpectWindows(w.handles(), {Topmost(kVisible), Topmost(kVisible), Foreground(kVisible), kHidden},
                "after untop");

  RunAndExpectList(t, "untop " + a, "Top=" + b + "\r\n");
  ExpectWindows(w.handles(), {Foreground(kVisible), Topmost(kVisible), kVisible, kHidden},
                "after untop by handle");

  // A topmost window hidden since: "untop all" releases it and shows it again, and the hide
  // record stays.
  RunAndExpectList(t, "hide " + b, "Hide=" + b + "\r\nTop=" + b + "\r\n");
  RunAndExpectList(t, "untop ALL", "Hide=" + b + "\r\n");
  ExpectWindows(w.handles(), {kVisible, kVisible, kVisible, kHidden}, "after untop all");
}

// --- windows that ended since they were recorded -----------------------------------------------

TEST(HandleListE2e, RecordsOfWindowsThatAreGone) {
  TestDir t;
  int32_t gone1, gone2;
  {
    FixtureWindows ended(2, 0);
    ASSERT_EQ(ended.handles().size(), 2u);
    gone1 = ended[0];
    gone2 = ended[1];
  }
  FixtureWindows w(1, 1);
  ASSERT_EQ(w.handles().size(), 2u);
  const std::string v = N(w[0]), h = N(w[1]), g1 = N(gone1), g2 = N(gone2);
  t.WriteList("Hide=" + g1 + "\r\nTop=" + g2 + "\r\nHide=" + h + "\r\nTop=" + v + "\r\nHide=" + g2 +
              "\r\n");

  // The latest forms drop the records of gone windows on their way to a live one.
  RunAndExpectList(t, "unhide", "Top=" + g2 + "\r\nTop=" + v + "\r\nHide=" + g2 + "\r\n");
  RunAndExpectList(t, "untop", "Hide=" + g2 + "\r\n");
  ExpectWindows({w[0], w[1]}, {Foreground(kVisible), kVisible}, "after unhide and untop");

  // By handle: unhide goes on and drops the record; hide gives the usage text; untop stops
  // where the window manager refuses, without touching the file.
  RunAndExpectList(t, "unhide " + g2, "");
  ExpectUsage(t, "hide " + g1);
  t.WriteList("Top=" + g1 + "\r\n");
  RunAndExpectList(t, "untop " + g1, "Top=" + g1 + "\r\n");
  ExpectWindows({w[0], w[1], gone1, gone2}, {kVisible, kVisible, kGone, kGone}, "at the end");
}

// --- files as a user or another program may have left them -------------------------------------

// Each case works on windows of its own from one fixture, in a directory of its own.
struct FileCase {
  const char* name;
  const char* args;
  std::string before;
  std::string after;
};

TEST(HandleListE2e, PreparedFilesComeOutExact) {
  TestDir t;
  FixtureWindows w(std::vector<bool>{true, true, true, true, true, true, false, false, false, false,
                                     false, false, false});
  ASSERT_EQ(w.handles().size(), 13u);
  std::map<std::string, std::string> values;
  for (int i = 0; i < 6; ++i) values["v" + std::to_string(i)] = N(w[size_t(i)]);
  for (int i = 0; i < 7; ++i) values["h" + std::to_string(i)] = N(w[size_t(6 + i)]);

  const FileCase cases[] = {
      {"hide trims and turns bare handles into records", "hide {v0}", " Top=7 \r\n42\r\n",
       "Hide={v0}\r\nTop=7\r\nHide=42\r\n"},
      {"top leaves blanks and bare handles as they are", "top {v1}", " Hide=7 \r\n42\r\n",
       "Top={v1}\r\n Hide=7 \r\n42\r\n"},
      {"hide with lone CR, lone LF, LF CR and no final line end", "hide {v5}",
       "Top=1\rTop=2\n\rTop=3", "Hide={v5}\r\nTop=1\r\nTop=2\r\n\r\nTop=3\r\n"},
      {"unhide takes a bare handle line with blanks", "unhide", "\t {h0} \r\nTop=5", "Top=5\r\n"},
      {"unhide by handle removes the first match in any letter case", "unhide {h1}",
       "hide={h1}\r\nHide=0{h1}\r\nHIDE={h1}\r\n", "Hide=0{h1}\r\nHIDE={h1}\r\n"},
      {"untop by handle removes the first untrimmed match in any letter case", "untop {v2}",
       "top={v2}\r\n Top={v2}\r\nTop=0{v2}\r\nTOP={v2}\r\n",
       " Top={v2}\r\nTop=0{v2}\r\nTOP={v2}\r\n"},
      {"unhide all: bytes from 0x80 stay", "unhide all",
       "Hide={h2}\n\xE9t\xE9\n\r \xA0Top=9\xA0 \rHide=5\x80\r\nabc\r\nHide={h3}\r\n",
       "\xE9t\xE9\r\n\r\n\xA0Top=9\xA0\r\nabc\r\n"},
      {"untop all passes over other lines as loaded", "untop all",
       "Top={v3}\r\r\n  {h4}\n\x80\x81\xFF\r\nHide=1 \n\n",
       "\r\n  {h4}\r\n\x80\x81\xFF\r\nHide=1 \r\n\r\n"},
      {"untop takes a top record with blanks around it", "untop", " Top={v4}\t\r\nHide=9\r\n",
       "Hide=9\r\n"},
      {"a UTF-8 byte-order mark is the mark of the text, not a part of the first record", "unhide",
       "\xEF\xBB\xBFHide={h5}\r\nHide={h6}\r\n", "Hide={h6}\r\n"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = t.Path(std::string("case-") + std::to_string(&c - cases), true);
    fs::create_directories(dir);
    fs::copy_file(t.exe(), dir + "/Tolvane.exe");
    WriteFile(dir + "/HandleList.txt", Fill(c.before, values));
    std::string args = Fill(c.args, values);
    ExpectSilent(t.RunRaw("\"" + WinPath(dir + "/Tolvane.exe") + "\" " + args), args);
    EXPECT_EQ(ReadFile(dir + "/HandleList.txt"), Fill(c.after, values));
    ExpectNoSaveLeftovers(dir);
  }
  ExpectWindows(w.handles(),
                {kHidden, Topmost(kVisible), kVisible, kVisible, kVisible, kHidden, kVisible,
                 kVisible, kVisible, kVisible, kHidden, kVisible, kHidden},
                "after all cases");
}

// --- failures of the file ----------------------------------------------------------------------

// Runs the command lines of one failure row at the same moment; each must end with the report of
// the same file failure, nothing on standard output and exit code 1.
void ExpectRowFails(const TestDir& t, const std::string& quoted_exe,
                    const std::vector<std::string>& args, const std::string& kind,
                    const std::string& lead, const std::string& win_path, uint32_t code) {
  std::vector<std::string> lines;
  for (const std::string& a : args) lines.push_back(quoted_exe + " " + a);
  std::vector<RunResult> results = t.RunRawTogether(lines);
  ASSERT_EQ(results.size(), args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    SCOPED_TRACE(args[i]);
    EXPECT_EQ(results[i].exit_code, 1);
    EXPECT_EQ(results[i].out, "");
    ExpectFileReport(results[i].err, kind, lead, win_path, code);
  }
}

// A file system of `size` bytes (tmpfs) mounted at a host path for the life of the object; lazily
// unmounted, in case a Wine process still holds something in it. Mounted() is false where the
// bench may not mount.
class SmallDisk {
 public:
  SmallDisk(std::string path, uintmax_t size) : path_(std::move(path)) {
    fs::create_directories(path_);
    std::string command =
        "mount -t tmpfs -o size=" + std::to_string(size) + " tmpfs '" + path_ + "' 2>/dev/null";
    mounted_ = std::system(command.c_str()) == 0;
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  ~SmallDisk() {
    if (mounted_) std::system(("umount -l '" + path_ + "'").c_str());
  }
  bool Mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

uintmax_t Pages(uintmax_t bytes) { return (bytes + 4095) / 4096 * 4096; }

// Every way the file can fail, met by "hide" and "top" before they change the window and by
// the other forms: the report as always, the file as it was, and the windows as they were (a
// window pinned before the run stays pinned). "top" of that window, topmost already with no
// record of it, makes no record and never reaches the file.
TEST(HandleListE2e, FailureReportsLeaveTheFileAndTheWindowsAsTheyWere) {
  TestDir t;
  FixtureWindows w(3, 1);
  ASSERT_EQ(w.handles().size(), 4u);
  const std::string a = N(w[0]), b = N(w[1]), p = N(w[2]), h = N(w[3]);
  const std::vector<Want> unchanged = {kVisible, kVisible, Topmost(kVisible), kHidden};
  RunAndExpectList(t, "top " + p, "Top=" + p + "\r\n");
  t.RemoveList();
  const std::string list = t.list_path();
  const std::vector<std::string> record = {"hide " + a, "top " + b};
  auto with = [&](std::vector<std::string> args, const std::string& more) {
    args.push_back(more);
    return args;
  };

  {
    // In a folder named "café": Wine keeps host names in UTF-8 and shows them to programs in
    // the ANSI code page, where é is the byte E9; the report gives the path in the OEM page.
    SCOPED_TRACE("a directory named HandleList.txt");
    const std::string list_dir = t.Path("caf\xC3\xA9/HandleList.txt", true);
    fs::create_directory(list_dir);
    fs::copy_file(t.exe(), t.Path("caf\xC3\xA9/Tolvane.exe"));
    const std::string win_folder = WinPath(t.dir()) + "\\caf\xE9";
    ExpectRowFails(t, "\"" + win_folder + "\\Tolvane.exe\"", record, "EFCreateError",
                   "Cannot create file", win_folder + "\\HandleList.txt", kAccessDenied);
    EXPECT_TRUE(fs::is_directory(list_dir));
    EXPECT_TRUE(fs::is_empty(list_dir));
    ExpectNoSaveLeftovers(t.Path("caf\xC3\xA9"));
    ExpectWindows(w.handles(), unchanged, "after the directory row");
  }
  {
    SCOPED_TRACE("a file held open without sharing by another process");
    const std::string before = "Hide=" + h + "\r\nTop=1\r\n";
    t.WriteList(before);
    {
      FileLock lock(list);
      ExpectRowFails(t, t.QuotedExe(), with(record, "unhide all"), "EFOpenError",
                     "Cannot open file", WinPath(list), kSharingViolation);
    }
    EXPECT_EQ(t.ReadList(), before);
    ExpectNoSaveLeftovers(t.dir());
    ExpectWindows(w.handles(), unchanged, "after the held-open row");
  }
  {
    SCOPED_TRACE("a read-only file");
    const std::string before = " Top=1\n2";
    t.WriteList(before);
    Immutable read_only(list);
    if (!read_only.Set()) GTEST_SKIP() << "chattr +i does not work on " << list;
    ExpectRowFails(t, t.QuotedExe(), record, "EFCreateError", "Cannot create file", WinPath(list),
                   kAccessDenied);
    EXPECT_EQ(t.ReadList(), before);
    ExpectNoSaveLeftovers(t.dir());
    ExpectWindows(w.handles(), unchanged, "after the read-only row");
  }
  {
    SCOPED_TRACE("a directory without write access");
    // A folder of its own: the bench writes the outputs of runs started together beside the
    // test's copy of the tool.
    const std::string closed = t.Path("closed", true);
    fs::create_directories(closed);
    fs::copy_file(t.exe(), closed + "/Tolvane.exe");
    const std::string closed_list = closed + "/HandleList.txt";
    const std::string before = "Top=" + b + "\r\nHide=5\r\n";
    WriteFile(closed_list, before);
    Immutable closed_dir(closed);
    if (!closed_dir.Set()) GTEST_SKIP() << "chattr +i does not work on " << closed;
    // A record is kept with its facts: the companion, written first, is the file refused. A
    // list without facts has none to write.
    ExpectRowFails(t, "\"" + WinPath(closed + "/Tolvane.exe") + "\"", record, "EFCreateError",
                   "Cannot create file", WinPath(closed_list + ".made"), kAccessDenied);
    ExpectRowFails(t, "\"" + WinPath(closed + "/Tolvane.exe") + "\"", {"untop"}, "EFCreateError",
                   "Cannot create file", WinPath(closed_list), kAccessDenied);
    EXPECT_EQ(ReadFile(closed_list), before);
    EXPECT_FALSE(fs::exists(closed_list + ".made"));
    ExpectNoSaveLeftovers(closed);
    ExpectWindows(w.handles(), unchanged, "after the closed-directory row");
  }
  {
    SCOPED_TRACE("a disk too full for the new list");
    // Room for the tool and the old list, and for less than half of the new one.
    const std::string full = t.Path("full");
    std::string before;
    for (int i = 0; before.size() < 64 * 1024; ++i) before += "note " + std::to_string(i) + "\r\n";
    SmallDisk disk(full, Pages(fs::file_size(t.exe())) + Pages(before.size()) + 24 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs at " << full;
    fs::copy_file(t.exe(), full + "/Tolvane.exe");
    WriteFile(full + "/HandleList.txt", before);
    std::vector<std::string> lines;
    for (const std::string& a : record)
      lines.push_back("\"" + WinPath(full + "/Tolvane.exe") + "\" " + a);
    std::vector<RunResult> results = t.RunRawTogether(lines);
    ASSERT_EQ(results.size(), record.size());
    const std::string head = "Exception EWriteError in module Tolvane.exe at ";
    const std::string tail = ".\r\nStream write error.\r\n\r\n";
    for (size_t i = 0; i < record.size(); ++i) {
      SCOPED_TRACE(record[i]);
      const RunResult& r = results[i];
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.out, "");
      ASSERT_EQ(r.err.size(), head.size() + 8 + tail.size()) << r.err;
      EXPECT_EQ(r.err.substr(0, head.size()), head) << r.err;
      EXPECT_EQ(r.err.substr(head.size() + 8), tail) << r.err;
    }
    EXPECT_EQ(ReadFile(full + "/HandleList.txt"), before);
    ExpectNoSaveLeftovers(full);
    ExpectWindows(w.handles(), unchanged, "after the full-disk row");
  }
}

// --- a file left from before the system's start --------------------------------------------------

// Gives a host file the last-write time 2000-01-01, long before any system start here.
void MakeOld(const std::string& host_path) {
  struct timespec times[2] = {{946684800, 0}, {946684800, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, host_path.c_str(), times, 0), 0) << host_path;
}

// Handles are reused: records that an earlier boot left name no window of ours any more, even
// where the same numbers name live windows now. No form brings one up or releases it, and the
// next hide writes its record with the other lines kept and the stale records gone.
TEST(HandleListE2e, AFileFromBeforeTheSystemStartBringsUpNoWindow) {
  TestDir t;
  FixtureWindows w(3, 2);
  ASSERT_EQ(w.handles().size(), 5u);
  const std::string v0 = N(w[0]), v1 = N(w[1]), v2 = N(w[2]), h0 = N(w[3]), h1 = N(w[4]);
  RunAndExpectList(t, "top " + v0, "Top=" + v0 + "\r\n");
  RunAndExpectList(t, "top " + v1, "Top=" + v1 + "\r\nTop=" + v0 + "\r\n");
  const std::string stale =
      "Hide=" + h0 + "\r\nnote\r\n " + h1 + " \r\nTop=" + v0 + "\r\ntop=" + v1 + "\r\n\xE9\r\n";
  const std::string others = "note\r\n\xE9\r\n";

  const std::vector<std::string> forms = {"unhide", "unhide all", "untop", "untop all",
                                          "hide " + v2};
  std::vector<std::string> lines;
  for (size_t i = 0; i < forms.size(); ++i) {
    std::string dir = t.Path("stale-" + std::to_string(i), true);
    fs::create_directories(dir);
    fs::copy_file(t.exe(), dir + "/Tolvane.exe");
    WriteFile(dir + "/HandleList.txt", stale);
    MakeOld(dir + "/HandleList.txt");
    lines.push_back("\"" + WinPath(dir + "/Tolvane.exe") + "\" " + forms[i]);
  }
  std::vector<RunResult> results = t.RunRawTogether(lines);
  ASSERT_EQ(results.size(), forms.size());
  for (size_t i = 0; i < forms.size(); ++i) {
    ExpectSilent(results[i], forms[i]);
    std::string after = forms[i].rfind("hide ", 0) == 0 ? "Hide=" + v2 + "\r\n" + others : others;
    EXPECT_EQ(ReadFile(t.Path("stale-" + std::to_string(i)) + "/HandleList.txt"), after)
        << forms[i];
  }
  ExpectWindows(w.handles(), {Topmost(kVisible), Topmost(kVisible), kHidden, kHidden, kHidden},
                "after the runs on stale files");
}

// --- lists as other programs write them ----------------------------------------------------

std::string Utf16(const std::u16string& text, bool big_endian) {
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    const char low = char(unit & 0xFF), high = char(unit >> 8);
    bytes += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// Lists as Notepad ("Unicode", "UTF-8 with BOM") and PowerShell (5's ">" and Out-File;
// -Encoding BigEndianUnicode) save them are read as the text they hold: "unhide" shows the latest
// hidden window and writes the rest back in the tool's own form, the note in the ANSI code page
// (1252: "é" is E9). A list with a zero byte, or no text after its mark, is refused with a report
// that names it, and stays whole, its window hidden. TolvaneList.exe reads through the same load.
// A hidden list stays hidden through a save. One batch of runs, each in a folder of its own.
TEST(HandleListE2e, ListsOfEveryFormAreReadOrRefusedAndNoneIsCut) {
  FixtureWindows w(0, 8);
  ASSERT_EQ(w.handles().size(), 8u);
  std::vector<std::string> h;
  for (int32_t handle : w.handles()) h.push_back(N(handle));
  const std::u16string note = u"not\u00E9";
  auto u16 = [](const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); };
  const std::string kept = "not\xE9\r\n";  // the note, as the tool saves it
  const std::string zero = "It holds a zero byte, which no list of text lines holds";
  const struct {
    const char* name;
    std::string list;
    const char* program;  // "unhide", or a switch line of the lister
    std::string after;    // the list afterwards; the refusal's reason where `refused`
    bool refused;
  } cases[] = {
      {"UTF-16 LE", Utf16(u16("Hide=" + h[0] + "\r\n") + note + u"\r\n", false), "unhide", kept,
       false},
      {"UTF-16 BE", Utf16(u16("Hide=" + h[1] + "\r\n") + note + u"\r\n", true), "unhide", kept,
       false},
      {"UTF-8 with BOM", "\xEF\xBB\xBFHide=" + h[2] + "\r\nnot\xC3\xA9\r\n", "unhide", kept, false},
      {"a zero byte", "Hide=" + h[3] + "\r\nno" + std::string(1, '\0') + "te\r\n", "unhide", zero,
       true},
      {"garbage after a mark", "\xFF\xFE" + std::string("Hide=", 5), "unhide",
       "It begins with the byte-order mark of UTF-16, and what follows is no UTF-16 text", true},
      {"the lister on UTF-16", Utf16(u16("Hide=" + h[5] + "\r\n"), false), "/recorded /handles", "",
       false},
      {"the lister on a zero byte", "Hide=" + h[6] + "\r\n" + std::string(1, '\0'),
       "/recorded /handles", zero, true},
  };
  const TestDir hidden_list;
  hidden_list.WriteList("Hide=" + h[7] + "\r\n");
  std::vector<std::unique_ptr<TestDir>> dirs;
  std::vector<std::string> lines;
  for (const auto& c : cases) {
    dirs.push_back(std::make_unique<TestDir>());
    dirs.back()->WriteList(c.list);
    const bool lister = c.program[0] == '/';
    lines.push_back((lister ? dirs.back()->QuotedListExe() : dirs.back()->QuotedExe()) + " " +
                    c.program);
  }
  const std::string win_list = WinPath(hidden_list.list_path());
  lines.push_back("cmd /c \"attrib +h \"" + win_list + "\" & " + hidden_list.QuotedExe() +
                  " unhide & attrib \"" + win_list + "\"\"");
  const std::vector<RunResult> results = hidden_list.RunRawTogether(lines);
  ASSERT_EQ(results.size(), lines.size());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const RunResult& r = results[i];
    const bool lister = c.program[0] == '/';
    if (c.refused) {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.out, "");
      const std::string head = std::string("Exception EFOpenError in module ") +
                               (lister ? "TolvaneList.exe" : "Tolvane.exe") + " at ";
      const std::string tail = ".\r\nCannot open file \"" + WinPath(dirs[i]->list_path()) + "\". " +
                               c.after + ".\r\n\r\n";
      ASSERT_EQ(r.err.size(), head.size() + 8 + tail.size()) << r.err;
      EXPECT_EQ(r.err.substr(0, head.size()), head) << r.err;
      EXPECT_EQ(r.err.substr(head.size() + 8), tail) << r.err;
      EXPECT_EQ(dirs[i]->ReadList(), c.list);
    } else if (lister) {
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.out, h[5] + "\r\n");
      EXPECT_EQ(dirs[i]->ReadList(), c.list);
    } else {
      ExpectSilent(r, c.program);
      EXPECT_EQ(dirs[i]->ReadList(), c.after);
    }
  }
  const RunResult& attrib = results.back();
  EXPECT_EQ(attrib.exit_code, 0) << attrib.err;
  EXPECT_NE(attrib.out.find("   H   "), std::string::npos) << attrib.out;
  EXPECT_EQ(hidden_list.ReadList(), "");
  ExpectWindows(w.handles(),
                {kVisible, kVisible, kVisible, kHidden, kHidden, kHidden, kHidden, kVisible},
                "after the runs");
}

// --- the guard that runs take turns by ---------------------------------------------------------

// Holds or opens the guard of a list file from a fixture process of its own (tests/wine/guard.c).
std::unique_ptr<WineProcess> StartGuard(const std::string& list_path, const char* mode) {
  std::unique_ptr<WineProcess> process =
      WinePrefix::Main().Start({FixtureExe("guard.exe"), WinPath(list_path), mode});
  std::optional<std::string> line = process->ReadLine();
  const std::string mode_word = mode;
  EXPECT_EQ(line.value_or("(nothing)"), mode_word == "hold"   ? "held"
                                        : mode_word == "lock" ? "locked"
                                                              : "open");
  return process;
}

// A run that was killed while it held the guard does not block the next: the queue is taken over
// (abandoned), and the folder's lock is released by the system with the process. One that holds
// either without moving on (stopped in a debugger) ends the next run, after the waiting rule's
// ninety seconds, in the EFLockError report that says which, with the window and the file
// untouched.
TEST(HandleListE2e, AKilledHolderIsTakenOverAndALiveOneTimesOut) {
  TestDir t;
  TestDir t2;
  FixtureWindows w(3, 0);
  ASSERT_EQ(w.handles().size(), 3u);
  const std::string a = N(w[0]), b = N(w[1]), c = N(w[2]);
  const std::string before = "note\r\n";
  t.WriteList(before);
  t2.WriteList(before);
  {
    SCOPED_TRACE("a holder that is killed");
    // A second handle keeps the mutex alive when its holder dies, so the next run finds it
    // abandoned rather than gone.
    std::unique_ptr<WineProcess> keeper = StartGuard(t.list_path(), "open");
    std::unique_ptr<WineProcess> holder = StartGuard(t.list_path(), "hold");
    std::unique_ptr<WineProcess> locker = StartGuard(t.list_path(), "lock");
    ASSERT_EQ(kill(holder->pid(), SIGKILL), 0);
    ASSERT_EQ(kill(locker->pid(), SIGKILL), 0);
    holder->Wait(60);
    locker->Wait(60);
    RunAndExpectList(t, "hide " + a, "Hide=" + a + "\r\n" + before);
    keeper->CloseStdin();
    keeper->Wait(60);
  }
  {
    SCOPED_TRACE("holders that stay");
    const std::string list = "Hide=" + a + "\r\n" + before;
    // The queue of this session held in one folder, the folder's lock alone in the other.
    std::unique_ptr<WineProcess> holder = StartGuard(t.list_path(), "hold");
    std::unique_ptr<WineProcess> locker = StartGuard(t2.list_path(), "lock");
    std::vector<RunResult> r =
        t.RunRawTogether({t.QuotedExe() + " top " + b, t2.QuotedExe() + " top " + c});
    holder->CloseStdin();
    holder->Wait(60);
    locker->CloseStdin();
    locker->Wait(60);
    ASSERT_EQ(r.size(), 2u);
    const std::string whys[] = {
        "Another run of the tool held it for 90 seconds without moving on (stopped in a "
        "debugger, or suspended)",
        "A run of the tool on this computer or another held it for 90 seconds without moving "
        "on (stopped in a debugger or suspended, or cut off from the folder)"};
    const TestDir* dirs[] = {&t, &t2};
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(r[i].exit_code, 1);
      EXPECT_EQ(r[i].out, "");
      const std::string head = "Exception EFLockError in module Tolvane.exe at ";
      const std::string tail = ".\r\nCannot lock file \"" + WinPath(dirs[i]->list_path()) + "\". " +
                               whys[i] + ".\r\n\r\n";
      ASSERT_EQ(r[i].err.size(), head.size() + 8 + tail.size()) << r[i].err;
      EXPECT_EQ(r[i].err.substr(0, head.size()), head) << r[i].err;
      EXPECT_EQ(r[i].err.substr(head.size() + 8), tail) << r[i].err;
    }
    EXPECT_EQ(t.ReadList(), list);
    EXPECT_EQ(t2.ReadList(), before);
  }
  ExpectWindows(w.handles(), {kHidden, kVisible, kVisible}, "after the holders");
}

// --- runs at the same time ---------------------------------------------------------------------

TEST(HandleListE2e, EightHidesTogetherLeaveEightRecords) {
  TestDir t;
  FixtureWindows w(8, 0);
  ASSERT_EQ(w.handles().size(), 8u);
  std::vector<std::string> args, wanted;
  for (int32_t handle : w.handles()) {
    args.push_back("hide " + N(handle));
    wanted.push_back("Hide=" + N(handle));
  }
  std::vector<RunResult> results = t.RunTogether(args);
  ASSERT_EQ(results.size(), args.size());
  for (size_t i = 0; i < results.size(); ++i) ExpectSilent(results[i], args[i]);

  std::string list = t.ReadList().value_or("");
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(SortedLines(list), wanted) << list;
  ExpectNoSaveLeftovers(t.dir());
  ExpectWindows(w.handles(), std::vector<Want>(8, kHidden), "after the hides");
}

// Load for a test: `count` processes that burn CPU at the runs' own priority, started by the test
// and stopped by their pids when it ends.
class CpuBurners {
 public:
  explicit CpuBurners(int count) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        for (volatile unsigned long n = 0;; n = n + 1) {
        }
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  CpuBurners(const CpuBurners&) = delete;
  CpuBurners& operator=(const CpuBurners&) = delete;
  ~CpuBurners() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }

 private:
  std::vector<pid_t> pids_;
};

// A batch file or a launcher may start one run per window, all at once, on a machine that is
// busy: the test loads it with CPU burners of twice its cores, at the runs' priority. Each run
// then takes seconds to reach its first line and a turn at the guard can take seconds, so the
// queue at the guard takes minutes: a run waits while the runs ahead of it take their turns,
// however slowly. None fails, round after round, and none loses a record.
TEST(HandleListE2e, AHundredAndTwentyEightRunsAtOnceAllTakeTheirTurn) {
  constexpr int kRuns = 128;
  constexpr int kRounds = 2;
  TestDir t;
  FixtureWindows w(kRuns, 0);
  ASSERT_EQ(w.handles().size(), size_t(kRuns));
  const CpuBurners load(2 * int(std::thread::hardware_concurrency()));
  std::vector<std::string> hides, unhides, wanted;
  for (int32_t handle : w.handles()) {
    hides.push_back("hide " + N(handle));
    unhides.push_back("unhide " + N(handle));
    wanted.push_back("Hide=" + N(handle));
  }
  std::sort(wanted.begin(), wanted.end());
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    std::vector<RunResult> results = t.RunTogether(hides);
    ASSERT_EQ(results.size(), hides.size());
    double last = 0;
    for (size_t i = 0; i < results.size(); ++i) {
      ExpectSilent(results[i], hides[i]);
      last = std::max(last, results[i].seconds);
    }
    std::cout << "[          ] " << kRuns << " hides at once, the last ended after " << last << " s"
              << std::endl;
    const std::string list = t.ReadList().value_or("");
    EXPECT_EQ(SortedLines(list), wanted) << list;
    ExpectWindows(w.handles(), std::vector<Want>(kRuns, kHidden), "after the hides");

    results = t.RunTogether(unhides);
    ASSERT_EQ(results.size(), unhides.size());
    last = 0;
    for (size_t i = 0; i < results.size(); ++i) {
      ExpectSilent(results[i], unhides[i]);
      last = std::max(last, results[i].seconds);
    }
    std::cout << "[          ] " << kRuns << " unhides at once, the last ended after " << last
              << " s" << std::endl;
    EXPECT_EQ(t.ReadList(), "");
    ExpectWindows(w.handles(), std::vector<Want>(kRuns, kVisible), "after the unhides");
  }
  ExpectNoSaveLeftovers(t.dir());
}

// One folder under two spellings: C:\ is the prefix's drive_c and Z:\ the host's root, so
// C:\<name> and Z:\<prefix>\drive_c\<name> are the same folder. Runs through either spelling
// take one guard, so hides started together, half through each, all succeed and leave all their
// records, round after round. Under emulation a run holds the guard for half a second to a
// second while the others start, so many more runs at once than these would wait out the
// guard's ten seconds through one spelling too on a loaded machine.
TEST(HandleListE2e, HidesThroughTwoSpellingsOfOneFolderTakeTurns) {
  constexpr int kRuns = 6;
  constexpr int kRounds = 5;
  TestDir t;
  const std::string name = "tolvane-two-spellings";
  const std::string folder = WinePrefix::Main().path() + "/drive_c/" + name;
  fs::create_directories(folder);
  fs::copy_file(t.exe(), folder + "/Tolvane.exe", fs::copy_options::overwrite_existing);
  const std::string spellings[] = {"\"C:\\" + name + "\\Tolvane.exe\"",
                                   "\"" + WinPath(folder + "/Tolvane.exe") + "\""};
  FixtureWindows w(kRuns, 0);
  ASSERT_EQ(w.handles().size(), size_t(kRuns));
  std::vector<std::string> wanted;
  for (int32_t handle : w.handles()) wanted.push_back("Hide=" + N(handle));
  std::sort(wanted.begin(), wanted.end());

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    std::vector<std::string> lines;
    for (int i = 0; i < kRuns; ++i) lines.push_back(spellings[i % 2] + " hide " + N(w[size_t(i)]));
    std::vector<RunResult> results = t.RunRawTogether(lines);
    ASSERT_EQ(results.size(), lines.size());
    double longest = 0;
    for (size_t i = 0; i < results.size(); ++i) {
      ExpectSilent(results[i], lines[i]);
      longest = std::max(longest, results[i].seconds);
    }
    std::printf("round %d: %d hides together, the last ended after %.2f s\n", round + 1, kRuns,
                longest);

    std::string list = ReadFile(folder + "/HandleList.txt").value_or("");
    EXPECT_EQ(SortedLines(list), wanted) << list;
    ExpectWindows(w.handles(), std::vector<Want>(kRuns, kHidden), "after the hides");

    ExpectSilent(t.RunRaw(spellings[round % 2] + " unhide all"), "unhide all");
    EXPECT_EQ(ReadFile(folder + "/HandleList.txt"), "");
  }
  ExpectWindows(w.handles(), std::vector<Want>(kRuns, kVisible), "after the last unhide all");
  fs::remove_all(folder);
}

// --- runs ended at any instant ----------------------------------------------------------------

bool HasLine(const std::optional<std::string>& list, const std::string& line) {
  return list && ("\r\n" + *list).find("\r\n" + line + "\r\n") != std::string::npos;
}

// A run ended at any instant (SIGKILL stands for TerminateProcess, a launcher's time-out, a
// console closed, a logoff) never leaves a window hidden without its Hide record or topmost
// without its Top record: the record is on disk before the window changes. Nor does it leave
// a record that the next runs take for one made elsewhere: each folder starts with a list and
// its companion HandleList.txt.made as a hide of this session left them, so that a run ended
// between writing the list and writing the companion leaves the two out of step. Every run has a
// folder of its own, so that the runs do not wait for each other and each one's instants are
// its own. A first round, not killed, shows how long a run takes here with as many at once; the
// kills of the second round are spread evenly over that time.
TEST(HandleListE2e, RunsKilledAtAnyInstantLeaveNoWindowWithoutItsRecord) {
  constexpr int kOfEach = 32;
  constexpr int kRuns = 2 * kOfEach;
  FixtureWindows w(2 * kRuns + 1, 0);
  ASSERT_EQ(w.handles().size(), size_t(2 * kRuns + 1));
  const int32_t seed = w[2 * kRuns];
  TestDir seeded;
  ASSERT_EQ(seeded.Run("hide " + N(seed)).exit_code, 0);
  const std::string seed_list = ReadFile(seeded.list_path()).value_or("");
  const std::string seed_made = ReadFile(seeded.list_path() + ".made").value_or("");
  ASSERT_EQ(seed_list, "Hide=" + N(seed) + "\r\n");
  ASSERT_EQ(seed_made.rfind("Tolvane record facts 2\r\nlist ", 0), 0u) << seed_made;
  ASSERT_NE(seed_made.find("\r\nHide=" + N(seed) + "\t"), std::string::npos) << seed_made;
  std::vector<std::unique_ptr<TestDir>> dirs;
  std::vector<std::string> cwds;
  for (int i = 0; i < 2 * kRuns; ++i) {
    dirs.push_back(std::make_unique<TestDir>());
    cwds.push_back(dirs.back()->dir());
    dirs.back()->WriteList(seed_list);
    WriteFile(dirs.back()->list_path() + ".made", seed_made);
  }
  // Run i (of either round) is a hide for even i, a top for odd i, of its own window.
  auto argvs = [&](int round) {
    std::vector<std::vector<std::string>> list;
    for (int i = 0; i < kRuns; ++i) {
      const int k = round * kRuns + i;
      list.push_back({dirs[k]->exe(), i % 2 == 0 ? "hide" : "top", N(w[k])});
    }
    return list;
  };
  auto cwds_of = [&](int round) {
    return std::vector<std::string>(cwds.begin() + round * kRuns,
                                    cwds.begin() + (round + 1) * kRuns);
  };

  std::vector<Ended> whole = StartAndKill(argvs(0), cwds_of(0), std::vector<double>(kRuns, -1));
  double longest = 0;
  for (const Ended& e : whole) longest = std::max(longest, e.seconds);

  // The instants: one in each of kOfEach equal slices of the longest run, for each command, in
  // an order shuffled so that neighbours in the start order are not killed in step.
  std::mt19937 random(std::random_device{}());
  std::vector<double> kill_after(kRuns);
  for (int kind = 0; kind < 2; ++kind) {
    std::vector<int> slices(kOfEach);
    for (int j = 0; j < kOfEach; ++j) slices[j] = j;
    std::shuffle(slices.begin(), slices.end(), random);
    std::uniform_real_distribution<double> within(0, 1);
    for (int j = 0; j < kOfEach; ++j)
      kill_after[2 * j + kind] = (slices[j] + within(random)) * longest / kOfEach;
  }
  std::vector<Ended> cut = StartAndKill(argvs(1), cwds_of(1), kill_after);

  // The whole runs' changes have all taken place (queued ones included) before the windows
  // are read; a killed run's queued change may take place later, which only ever follows its
  // record.
  std::vector<Want> made(2 * kRuns);
  std::vector<bool> of_whole_runs(2 * kRuns);
  for (int k = 0; k < 2 * kRuns; ++k) {
    made[k] = k % 2 == 0 ? kHidden : Topmost(kVisible);
    of_whole_runs[k] = k < kRuns;
  }
  const std::vector<WindowState> states =
      QueryWhenSettled(std::vector<int32_t>(w.handles().begin(), w.handles().begin() + 2 * kRuns),
                       made, of_whole_runs);
  int killed[2] = {0, 0}, changed[2] = {0, 0}, recorded_only[2] = {0, 0};
  for (int k = 0; k < 2 * kRuns; ++k) {
    const int i = k % kRuns;
    const bool hide = i % 2 == 0;
    const std::optional<std::string> list = dirs[k]->ReadList();
    const WindowState& s = states[k];
    SCOPED_TRACE((hide ? "hide " : "top ") + N(w[k]) +
                 (k < kRuns ? ", whole run" : ", killed at ") +
                 (k < kRuns ? "" : std::to_string(kill_after[i]) + " s"));
    ASSERT_TRUE(s.exists);
    const bool record = HasLine(list, (hide ? "Hide=" : "Top=") + N(w[k]));
    const bool change = hide ? !s.visible : s.topmost;
    if (change) {
      EXPECT_TRUE(record) << list.value_or("(no file)");
    }
    if (k < kRuns) {
      EXPECT_TRUE(change && record) << list.value_or("(no file)");
      continue;
    }
    killed[hide ? 0 : 1] += cut[i].killed;
    changed[hide ? 0 : 1] += change;
    recorded_only[hide ? 0 : 1] += record && !change;
  }
  std::printf(
      "killed runs: hide %d of %d (%d hidden, %d recorded only), top %d of %d (%d "
      "topmost, %d recorded only); the longest whole run took %.3f s\n",
      killed[0], kOfEach, changed[0], recorded_only[0], killed[1], kOfEach, changed[1],
      recorded_only[1], longest);
  EXPECT_GT(killed[0], 0);
  EXPECT_GT(killed[1], 0);

  // "unhide all" and "untop all" in every folder bring every window back and take its record.
  // Their exit is not what is checked: Wine's server ends a process with SIGKILL when it has not
  // left a second after its last thread ended, which a loaded machine under emulation can miss
  // after the run's work is done.
  std::vector<std::vector<std::string>> back;
  for (int k = 0; k < 2 * kRuns; ++k)
    back.push_back({dirs[k]->exe(), k % 2 == 0 ? "unhide" : "untop", "all"});
  StartAndKill(back, cwds, std::vector<double>(2 * kRuns, -1));
  QueryWhenSettled(w.handles(), std::vector<Want>(2 * kRuns + 1, kVisible),
                   std::vector<bool>(2 * kRuns + 1, true));
  for (int k = 0; k < 2 * kRuns; ++k) {
    const std::string record = (k % 2 == 0 ? "Hide=" : "Top=") + N(w[k]);
    EXPECT_FALSE(HasLine(dirs[k]->ReadList(), record)) << record;
    // The seed's record goes with "unhide all" and stays beside the top records.
    EXPECT_EQ(HasLine(dirs[k]->ReadList(), "Hide=" + N(seed)), k % 2 == 1) << k;
  }
  ExpectWindows(w.handles(), std::vector<Want>(2 * kRuns + 1, kVisible), "after unhide/untop all");
}

}  // namespace
}  // namespace tolvane::e2e
