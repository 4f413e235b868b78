#include "lister/run_lister.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "lister/state_words.h"
#include "lister/usage.h"
#include "runtime/std_output.h"
#include "tests/fakes/fake_desktop.h"
#include "tests/fakes/fake_file_system.h"
#include "tests/fakes/fake_place.h"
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
    ListerPlatform platform{process, out, err, desktop, files, text, place};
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
  FakePlace place;
};

TEST_F(RunListerTest, ListsTheWindowsAndTheRecordsOfTheFileBesideTheExecutable) {
  files.AddFile("C:\\Tools\\HandleList.txt", "Top=-5\r\nHide=77\r\nnotes\r\n");
  EXPECT_EQ(Run("TolvaneList.exe /CSV"), 0u);
  EXPECT_EQ(process.out.bytes,
            "Handle,Hex,State,Record,Pid,Process,Class,Title,Made\r\n"
            "265182,0x00040BDE,visible,,40,notepad.exe,Notepad,a.txt - Notepad,\r\n"
            "-5,0xFFFFFFFB,hidden topmost minimised,Top,40,notepad.exe,IME,Default IME,\r\n"
            "77,0x0000004D,gone,Hide,,,,,\r\n");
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
       "-5,0xFFFFFFFB,hidden topmost minimised,,40,notepad.exe,IME,Default IME,\r\n"},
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
      "caf\u00E9 \u65E5\u672C,\r\n";
  struct Case {
    const char* args;
    HandleKind kind;
    std::string bytes;
  };
  const Case cases[] = {
      {"/csv /nh /title CAF\u00C9", HandleKind::Pipe,
       "300,0x0000012C,visible,,41,????.exe,?????,caf\xE6 ??,\r\n"},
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
       "300,0x0000012C,visible,,41,x.exe,K\u241B,a\u2408b\uFFFD,\r\n", 0},
      {"/pid 41", HandleKind::Pipe, 437, head + "K?  a?b?\r\n", 2},
      {"/pid 41", HandleKind::File, 950,
       head + "K\xA3\xDB  a\xA3\xC8"
              "b?\r\n",
       2},
      {"/pid 41 /utf8", HandleKind::Pipe, 437, head + "K\u241B  a\u2408b\uFFFD\r\n", 0},
      {"/csv /pid 41", HandleKind::Pipe, 437, "300,0x0000012C,visible,,41,x.exe,K\x1B,a\bb?,\r\n",
       0},
      {"/csv /pid 41 /utf8", HandleKind::File, 437,
       "300,0x0000012C,visible,,41,x.exe,K\x1B,a\bb\u009B,\r\n", 0},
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

// /foreground lists the foreground window alone, and every listing shows it in its State; /pos
// adds the place columns, and without it no place is asked.
TEST_F(RunListerTest, ForegroundWindowAndPlaces) {
  desktop.foreground = -5;
  desktop.windows[265182].rect = {60, 60, 420, 280};
  desktop.windows[-5].minimised = true;
  desktop.windows[-5].normal = {5000, 5000, 5100, 5100};
  EXPECT_EQ(Run("TolvaneList.exe /csv /nh"), 0u);
  EXPECT_EQ(
      process.out.bytes,
      "265182,0x00040BDE,visible,,40,notepad.exe,Notepad,a.txt - Notepad,\r\n"
      "-5,0xFFFFFFFB,hidden topmost minimised foreground,,40,notepad.exe,IME,Default IME,\r\n");
  for (const char* call : {"WindowRect", "NormalPlace", "Monitors"})
    EXPECT_EQ(desktop.asked.count(call), 0u) << call;

  ResetProcess();
  EXPECT_EQ(Run("TolvaneList.exe /Foreground /handles"), 0u);
  EXPECT_EQ(process.out.bytes, "-5\r\n");

  ResetProcess();
  EXPECT_EQ(Run("TolvaneList.exe /pos /csv"), 0u);
  EXPECT_EQ(process.out.bytes,
            "Handle,Hex,State,Record,Pid,Process,Class,Title,Left,Top,Width,Height,Monitor,Made\r\n"
            "265182,0x00040BDE,visible,,40,notepad.exe,Notepad,a.txt - Notepad,60,60,360,220,1,\r\n"
            "-5,0xFFFFFFFB,hidden topmost minimised foreground,,40,notepad.exe,IME,Default IME,"
            "5000,5000,100,100,,\r\n");

  // No foreground window: nothing is listed.
  ResetProcess();
  desktop.foreground = 0;
  EXPECT_EQ(Run("TolvaneList.exe /foreground /csv"), 0u);
  EXPECT_EQ(process.out.bytes, "Handle,Hex,State,Record,Pid,Process,Class,Title,Made\r\n");
}

// Filters that match no window say so on standard error when that is a console, and only then;
// standard output and the exit code stay as they are.
TEST_F(RunListerTest, NoWindowMatchesOnAConsoleOnly) {
  struct Case {
    const char* args;
    HandleKind err;
    const char* said;  // on the console, in UTF-8
  };
  const Case cases[] = {
      {"/process notepad /handles", HandleKind::Console, ""},
      {"/process calc /handles", HandleKind::Console, "No window matches.\r\n"},
      {"/process calc /handles", HandleKind::Pipe, ""},
      {"/process calc /handles", HandleKind::File, ""},
      {"/recorded /handles", HandleKind::Console, "No window matches.\r\n"},
      {"/foreground", HandleKind::Console, "No window matches.\r\n"},
  };
  for (const Case& c : cases) {
    ResetProcess();
    process.err.kind = c.err;
    EXPECT_EQ(Run(std::string("TolvaneList.exe ") + c.args), 0u) << c.args;
    EXPECT_EQ(Utf8FromUtf16(process.err.console), c.said) << c.args;
    EXPECT_EQ(process.err.bytes, "") << c.args;
  }
  EXPECT_EQ(process.out.bytes, "Handle  Hex  State  Record  Pid  Process  Class  Title  Made\r\n");

  // No filter: an empty desktop is no surprise.
  desktop = FakeDesktop();
  ResetProcess();
  process.err.kind = HandleKind::Console;
  EXPECT_EQ(Run("TolvaneList.exe /handles"), 0u);
  EXPECT_EQ(process.err.console, u"");
}

// Titles that would forge fields or rows, in every output form and every code page of the fake
// (437 and 1252 without the fullwidth forms, 950 with the control pictures, UTF-8): every CSV
// record, read back by an RFC 4180 reader, has the header's fields, and each table line and
// handle line belongs to one window; a character that the code page lacks is "?".
TEST_F(RunListerTest, NoTitleForgesAFieldOrARow) {
  const std::vector<std::string> titles = {
      "a\uFF0C1\uFF10\uFF10\uFF0C\uFF02x\uFF02 b\u00F8\u2215z",  // fullwidth , 0 " and o/
      "\"quoted\", with, commas",
      "two\r\nlines,\"and\"\r\n300,0x0000012C,visible",
      "\u2028\u2029\u0085\uFE50\uFE51\u201C\u201D\u02BA",
  };
  desktop = FakeDesktop();
  for (std::size_t i = 0; i < titles.size(); ++i)
    desktop.Add(static_cast<WindowHandle>(100 + i),
                {true, false, false, false, 41, "C", titles[i]});
  desktop.processes = {{41, "x.exe"}};
  // Reads CSV by RFC 4180: the number of fields of each record.
  auto records = [](const std::string& csv) {
    std::vector<std::size_t> fields;
    std::size_t count = 1;
    bool quoted = false;
    for (std::size_t i = 0; i < csv.size(); ++i) {
      const char c = csv[i];
      if (quoted) {
        if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"')
          ++i;
        else if (c == '"')
          quoted = false;
      } else if (c == '"') {
        quoted = true;
      } else if (c == ',') {
        ++count;
      } else if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
        fields.push_back(count);
        count = 1;
        ++i;
      }
    }
    return fields;
  };
  for (const char* form : {"/csv", "", "/handles"}) {
    for (std::uint32_t code_page : {437u, 1252u, 950u, 65001u}) {
      for (const char* more : {"", " /utf8"}) {
        const std::string args = std::string(form) + more;
        ResetProcess();
        process.output_code_page = code_page;
        ASSERT_EQ(Run("TolvaneList.exe " + args), 0u) << args;
        const std::string& out = process.out.bytes;
        if (std::string(form) == "/csv") {
          EXPECT_EQ(records(out), std::vector<std::size_t>(titles.size() + 1, 9))
              << args << " in " << code_page << ":\n"
              << out;
        } else {
          std::vector<std::string> lines;
          for (std::size_t start = 0, end; (end = out.find("\r\n", start)) != std::string::npos;
               start = end + 2)
            lines.push_back(out.substr(start, end - start));
          const std::size_t header = *form == '\0' ? 1 : 0;
          ASSERT_EQ(lines.size(), titles.size() + header) << args << " in " << code_page;
          for (std::size_t i = 0; i < titles.size(); ++i)
            EXPECT_EQ(lines[header + i].substr(0, 4), std::to_string(100 + i) + (header ? " " : ""))
                << args << " in " << code_page;
        }
        if (std::string(form) == "/handles") continue;
        // The fake's code pages hold the Latin-1 letters, shifted by the code page's number
        // modulo 7, and no fullwidth form.
        const bool exact = code_page == 65001 || *more != '\0';
        const std::string first =
            exact ? titles[0]
                  : "a?1????x? b" + std::string(1, static_cast<char>(0xF8 - code_page % 7)) + "?z";
        const bool csv = std::string(form) == "/csv";
        EXPECT_NE(out.find((csv ? "," : "  ") + first + (csv ? ",\r\n" : "\r\n")),
                  std::string::npos)
            << args << ":\n"
            << out;
      }
    }
  }
}

TEST_F(RunListerTest, UsageTextNamesEverySwitch) {
  const std::string text = ListUsageText();
  for (const char* name :
       {"/hidden", "/visible", "/recorded", "/apps", "/foreground", "/title", "/class", "/process",
        "/pid", "/state", "/file", "/csv", "/handles", "/nh", "/pos", "/utf8", "/?"})
    EXPECT_NE(text.find(std::string(name) + " "), std::string::npos) << name;
  for (int i = 0; i < kStateWordCount; ++i)
    EXPECT_NE(text.find(std::string(StateWordName(i))), std::string::npos) << StateWordName(i);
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
