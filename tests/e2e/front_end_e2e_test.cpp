// The command front end as a user sees it: the real Tolvane.exe under Wine, its exact output
// bytes, exit codes and the windows it acts on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "tests/e2e/bench.h"

namespace tolvane::e2e {
namespace {

using ::testing::MatchesRegex;

const char* const kUsageLines[] = {
    "",
    "",
    "NAME",
    "    Tolvane - Contrl Window to Max/Min/Tile/Hide/UnHide/Top/UnTop/ShowOnly",
    "",
    "",
    "VERSION",
    "    V0.3",
    "",
    "",
    "USAGE",
    "    Max Window:",
    "        Tolvane.exe Max Handle",
    "",
    "    Min Window:",
    "        Tolvane.exe Min Handle",
    "",
    "    Min All Window:",
    "        Tolvane.exe MinAll",
    "",
    "    Undo Min All Window:",
    "        Tolvane.exe UnMinAll",
    "",
    "    Cascade Windows:",
    "        Tolvane.exe Cas",
    "",
    "    Tile Horizontally Windows:",
    "        Tolvane.exe TH",
    "",
    "    Tile Vertically Windows:",
    "        Tolvane.exe TV",
    "",
    "    Hide Window:",
    "        Tolvane.exe Hide Handle",
    "",
    "    UnHide Window (UnHide the latest hided window if Handle is empty):",
    "        Tolvane.exe UnHide [Handle]",
    "",
    "    UnHide All Hided Windows:",
    "        Tolvane.exe UnHide ALL",
    "",
    "    Top Window:",
    "        Tolvane.exe Top Handle",
    "",
    "    UnTop Window (UnTop the latest Topd window if Handle is empty):",
    "        Tolvane.exe UnTop [Handle]",
    "",
    "    UnTop All Top Windows:",
    "        Tolvane.exe UnTop ALL",
    "",
    "    Show the Only Window:",
    "       Tolvane.exe ShowOnly Handle [WindowState] [Delay]",
    "",
    "",
    "DESCRIPTION",
    "    Handle       - Handle number of window, e.g. 265182",
    "    WindowState  - Restore = 0, Maxmize = 1; Default is 0",
    "    Delay        - Delay after minimize all windows",
    "                   Unit is MicroSecond; Default is 500",
    "",
    "",
    "AUTHOR",
    "    Tolvane developers",
};

std::string UsageText() {
  std::string text;
  for (const char* line : kUsageLines) text += std::string(line) + "\r\n";
  return text;
}

TEST(FrontEndUsage, TheSixtyThreeLines) { ASSERT_EQ(std::size(kUsageLines), 63u); }

// Everything that names no action prints the same text and ends normally; to a pipe and to a
// file (the runs given together write to files).
TEST(FrontEndUsage, ForEveryLineThatNamesNoAction) {
  TestDir t;
  for (const char* args : {"", "max", "unhide alle"}) {
    SCOPED_TRACE(std::string("to a pipe, args: ") + args);
    RunResult r = t.Run(args);
    EXPECT_EQ(r.out, UsageText());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
  }
  std::vector<std::string> to_files = {"",           "\"\"",         "\"\" \"\"",
                                       "frobnicate", "unhide alle",  "maxx 123",
                                       "max 12abc",  "\"max \" 123", "min"};
  auto results = t.RunTogether(to_files);
  for (size_t i = 0; i < to_files.size(); ++i) {
    SCOPED_TRACE("to a file, args: " + to_files[i]);
    EXPECT_EQ(results[i].out, UsageText());
    EXPECT_EQ(results[i].err, "");
    EXPECT_EQ(results[i].exit_code, 0);
  }
  EXPECT_EQ(t.ReadList(), std::nullopt) << "printing the usage text touches no handle list";
}

// Line 1 of a failure report for the kind, the module name and an 8-digit upper-case offset.
std::string ReportLine1(const std::string& kind, const std::string& module) {
  return "Exception " + kind + " in module " +
         std::regex_replace(module, std::regex("\\."), "\\.") + " at [0-9A-F]{8}\\.";
}

// Splits a report into its two lines, checking the CR LF after each and the empty line after.
std::vector<std::string> ReportLines(const std::string& err) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = err.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(err.substr(at, end - at));
  EXPECT_EQ(at, err.size()) << "the report ends with CR LF";
  EXPECT_EQ(lines.size(), 3u) << err;
  if (lines.size() == 3) {
    EXPECT_EQ(lines[2], "") << "an empty line ends the report";
  }
  lines.resize(3);
  return lines;
}

// The offset of line 1 lies inside the image of the executable.
void ExpectOffsetInImage(const std::string& line1, const std::string& exe) {
  std::smatch m;
  ASSERT_TRUE(std::regex_search(line1, m, std::regex("at ([0-9A-F]{8})\\.$")));
  unsigned long offset = std::stoul(m[1], nullptr, 16);
  std::smatch size;
  const std::string headers = PeHeaders(exe);
  ASSERT_TRUE(std::regex_search(headers, size, std::regex("SizeOfImage\\s+([0-9a-fA-F]+)")));
  unsigned long image_size = std::stoul(size[1], nullptr, 16);
  EXPECT_GE(offset, 0x1000u);
  EXPECT_LT(offset, image_size);
}

// With no usable standard output the first line's check reports error 105.
TEST(FrontEndFailure, StandardOutputClosedOrInvalid) {
  TestDir t;
  std::filesystem::copy_file(t.exe(), t.Path("Other.exe"));
  struct Case {
    const char* name;
    StdHandle out;
    std::string exe_name;
  };
  for (const Case& c : {Case{"no handle", StdHandle::Null(), "Tolvane.exe"},
                        Case{"invalid handle", StdHandle::Invalid(), "Tolvane.exe"},
                        Case{"renamed executable", StdHandle::Null(), "Other.exe"}}) {
    SCOPED_TRACE(c.name);
    LaunchOptions o;
    o.out = c.out;
    RunResult r = t.RunRaw("\"" + WinPath(t.Path(c.exe_name)) + "\"", o);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.exit_code, 1);
    auto lines = ReportLines(r.err);
    EXPECT_THAT(lines[0], MatchesRegex(ReportLine1("EInOutError", c.exe_name)));
    EXPECT_EQ(lines[1], "I/O error 105.");
    ExpectOffsetInImage(lines[0], t.exe());
  }
}

// A write that fails is reported at the check after the line whose end filled the buffer:
// nothing reaches the pipe, the report names the system's code.
TEST(FrontEndFailure, StandardOutputThatCannotBeWritten) {
  TestDir t;
  LaunchOptions o;
  o.out = StdHandle::Broken();
  RunResult r = t.Run("", o);
  EXPECT_EQ(r.exit_code, 1);
  auto lines = ReportLines(r.err);
  EXPECT_THAT(lines[0], MatchesRegex(ReportLine1("EInOutError", "Tolvane.exe")));
  EXPECT_THAT(lines[1], MatchesRegex("I/O error [0-9]+\\."));
}

// The handle list cannot be replaced when a directory has its name: the report names the list
// file's full path and the system's text, and the window, recorded before it is hidden, stays
// visible.
TEST(FrontEndFailure, ReportOfAFileThatCannotBeCreated) {
  TestDir t;
  std::filesystem::create_directory(t.list_path());
  FixtureWindows w(1, 0);
  RunResult r = t.Run("hide " + std::to_string(w[0]));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exit_code, 1);
  auto lines = ReportLines(r.err);
  EXPECT_THAT(lines[0], MatchesRegex(ReportLine1("EFCreateError", "Tolvane.exe")));
  // Wine gives ERROR_ACCESS_DENIED for a directory in the way, as Windows does.
  std::string system_text = SystemMessage(5).value_or("");
  while (!system_text.empty() &&
         (static_cast<unsigned char>(system_text.back()) <= 0x20 || system_text.back() == '.'))
    system_text.pop_back();
  EXPECT_EQ(lines[1],
            ToOem("Cannot create file \"" + WinPath(t.list_path()) + "\". " + system_text + "."));
  EXPECT_TRUE(QueryWindow(w[0]).visible);
}

// Exact splitting of the raw command line: empty quote pairs are skipped, touching stretches
// join, the command word is matched after lower-casing, a blank kept by quotes is no match.
TEST(FrontEndCommandLine, SplittingAndMatchingActOnRealWindows) {
  TestDir t;
  FixtureWindows w(6, 0);
  struct Case {
    std::string args;
    bool acts;
  };
  std::vector<Case> cases = {
      {"\"\" max " + std::to_string(w[0]), true},
      {"MAX " + std::to_string(w[1]), true},
      {"Max\t" + std::to_string(w[2]), true},
      {"m\"a\"x \"" + std::to_string(w[3]) + "\"", true},
      {"\"max \" " + std::to_string(w[4]), false},
      {"max \"" + std::to_string(w[5]) + " \"", false},
  };
  for (const Case& c : cases) {
    RunResult r = t.Run(c.args);
    EXPECT_EQ(r.out, c.acts ? "" : UsageText()) << c.args;
    EXPECT_EQ(r.err, "") << c.args;
    EXPECT_EQ(r.exit_code, 0) << c.args;
  }
  auto states = QueryWindows(w.handles());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(states[i].maximised, cases[i].acts) << cases[i].args;
}

// HandleList.txt lives beside the executable, whatever the working directory and however the
// executable was named on the command line.
TEST(FrontEndCommandLine, ListFileBesideTheExecutable) {
  TestDir t;
  std::string elsewhere = t.Path("elsewhere/deeper/x", true);
  elsewhere = std::filesystem::path(elsewhere).parent_path().string();
  FixtureWindows w(2, 0);
  LaunchOptions from_elsewhere;
  from_elsewhere.cwd = elsewhere;
  RunResult by_full_path = t.Run("hide " + std::to_string(w[0]), from_elsewhere);
  RunResult by_relative_path =
      t.RunRaw("..\\..\\Tolvane.exe hide " + std::to_string(w[1]), from_elsewhere);
  for (const RunResult& r : {by_full_path, by_relative_path}) {
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
  }
  EXPECT_EQ(t.ReadList(),
            "Hide=" + std::to_string(w[1]) + "\r\nHide=" + std::to_string(w[0]) + "\r\n");
  EXPECT_FALSE(std::filesystem::exists(elsewhere + "/HandleList.txt"));
  auto states = QueryWindows(w.handles());
  EXPECT_FALSE(states[0].visible);
  EXPECT_FALSE(states[1].visible);
}

// One self-contained executable: only DLLs that every Windows has, and no compiler runtime DLL.
// user32 is loaded on first use (a window call, a byte beyond ASCII to step or convert), so
// that a run that touches no window never loads it: the import table does not name it.
TEST(FrontEndBuild, ImportsKernel32AndTheCRuntimeOnly) {
  std::string headers = PeHeaders(TolvaneExe());
  ASSERT_FALSE(headers.empty());
  EXPECT_THAT(ImportedDlls(headers), ::testing::UnorderedElementsAre("kernel32.dll", "msvcrt.dll"));
}

}  // namespace
}  // namespace tolvane::e2e
