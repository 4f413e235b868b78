#include "lister/run_lister.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "lister/usage.h"
#include "runtime/std_output.h"
#include "tests/fakes/fake_desktop.h"
#include "tests/fakes/fake_file_system.h"
#include "tests/fakes/fake_process.h"
#include "tests/fakes/fake_text_compare.h"

namespace tolvane {
namespace {

using ::testing::MatchesRegex;

// Whole runs of the lister on fakes. RunLister puts its own allocation failure handler in
// place; the previous one is put back after each test.
struct RunListerTest : ::testing::Test {
  RunListerTest() {
    ResetProcess();
    desktop.Add(265182, {true, false, false, false, 40, "Notepad", "a.txt - Notepad"});
    desktop.Add(-5, {false, true, true, false, 40, "IME", "Default IME"});
    desktop.processes = {{40, "notepad.exe"}};
  }
  ~RunListerTest() override { std::set_new_handler(previous_handler); }

  // A new process for the next run.
  void ResetProcess() {
    process = FakeProcess();
    process.module_file_name = "C:\\Tools\\TolvaneList.exe";
    process.module_name = "TolvaneList.exe";
    process.module_base = 1;  // every address lies in the executable
    process.module_end = UINTPTR_MAX;
  }

  // Runs the lister on `command_line` and returns its exit code.
  std::uint32_t Run(const std::string& command_line) {
    process.command_line = command_line;
    StdOutput out(process);
    StdOutput err(process, StdStream::Error);
    ListerPlatform platform{process, out, err, desktop, files, text};
    try {
      RunLister(platform);
    } catch (const ExitCalled& exit) {
      EXPECT_EQ(process.exits.size(), 1u);
      return exit.code;
    }
    ADD_FAILURE() << "RunLister returned";
    return 0;
  }

  std::new_handler previous_handler = std::get_new_handler();
  FakeProcess process;
  FakeDesktop desktop;
  FakeFileSystem files;
  FakeTextCompare text;
};

TEST_F(RunListerTest, ListsTheWindowsAndTheRecordsOfTheFileBesideTheExecutable) {
  files.AddFile("C:\\Tools\\HandleList.txt", "Top=-5\r\nHide=77\r\nnotes\r\n");
  EXPECT_EQ(Run("TolvaneList.exe /CSV"), 0u);
  EXPECT_EQ(process.out.bytes,
            "Handle,Hex,State,Record,Pid,Process,Class,Title\r\n"
            "265182,0x00040BDE,visible,,40,notepad.exe,Notepad,a.txt - Notepad\r\n"
            "-5,0xFFFFFFFB,hidden topmost minimised,Top,40,notepad.exe,IME,Default IME\r\n"
            "77,0x0000004D,gone,Hide,,,,\r\n");
  EXPECT_EQ(process.err.bytes, "");
  EXPECT_EQ(files.Bytes("C:\\Tools\\HandleList.txt"), "Top=-5\r\nHide=77\r\nnotes\r\n");
}

TEST_F(RunListerTest, FiltersAndFormsFromTheCommandLine) {
  files.AddFile("lists\\other.txt", "Hide=265182\r\n");  // the fake keeps paths as given
  struct Case {
    const char* args;
    const char* out;
  };
  const Case cases[] = {
      {"/handles", "265182\r\n-5\r\n"},
      {"/handles /hidden", "-5\r\n"},
      {"/handles /recorded", ""},
      {"/handles /recorded /file lists\\other.txt", "265182\r\n"},
      {"/nh /title NOTEPAD /process Notepad.exe",
       "265182  0x00040BDE  visible    40  notepad.exe  Notepad  a.txt - Notepad\r\n"},
      {"\"/class\" \"IME\" /csv /nh /pid 40",
       "-5,0xFFFFFFFB,hidden topmost minimised,,40,notepad.exe,IME,Default IME\r\n"},
  };
  for (const Case& c : cases) {
    ResetProcess();
    EXPECT_EQ(Run(std::string("TolvaneList.exe ") + c.args), 0u) << c.args;
    EXPECT_EQ(process.out.bytes, c.out) << c.args;
    EXPECT_EQ(process.err.bytes, "") << c.args;
  }
}

TEST_F(RunListerTest, UsageTextOnStandardOutputOrAfterTheProblemOnStandardError) {
  EXPECT_EQ(Run("TolvaneList.exe /csv /?"), 0u);
  EXPECT_EQ(process.out.bytes, ListUsageText());
  EXPECT_EQ(process.err.bytes, "");
  EXPECT_TRUE(desktop.calls.empty());
  EXPECT_TRUE(files.calls.empty());

  ResetProcess();
  EXPECT_EQ(Run("TolvaneList.exe /csv -nh"), 2u);
  EXPECT_EQ(process.out.bytes, "");
  EXPECT_EQ(process.err.bytes, "Unknown switch: -nh\r\n" + ListUsageText());
  EXPECT_TRUE(desktop.calls.empty());
  EXPECT_TRUE(files.calls.empty());
}

// The UTF-16 command line is read whole, and the rows reach each kind of standard output as its
// reader reads them: the fake's code page 437 for a pipe (Latin-1 letters shifted by 3, "?"
// for the rest), UTF-8 with /utf8, UTF-16 on a console. A usage error beyond ASCII reaches
// standard error in the code page too.
TEST_F(RunListerTest, TextBeyondAsciiInEachOutputForm) {
  desktop.Add(300, {true, false, false, false, 41, "\u041A\u043B\u0430\u0441\u0441",
                    "caf\u00E9 \u65E5\u672C"});
  desktop.processes.push_back({41, "\u0431\u043B\u043E\u043A.exe"});
  const std::string row =
      "300,0x0000012C,visible,,41,\u0431\u043B\u043E\u043A.exe,\u041A\u043B\u0430\u0441\u0441,"
      "caf\u00E9 \u65E5\u672C\r\n";
  struct Case {
    const char* args;
    HandleKind kind;
    std::string bytes;
  };
  const Case cases[] = {
      {"/csv /nh /title CAF\u00C9", HandleKind::Pipe,
       "300,0x0000012C,visible,,41,????.exe,?????,caf\xE6 ??\r\n"},
      {"/csv /nh /process \u0411\u041B\u041E\u041A.EXE /utf8", HandleKind::Pipe, row},
      {"/csv /nh /title \u65E5\u672C /utf8", HandleKind::File, row},
      {"/csv /nh /class \u043A\u043B\u0430\u0441\u0441", HandleKind::Console, ""},
  };
  for (const Case& c : cases) {
    ResetProcess();
    process.out.kind = c.kind;
    EXPECT_EQ(Run(std::string("\"C:\\\u65E5\u672C\\TolvaneList.exe\" ") + c.args), 0u) << c.args;
    EXPECT_EQ(process.out.bytes, c.bytes) << c.args;
    EXPECT_EQ(process.out.console, c.kind == HandleKind::Console ? Utf16FromUtf8(row) : u"")
        << c.args;
    EXPECT_EQ(process.err.bytes, "") << c.args;
  }

  ResetProcess();
  EXPECT_EQ(Run("TolvaneList.exe /t\u00EEtle x"), 2u);
  EXPECT_EQ(process.err.bytes, "Unknown switch: /t\xEBtle\r\n" + ListUsageText());
}

// A window's text shows no control in the table, wherever it goes, nor in any form on a console:
// each output gets the stand-ins that it holds, a console and UTF-8 the pictures and U+FFFD, a
// code page what it has of them (the fake's 437 neither, its 950 the pictures alone), and only
// the table to a code page asks which. CSV to a file or a pipe keeps the exact text, and the
// filters match the exact text.
TEST_F(RunListerTest, WindowTextShowsNoControlInTheTableNorOnAConsole) {
  desktop.Add(300, {true, false, false, false, 41, "K\x1B", "a\bb\u009B"});
  desktop.processes.push_back({41, "x.exe"});
  const std::string head = "300  0x0000012C  visible    41  x.exe  ";
  struct Case {
    const char* args;
    HandleKind kind;
    std::uint32_t code_page;
    std::string shown;  // on a console: the UTF-16 text in UTF-8
    std::size_t holds_asked;
  };
  const Case cases[] = {
      {"/title \"a\bb\"", HandleKind::Console, 437, head + "K\u241B  a\u2408b\uFFFD\r\n", 0},
      {"/csv /class \"k\x1B\"", HandleKind::Console, 437,
       "300,0x0000012C,visible,,41,x.exe,K\u241B,a\u2408b\uFFFD\r\n", 0},
      {"/pid 41", HandleKind::Pipe, 437, head + "K?  a?b?\r\n", 2},
      {"/pid 41", HandleKind::File, 950,
       head + "K\xA3\xDB  a\xA3\xC8"
              "b?\r\n",
       2},
      {"/pid 41 /utf8", HandleKind::Pipe, 437, head + "K\u241B  a\u2408b\uFFFD\r\n", 0},
      {"/csv /pid 41", HandleKind::Pipe, 437, "300,0x0000012C,visible,,41,x.exe,K\x1B,a\bb?\r\n",
       0},
      {"/csv /pid 41 /utf8", HandleKind::File, 437,
       "300,0x0000012C,visible,,41,x.exe,K\x1B,a\bb\u009B\r\n", 0},
  };
  for (const Case& c : cases) {
    ResetProcess();
    process.out.kind = c.kind;
    process.output_code_page = c.code_page;
    EXPECT_EQ(Run(std::string("TolvaneList.exe /nh ") + c.args), 0u) << c.args;
    const bool console = c.kind == HandleKind::Console;
    EXPECT_EQ(console ? Utf8FromUtf16(process.out.console) : process.out.bytes, c.shown)
        << c.args << " to " << c.code_page;
    EXPECT_EQ(process.holds_asked.size(), c.holds_asked) << c.args;
    EXPECT_EQ(process.err.bytes, "") << c.args;
  }
}

TEST_F(RunListerTest, UsageTextNamesEverySwitch) {
  const std::string text = ListUsageText();
  for (const char* name : {"/hidden", "/visible", "/recorded", "/apps", "/title", "/class",
                           "/process", "/pid", "/file", "/csv", "/handles", "/nh", "/utf8", "/?"})
    EXPECT_NE(text.find(std::string(name) + " "), std::string::npos) << name;
  for (const char* word : {"visible", "hidden", "topmost", "minimised", "maximised", "cloaked",
                           "offscreen", "hung", "gone"})
    EXPECT_NE(text.find(std::string(word)), std::string::npos) << word;
  // Every line ends with CR LF, none in a blank, none wider than a console of 80 columns.
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = text.substr(start, end - start);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    EXPECT_LT(line.size(), 80u) << line;
    if (!line.empty()) {
      EXPECT_NE(line.back(), ' ') << line;
    }
  }
  EXPECT_EQ(start, text.size());
}

TEST_F(RunListerTest, FailuresEndInTheReportWithNothingOnStandardOutput) {
  struct Case {
    const char* what;
    const char* args;
    HandleKind out_kind;
    const char* report;
  };
  const Case cases[] = {
      {"held open", "", HandleKind::Pipe,
       "Exception EFOpenError in module TolvaneList\\.exe at [0-9A-F]{8,16}\\.\r\n"
       "Cannot open file \"C:\\\\Tools\\\\HandleList\\.txt\"\\. The process cannot access the "
       "file because it is being used by another process\\.\r\n"},
      {"no such /file", "/file nosuch.txt", HandleKind::Pipe,
       "Exception EFOpenError in module TolvaneList\\.exe at [0-9A-F]{8,16}\\.\r\n"
       "Cannot open file \"C:\\\\Work\\\\nosuch\\.txt\"\\. The system cannot find the file "
       "specified\\.\r\n"},
      {"no standard output", "/handles /hidden /visible", HandleKind::None,
       "Exception EInOutError in module TolvaneList\\.exe at [0-9A-F]{8,16}\\.\r\n"
       "I/O error 105\\.\r\n"},
  };
  for (const Case& c : cases) {
    ResetProcess();
    process.out.kind = c.out_kind;
    files = FakeFileSystem();
    files.AddFile("C:\\Tools\\HandleList.txt", "Hide=1\r\n");
    files.nodes["C:\\Tools\\HandleList.txt"].held_open = std::string(c.what) == "held open";
    EXPECT_EQ(Run(std::string("TolvaneList.exe ") + c.args), 1u) << c.what;
    EXPECT_EQ(process.out.bytes, "") << c.what;
    ASSERT_EQ(process.err.writes.size(), 2u) << c.what;
    EXPECT_THAT(process.err.writes[0], MatchesRegex(c.report)) << c.what;
    EXPECT_EQ(process.err.writes[1], "\r\n");
    EXPECT_EQ(files.guards_held, 0);
  }
}

TEST_F(RunListerTest, TheLastWriteIsCheckedToo) {
  // Enough windows for more than one write, and a pipe that takes all but the last byte.
  for (WindowHandle h = 1; h <= 400; ++h)
    desktop.Add(h, {true, false, false, false, 40, "Class", std::string(60, 't')});
  Run("TolvaneList.exe /csv");
  const std::size_t size = process.out.bytes.size();
  ASSERT_GT(size, StdOutput::kMaxWrite);

  ResetProcess();
  process.out.capacity = static_cast<std::uint32_t>(size - 1);
  EXPECT_EQ(Run("TolvaneList.exe /csv"), 1u);
  EXPECT_EQ(process.out.bytes.size(), size - 1);
  EXPECT_THAT(process.err.bytes, MatchesRegex("Exception EInOutError .*\r\nDisk full\\.\r\n\r\n"));

  // A usage error whose standard error fails ends with exit code 1.
  ResetProcess();
  process.err.fail_with = 232;
  EXPECT_EQ(Run("TolvaneList.exe /bogus"), 1u);
  EXPECT_EQ(process.out.bytes, "");
}

}  // namespace
}  // namespace tolvane
