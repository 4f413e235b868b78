// The stateless window commands end to end: max and min on real fixture windows, and the
// desktop-wide commands through COM, first against Wine's own "Shell.Application" (whose
// desktop methods report E_NOTIMPL), then against shell_double.dll registered in its place in
// a prefix of this suite's own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/bench.h"
#include "tests/wine/shell_double_clsid.h"

namespace tolvane::e2e {
namespace {

std::string Hex(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
  return text;
}

// The tool's message for a status: the platform's text without trailing dots, blanks and
// control characters, or "OLE error XXXXXXXX" when none remains or the text does not fit
// the tool's 256-character buffer.
std::string StatusText(uint32_t code, WinePrefix& prefix) {
  std::string text = SystemMessage(code, 0, prefix).value_or("");
  if (text.size() > 255) text.clear();
  while (!text.empty() && (static_cast<unsigned char>(text.back()) <= 32 || text.back() == '.'))
    text.pop_back();
  if (!text.empty()) return text;
  char fallback[32];
  std::snprintf(fallback, sizeof fallback, "OLE error %.8X", code);
  return fallback;
}

// Checks `err` against the two-line failure report and its closing empty line; the raising
// address is only checked for its shape.
void ExpectReport(const std::string& err, const std::string& kind, const std::string& message) {
  const std::string head = "Exception " + kind + " in module Tolvane.exe at ";
  std::string line2 = message.empty() || message.back() == '.' ? message : message + ".";
  const std::string tail = ".\r\n" + line2 + "\r\n\r\n";
  ASSERT_GE(err.size(), head.size() + 8) << err;
  EXPECT_EQ(err.substr(0, head.size()), head) << err;
  EXPECT_EQ(err.substr(head.size(), 8).find_first_not_of("0123456789ABCDEF"), std::string::npos)
      << err;
  EXPECT_EQ(err.substr(head.size() + 8), tail) << err;
}

void ExpectSilent(const RunResult& result, const std::string& args) {
  EXPECT_EQ(result.exit_code, 0) << args;
  EXPECT_EQ(result.out, "") << args;
  EXPECT_EQ(result.err, "") << args;
}

WindowState Normal() {
  WindowState state;
  state.exists = true;
  state.visible = true;
  return state;
}
WindowState Maximised() {
  WindowState state = Normal();
  state.maximised = true;
  return state;
}
WindowState Minimised() {
  WindowState state = Normal();
  state.minimised = true;
  return state;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// --- Plain Wine: window manager commands, usage text, and Wine's own shell object ---------

TEST(WindowCommands, MaxAndMinActOnTheGivenWindowOnly) {
  FixtureWindows windows(5, 0);
  TestDir dir;
  const std::vector<std::string> runs = {
      "max " + std::to_string(windows[0]),  // decimal
      "min 0x" + Hex(windows[1]),           // 0x hexadecimal
      "MIN x" + Hex(windows[2]) + " all",   // a handle wins over "all"; no shell call
      "min " + std::to_string(windows[4]),
      "Max $" + Hex(windows[4]),  // $ hexadecimal, from minimised to maximised
  };
  for (const std::string& args : runs) ExpectSilent(dir.Run(args), args);
  ExpectStates(QueryWindows(windows.handles()),
               {Maximised(), Minimised(), Minimised(), Normal(), Maximised()});
}

TEST(WindowCommands, ArgumentsThatDoNotFitPrintTheUsageText) {
  FixtureWindows windows(1, 0);
  TestDir dir;
  const std::string handle = std::to_string(windows[0]);
  // Each would fail with the shell report or change the window if it acted.
  const std::vector<std::string> runs = {"max", "max abc", "min alle", "showonly 0 1 10",
                                         "showonly abc " + handle};
  for (const std::string& args : runs) {
    RunResult result = dir.Run(args);
    EXPECT_EQ(result.exit_code, 0) << args;
    EXPECT_EQ(result.err, "") << args;
    std::vector<std::string> lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 63u) << args;
    EXPECT_EQ(lines[2], "NAME") << args;
    EXPECT_EQ(lines[12], "        Tolvane.exe Max Handle") << args;
    EXPECT_EQ(lines[51], "       Tolvane.exe ShowOnly Handle [WindowState] [Delay]") << args;
  }
  ExpectStates(QueryWindows(windows.handles()), {Normal()});
}

// Wine's shell object exists and knows the names, but every desktop method reports an
// exception with E_NOTIMPL and no description.
TEST(WindowCommands, WineShellReportsNotImplemented) {
  FixtureWindows windows(2, 0);
  TestDir dir;
  ExpectSilent(dir.Run("max " + std::to_string(windows[1])), "max");
  const std::string message = StatusText(0x80004001u, WinePrefix::Main());
  for (const char* args : {"minall", "unminall", "cas", "th", "tv", "Min ALL"}) {
    SCOPED_TRACE(args);
    RunResult result = dir.Run(args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    ExpectReport(result.err, "EOleException", message);
  }
  ExpectStates(QueryWindows(windows.handles()), {Normal(), Maximised()});
}

// --- shell_double.dll in place of "Shell.Application" -----------------------------------

// A prefix with the double registered, the double's own directory, and a directory with
// Tolvane.exe run in that prefix. Shared by the suite: each test sets the answer and empties
// the log.
class ShellDouble : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The double's home: its control file and log lie beside it.
    home_ = new TestDir();
    std::string dll = home_->Path("shell_double.dll");
    WriteFile(dll, ReadFile(FixtureExe("shell_double.dll")).value());
    std::string reg = home_->Path("shell_double.reg");
    WriteFile(reg, RegistrationText(WinPath(dll)));
    prefix_ = WinePrefix::Derive({reg}).release();
    dir_ = new TestDir(*prefix_);
  }

  static void TearDownTestSuite() {
    delete dir_;
    delete prefix_;
    delete home_;
    dir_ = nullptr;
    prefix_ = nullptr;
    home_ = nullptr;
  }

  static std::string RegistrationText(const std::string& dll_win_path) {
    std::string escaped;
    for (char c : dll_win_path) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    const std::string clsid = TOLVANE_SHELL_DOUBLE_CLSID;
    std::string text = "REGEDIT4\r\n\r\n";
    text += "[HKEY_LOCAL_MACHINE\\Software\\Classes\\Shell.Application\\CLSID]\r\n";
    text += "@=\"" + clsid + "\"\r\n\r\n";
    text += "[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\" + clsid + "\\InprocServer32]\r\n";
    text += "@=\"" + escaped + "\"\r\n";
    text += "\"ThreadingModel\"=\"Apartment\"\r\n";
    return text;
  }

  // The double's next answer, as a line of its control file.
  void Answer(const std::string& control) {
    WriteFile(home_->Path("shell_double.ctl"), control + "\r\n");
    WriteFile(home_->Path("shell_double.log"), "");
  }

  // The double's log: each line without its time, and without the lines of its watch.
  std::string Log() {
    std::optional<std::string> log = ReadFile(home_->Path("shell_double.log"));
    if (!log) return "<no log>";
    std::string calls;
    for (const auto& [ms, line] : Timed(*log)) {
      if (line.rfind("Window ", 0) != 0 && line.rfind("Ended ", 0) != 0) calls += line + "\n";
    }
    return calls;
  }

  // The log's lines with the milliseconds at which the double wrote each.
  static std::vector<std::pair<double, std::string>> Timed(const std::string& log) {
    std::vector<std::pair<double, std::string>> lines;
    for (const std::string& line : Lines(log)) {
      const size_t blank = line.find(' ');
      if (blank == std::string::npos) {
        ADD_FAILURE() << "a log line without its time: " << line;
        continue;
      }
      lines.emplace_back(std::stod(line.substr(0, blank)), line.substr(blank + 1));
    }
    return lines;
  }

  // Has the double tell the state of `window` at the next run's first Invoke and as it ends.
  void Watch(int32_t window) {
    WriteFile(home_->Path("shell_double.watch"), std::to_string(window) + "\r\n");
  }
  void StopWatching() { std::filesystem::remove(home_->Path("shell_double.watch")); }

  // From the double's log of a showonly run: the watched window's state at MinimizeAll and as
  // the run ended, and the milliseconds between the two. The command pauses between the shell's
  // call and the window's change, and its process ends after the change, so the spacing is
  // never less than the pause, however loaded the machine: load only lengthens it. (That the
  // pause comes before the change is the unit tests' order of calls.)
  struct Spacing {
    std::string before, after;
    double ms = -1;
  };
  Spacing FromMinimizeAllToTheEnd() {
    const std::string log = ReadFile(home_->Path("shell_double.log")).value_or("");
    Spacing spacing;
    double invoked = -1;
    for (const auto& [ms, line] : Timed(log)) {
      if (line.rfind("Window ", 0) == 0) spacing.before = line.substr(7);
      if (line.rfind("Invoke MinimizeAll ", 0) == 0) invoked = ms;
      if (line.rfind("Ended ", 0) == 0 && invoked >= 0) {
        spacing.after = line.substr(6);
        spacing.ms = ms - invoked;
      }
    }
    if (spacing.ms < 0) ADD_FAILURE() << "no MinimizeAll and end in the log:\n" << log;
    return spacing;
  }

  std::string Text(uint32_t code) {
    auto known = texts_.find(code);
    if (known != texts_.end()) return known->second;
    return texts_[code] = StatusText(code, *prefix_);
  }

  // The log of one well-formed call of `method`.
  static std::string Call(const std::string& method) {
    std::string log = "CreateInstance\n";
    log += "GetIDsOfNames " + method + " names=1 riid=null\n";
    log += "Invoke " + method + " member=1 riid=null flags=1 cArgs=0 cNamedArgs=0 result=0";
    log += " excepinfo=1 argerr=0\n";
    log += "Released\n";
    return log;
  }

  static TestDir* home_;
  static WinePrefix* prefix_;
  static TestDir* dir_;
  static std::map<uint32_t, std::string> texts_;
};

TestDir* ShellDouble::home_ = nullptr;
WinePrefix* ShellDouble::prefix_ = nullptr;
TestDir* ShellDouble::dir_ = nullptr;
std::map<uint32_t, std::string> ShellDouble::texts_;

TEST_F(ShellDouble, EachCommandCallsItsMethodOnce) {
  const struct {
    const char* args;
    const char* method;
  } cases[] = {
      {"minall", "MinimizeAll"},  {"unminall", "UndoMinimizeALL"}, {"cas 123 x", "CascadeWindows"},
      {"th", "TileHorizontally"}, {"TV", "TileVertically"},        {"min All", "MinimizeAll"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Answer("ok");
    ExpectSilent(dir_->Run(c.args), c.args);
    EXPECT_EQ(Log(), Call(c.method));
  }
}

TEST_F(ShellDouble, FailuresReachTheReport) {
  const struct {
    const char* args;
    const char* control;
    const char* kind;
    std::string message;  // empty: the system's text for `code`
    uint32_t code;
    bool invoked;
  } cases[] = {
      {"minall", "false", "EOleSysError", "", 1, true},
      {"cas", "exception 80004005 Drive A: not ready. Retry later. \\r\\n", "EOleException",
       "Drive A: not ready. Retry later", 0, true},
      {"th", "exception 80004005", "EOleException", "", 0x80004005u, true},
      {"tv", "exception 800401F3  . .\\r\\n", "EOleException", "", 0x800401F3u, true},
      {"minall", "exception 0", "EOleException", "", 0, true},
      {"minall", "unknown", "EOleError", "Method 'MinimizeAll' not supported by automation object",
       0, false},
      {"unminall", "unknown", "EOleError",
       "Method 'UndoMinimizeALL' not supported by automation object", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.args) + " / " + c.control);
    Answer(c.control);
    RunResult result = dir_->Run(c.args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    ExpectReport(result.err, c.kind, c.message.empty() ? Text(c.code) : c.message);
    std::string log = Log();
    EXPECT_EQ(log.find("Invoke ") != std::string::npos, c.invoked) << log;
    EXPECT_NE(log.find("Released\n"), std::string::npos) << log;  // released on the way out
  }
}

TEST_F(ShellDouble, CreationFailureNamesTheProgId) {
  Answer("create 80004002");
  RunResult result = dir_->Run("minall");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  ExpectReport(result.err, "EOleSysError", Text(0x80004002u) + ", ProgID: \"Shell.Application\"");
  EXPECT_EQ(Log(), "CreateInstance\n");
}

// showonly: MinimizeAll, the pause, then the one window restored (WindowState 0, the
// default) or maximised. The double minimises nothing, so the other window shows what the
// command itself touched; and it tells when the one window changed, so the pause is seen in the
// spacing of its log, never in how long a run took.
TEST_F(ShellDouble, ShowOnlyPausesThenRestoresOrMaximises) {
  FixtureWindows windows(2, 0, *prefix_);
  const std::string target = std::to_string(windows[0]);
  Answer("ok");
  ExpectSilent(dir_->Run("min " + target), "min");

  Watch(windows[0]);
  const struct {
    std::string args;
    double pause_ms;
    const char* before;
    const char* after;
    std::vector<WindowState> states;
  } runs[] = {
      // Restored after the default pause.
      {"showonly " + target, 1000, "minimised", "normal", {Normal(), Normal()}},
      {"showonly " + target + " 1 0", 0, "normal", "maximised", {Maximised(), Normal()}},
      {"SHOWONLY 0x" + Hex(windows[0]) + " 0 3000",
       3000,
       "maximised",
       "normal",
       {Normal(), Normal()}},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.args);
    Answer("ok");
    ExpectSilent(dir_->Run(run.args), run.args);
    EXPECT_EQ(Log(), Call("MinimizeAll"));
    ExpectStates(QueryWindows(windows.handles(), *prefix_), run.states);
    const Spacing spacing = FromMinimizeAllToTheEnd();
    EXPECT_EQ(spacing.before, run.before);
    EXPECT_EQ(spacing.after, run.after);
    EXPECT_GE(spacing.ms, run.pause_ms);
  }

  // A failing shell call ends the command before the pause and the maximise. The pause asked
  // is some 24 days: a run that made it would meet the bench's time-out and fail.
  StopWatching();
  Answer("false");
  RunResult result = dir_->Run("showonly " + target + " 1 2147483647");
  EXPECT_EQ(result.exit_code, 1);
  ExpectReport(result.err, "EOleSysError", Text(1));
  ExpectStates(QueryWindows(windows.handles(), *prefix_), {Normal(), Normal()});
}

// showonly of a window whose program does not read its messages: the run ends without waiting
// for it (it starts 1.5 s into a silence that only the test ends: a run that waited would meet
// the bench's time-out), and the window is maximised once its program reads its messages
// again.
TEST_F(ShellDouble, ShowOnlyOfASilentWindowDoesNotWaitForIt) {
  FixtureWindows windows(1, 0, *prefix_);
  const std::string target = std::to_string(windows[0]);
  Answer("ok");
  windows.FallSilent(kSilentUntilAnswered);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  RunResult result = dir_->Run("showonly " + target + " 1 0");
  ExpectSilent(result, "showonly");
  EXPECT_EQ(Log(), Call("MinimizeAll"));
  windows.Answer();
  ASSERT_TRUE(windows.AnswersAgain(60)) << "the program did not answer";
  ExpectStates(QueryWindows(windows.handles(), *prefix_), {Maximised()});
}

}  // namespace
}  // namespace tolvane::e2e
