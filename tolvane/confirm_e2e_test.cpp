// What Tolvane.exe says happened, happened: windows that refuse a change make the run fail
// with a report that names them, and the list keeps only the records of changes that took;
// numbers that a message call hands to every window change no window; a change queued to a
// stopped program counts as made, and what is sent behind it wins.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/bench.h"

namespace tolvane::e2e {
namespace {

std::string N(int32_t handle) { return std::to_string(handle); }

// The failure report of a change that did not take: line 1 with the raising address checked
// for its shape only, then the message and the empty line.
void ExpectWindowReport(const RunResult& r, const std::string& message, const std::string& args) {
  const std::string head = "Exception EWindowError in module Tolvane.exe at ";
  const std::string tail = ".\r\n" + message + ".\r\n\r\n";
  EXPECT_EQ(r.exit_code, 1) << args;
  EXPECT_EQ(r.out, "") << args;
  ASSERT_EQ(r.err.size(), head.size() + 8 + tail.size()) << args << ": " << r.err;
  EXPECT_EQ(r.err.substr(0, head.size()), head) << args;
  EXPECT_EQ(r.err.substr(head.size(), 8).find_first_not_of("0123456789ABCDEF"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.substr(head.size() + 8), tail) << args;
}

void ExpectSilent(const RunResult& r, const std::string& args) {
  EXPECT_EQ(r.exit_code, 0) << args;
  EXPECT_EQ(r.out, "") << args;
  EXPECT_EQ(r.err, "") << args;
}

// Windows of a program that takes back every change (a visible one, a hidden one, a topmost
// one) beside two ordinary ones. Each command on a refusing window ends with exit 1 and a
// report that names it; the list keeps exactly the records of the changes that took; the
// ordinary windows change as asked, silently. Under Wine every program runs with the same
// rights (a full administrator's token), so "more rights" is tested over the fakes only.
TEST(Confirm, WindowsThatRefuseAreReportedAndLeaveNoRecord) {
  TestDir t;
  FixtureWindows w("rqRvv");
  ASSERT_EQ(w.handles().size(), 5u);
  const std::string r = N(w[0]), q = N(w[1]), big_r = N(w[2]), v = N(w[3]), pinned = N(w[4]);
  const std::string took_back = ": its program took the change back";

  ExpectSilent(t.Run("top " + pinned), "top " + pinned);
  EXPECT_EQ(t.ReadList(), "Top=" + pinned + "\r\n");

  ExpectWindowReport(t.Run("top " + r), "Cannot make window " + r + " topmost" + took_back, "top");
  ExpectWindowReport(t.Run("hide " + r), "Cannot hide window " + r + took_back, "hide");
  // Topmost by its program's own doing: no record, which "untop all" would take away.
  ExpectSilent(t.Run("top " + big_r), "top " + big_r);
  EXPECT_EQ(t.ReadList(), "Top=" + pinned + "\r\n");

  t.WriteList("Hide=" + q + "\r\nTop=" + big_r + "\r\nTop=" + pinned + "\r\n");
  ExpectWindowReport(t.Run("unhide " + q), "Cannot show window " + q + took_back, "unhide");
  EXPECT_EQ(t.ReadList(), "Hide=" + q + "\r\nTop=" + big_r + "\r\nTop=" + pinned + "\r\n");
  // Every record is walked: the ordinary window is released, the refusing one keeps its record.
  ExpectWindowReport(t.Run("untop all"), "Cannot release and show window " + big_r + took_back,
                     "untop all");
  EXPECT_EQ(t.ReadList(), "Hide=" + q + "\r\nTop=" + big_r + "\r\n");

  ExpectWindowReport(t.Run("max " + r), "Cannot maximise window " + r + took_back, "max");
  ExpectSilent(t.Run("hide " + v), "hide " + v);
  EXPECT_EQ(t.ReadList(), "Hide=" + v + "\r\nHide=" + q + "\r\nTop=" + big_r + "\r\n");

  ExpectStates(QueryWindows(w.handles()), {Is("v"), Is(""), Is("vt"), Is(""), Is("v")});
}

// One listing of every top-level window, hidden ones included, as "handle state" lines; the
// foreground is left out, which the window manager hands around.
std::vector<std::string> Desktop(const TestDir& t) {
  RunResult listing = t.RunList("/csv /nh");
  EXPECT_EQ(listing.exit_code, 0) << listing.err;
  std::vector<std::string> rows;
  size_t start = 0;
  while (start < listing.out.size()) {
    size_t end = listing.out.find("\r\n", start);
    if (end == std::string::npos) end = listing.out.size();
    const std::string line = listing.out.substr(start, end - start);
    start = end + 2;
    const size_t first = line.find(','), second = line.find(',', first + 1),
                 third = line.find(',', second + 1);
    std::string state = line.substr(second + 1, third - second - 1);
    const size_t foreground = state.find(" foreground");
    if (foreground != std::string::npos) state.erase(foreground, 11);
    rows.push_back(line.substr(0, first) + " " + state);
  }
  return rows;
}

// HWND_BROADCAST and -1, which SendMessage hands to every top-level window under Wine, in
// every spelling, and 65535 in fullwidth digits, which the 8-bit command line shows as ASCII
// digits: no window of the desktop changes. Each run is silent, or prints the usage text where
// the number is no number.
TEST(Confirm, NumbersThatReachEveryWindowChangeNone) {
  TestDir t;
  FixtureWindows w("vh");
  const std::vector<std::string> before = Desktop(t);
  ASSERT_GT(before.size(), 3u);
  std::vector<std::string> lines;
  std::vector<std::string> args;
  for (const char* word : {"max", "min"}) {
    for (const char* number : {"65535", "0xFFFF", "$FFFF", "x0000FFFF", "-1", "0xFFFFFFFF",
                               "\uFF16\uFF15\uFF15\uFF13\uFF15"}) {
      args.push_back(std::string(word) + " " + number);
      lines.push_back(t.QuotedExe() + " " + args.back());
    }
  }
  const std::vector<RunResult> results = t.RunRawTogether(lines, true);
  ASSERT_EQ(results.size(), args.size());
  RunResult usage = t.Run("");
  for (size_t i = 0; i < args.size(); ++i) {
    EXPECT_EQ(results[i].exit_code, 0) << args[i];
    EXPECT_EQ(results[i].err, "") << args[i];
    const bool fullwidth = args[i].find('\xEF') != std::string::npos;
    EXPECT_EQ(results[i].out, fullwidth ? usage.out : "") << args[i];
  }
  EXPECT_EQ(Desktop(t), before);
}

// A hide and a top queued to a program that is stopped (SIGSTOP), then "unhide all" and "untop
// all" while it still is: the show and the release are queued behind them and the records go.
// Once the program goes on (SIGCONT) the windows are visible and not topmost, with no record.
TEST(Confirm, WhatIsSentBehindAQueuedChangeWins) {
  TestDir t;
  FixtureWindows w("vv");
  const std::string hidden = N(w[0]), pinned = N(w[1]);
  ASSERT_EQ(kill(w.pid(), SIGSTOP), 0);
  const std::vector<std::string> runs = {"hide " + hidden, "top " + pinned, "unhide all",
                                         "untop all"};
  std::vector<RunResult> results;
  for (const std::string& args : runs) results.push_back(t.Run(args));
  EXPECT_EQ(t.ReadList(), "");
  ASSERT_EQ(kill(w.pid(), SIGCONT), 0);
  for (size_t i = 0; i < runs.size(); ++i) ExpectSilent(results[i], runs[i]);
  // The program has read every message queued to it once it reads the test's next line.
  w.FallSilent(1);
  ASSERT_TRUE(w.AnswersAgain(60));
  ExpectStates(QueryWindows(w.handles()), {Is("v"), Is("v")});
  EXPECT_EQ(t.ReadList(), "");
}

// The failure report on a console shows every character of a path as it is (to a file or a
// pipe it goes in the OEM code page, where these characters are "?"): a folder named beyond the
// ANSI code page whose HandleList.txt is a directory, so that the list cannot be replaced.
TEST(Confirm, FailureReportOnAConsoleShowsThePathAsItIs) {
  TestDir t(WinePrefix::Main(), "\u0141\u00F3d\u017A \u65E5\u672C");
  std::filesystem::create_directory(t.list_path());
  int exit_code = -1;
  std::optional<std::string> screen = ConsoleScreen(t.QuotedExe() + " unhide 5", &exit_code);
  ASSERT_TRUE(screen.has_value()) << "this Wine gives the program no console";
  EXPECT_EQ(exit_code, 1);
  const std::string head = "Exception EF";
  EXPECT_EQ(screen->substr(0, head.size()), head) << *screen;
  EXPECT_NE(screen->find(" file \"" + WinPath(t.list_path()) + "\". "), std::string::npos)
      << *screen;
}

}  // namespace
}  // namespace tolvane::e2e
