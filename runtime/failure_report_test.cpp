#include "runtime/failure_report.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "runtime/failure.h"
#include "runtime/std_output.h"
#include "tests/fakes/fake_process.h"

namespace tolvane {

TOLVANE_FAILURE_KIND(ETestError, Failure);
TOLVANE_FAILURE_KIND(ETestSubError, ETestError);

namespace {

struct FailureReportTest : ::testing::Test {
  FailureReportTest() {
    process.module_file_name = "C:\\Tools\\Renamed.exe";
    process.module_name = "Renamed.exe";
    process.module_base = 0x400000;
    process.module_end = 0x500000;
  }

  // The exit code that ReportFailure ended the run with.
  std::uint32_t Report(const Failure& failure) {
    try {
      ReportFailure(failure, process, out);
    } catch (const ExitCalled& exit) {
      return exit.code;
    }
    ADD_FAILURE() << "ReportFailure returned";
    return 0;
  }

  FakeProcess process;
  StdOutput out{process};
};

TEST_F(FailureReportTest, ModuleOffsetAndMessage) {
  struct Case {
    std::uintptr_t address;
    const char* module_name;  // of the module that holds the address
    const char* message;
    const char* report;
  };
  const Case cases[] = {
      {0x401234, "Renamed.exe", "Stream write error",
       "Exception ETestError in module Renamed.exe at 00001234.\r\nStream write error.\r\n"},
      {0x4FFFFF, "user32.dll", "Ends in a dot.",
       "Exception ETestError in module user32.dll at 000FFFFF.\r\nEnds in a dot.\r\n"},
      {0x10005000, "Renamed.exe", "",
       "Exception ETestError in module Renamed.exe at 10004000.\r\n\r\n"},
      {0x3FFFFF, "user32.dll", "a.b",
       "Exception ETestError in module Renamed.exe at 003FEFFF.\r\na.b.\r\n"},
      {0, "user32.dll", "x..",
       "Exception ETestError in module Renamed.exe at 00000000.\r\nx..\r\n"},
  };
  for (const Case& c : cases) {
    process.module_name = c.module_name;
    process.err = {};
    process.exits.clear();
    ETestError failure(c.message);
    failure.SetAddress(c.address);
    EXPECT_EQ(Report(failure), 1u);
    EXPECT_EQ(process.err.writes, (std::vector<std::string>{c.report, "\r\n"})) << c.address;
    EXPECT_EQ(process.exits, std::vector<std::uint32_t>{1});
  }
}

TEST_F(FailureReportTest, NamesTheMostSpecificKind) {
  struct Case {
    const Failure& failure;
    const char* report;
  };
  const ETestSubError sub("Sub");
  const EOutOfMemory out_of_memory("Out of memory");
  const EInOutError io(105);
  const Case cases[] = {
      {sub, "Exception ETestSubError in module Renamed.exe at 00000000.\r\nSub.\r\n"},
      {out_of_memory,
       "Exception EOutOfMemory in module Renamed.exe at 00000000.\r\nOut of memory.\r\n"},
      {io, "Exception EInOutError in module Renamed.exe at 00000000.\r\nI/O error 105.\r\n"},
  };
  for (const Case& c : cases) {
    process.err = {};
    EXPECT_EQ(Report(c.failure), 1u);
    EXPECT_EQ(process.err.bytes, std::string(c.report) + "\r\n");
  }
}

TEST_F(FailureReportTest, CutTo1023CharactersBeforeTheLastLineEnd) {
  ETestError failure(std::string(2000, 'm'));
  Report(failure);
  ASSERT_EQ(process.err.writes.size(), 2u);
  const std::string line1 = "Exception ETestError in module Renamed.exe at 00000000.\r\n";
  EXPECT_EQ(process.err.writes[0], line1 + std::string(1023 - line1.size(), 'm'));
  EXPECT_EQ(process.err.writes[1], "\r\n");
}

// Messages and module names are UTF-8; to a file or a pipe the report goes in the ANSI code
// page (the fake's keeps Latin-1 letters as their byte, and has "?" for the rest), then in the
// OEM code page (the fake's shifts those bytes by one).
TEST_F(FailureReportTest, ConvertedToOem) {
  process.module_name = "T\u00F6lvane.exe";
  ETestError failure("Cannot open file \"C:\\\u00C4rger \u65E5\\HandleList.txt\". Access denied");
  failure.SetAddress(0x401000);
  for (HandleKind kind : {HandleKind::File, HandleKind::Pipe}) {
    process.err = {};
    process.err.kind = kind;
    process.oem_conversions = 0;
    Report(failure);
    EXPECT_EQ(process.err.writes[0],
              "Exception ETestError in module T\xF7lvane.exe at 00001000.\r\n"
              "Cannot open file \"C:\\\xC5rger ?\\HandleList.txt\". Access denied.\r\n");
    EXPECT_EQ(process.oem_conversions, 1);
    EXPECT_EQ(process.err.console, u"");
  }
}

// A console shows every character of the report as it is, through WriteConsole, whatever its
// code pages hold; cut to 1023 UTF-16 units, never inside a pair. ASCII goes as bytes, as to a
// file.
TEST_F(FailureReportTest, OnAConsoleEveryCharacterAsItIs) {
  process.err.kind = HandleKind::Console;
  ETestError failure("Cannot open file \"C:\\\u0141\u00F3d\u017A \u65E5\u672C \U0001F642\\HandleList.txt\"");
  Report(failure);
  EXPECT_EQ(process.err.console,
            u"Exception ETestError in module Renamed.exe at 00000000.\r\n"
            u"Cannot open file \"C:\\\u0141\u00F3d\u017A \u65E5\u672C \U0001F642\\HandleList.txt\".\r\n"
            u"\r\n");
  EXPECT_EQ(process.err.bytes, "");
  EXPECT_EQ(process.oem_conversions, 0);

  process.err = {};
  process.err.kind = HandleKind::Console;
  const std::string line1 = "Exception ETestError in module Renamed.exe at 00000000.\r\n";
  // The pair that would stand at units 1022 and 1023 goes whole.
  ETestError long_failure(std::string(1022 - line1.size(), 'm') + "\U0001F642" + "mm");
  Report(long_failure);
  EXPECT_EQ(process.err.console,
            Utf16FromUtf8(line1 + std::string(1022 - line1.size(), 'm')) + u"\r\n");

  process.err = {};
  process.err.kind = HandleKind::Console;
  ETestError ascii("Stream write error");
  Report(ascii);
  EXPECT_EQ(process.err.bytes,
            "Exception ETestError in module Renamed.exe at 00000000.\r\nStream write error.\r\n\r\n");
  EXPECT_EQ(process.err.console, u"");
}

// The executable's own path comes in UTF-8; its file name joins the report in the ANSI code
// page (the fake's shifts Latin-1 letters by 0), then goes to OEM with the rest.
TEST_F(FailureReportTest, ExecutableNameInTheAnsiThenOemCodePage) {
  process.module_file_name = "C:\\\u65E5\u672C\\T\u00F6lvane \u65E5.exe";
  ETestError failure("Stream write error");
  Report(failure);
  EXPECT_EQ(process.err.writes[0],
            "Exception ETestError in module T\xF7lvane ?.exe at 00000000.\r\n"
            "Stream write error.\r\n");
  EXPECT_EQ(process.code_page_conversions, std::vector<std::uint32_t>{kAnsiCodePage});
}

// ASCII reads the same in the OEM code page, so an ASCII report is written without asking
// for the conversion (on Windows that would load user32).
TEST_F(FailureReportTest, AsciiReportIsNotConverted) {
  ETestError failure("Cannot open file \"C:\\Tools\\HandleList.txt\". Access denied");
  Report(failure);
  EXPECT_EQ(process.err.writes[0],
            "Exception ETestError in module Renamed.exe at 00000000.\r\n"
            "Cannot open file \"C:\\Tools\\HandleList.txt\". Access denied.\r\n");
  EXPECT_EQ(process.oem_conversions, 0);
}

TEST_F(FailureReportTest, StandardOutputGoesOutFirst) {
  out.Write("NAME");
  ETestError failure("x");
  Report(failure);
  EXPECT_EQ(process.out.bytes, "NAME");
  EXPECT_EQ(process.write_order,
            (std::vector<StdStream>{StdStream::Output, StdStream::Error, StdStream::Error}));
}

TEST_F(FailureReportTest, LostWhenStandardErrorFailsExitCodeStill1) {
  process.err.fail_with = 6;
  ETestError failure("x");
  EXPECT_EQ(Report(failure), 1u);
  EXPECT_EQ(process.err.bytes, "");
}

__attribute__((noinline)) void RaiseTestError() { Raise(ETestError("raised")); }

TEST(RaiseTest, RecordsTheAddressOfItsCaller) {
  const auto function = reinterpret_cast<std::uintptr_t>(&RaiseTestError);
  try {
    RaiseTestError();
    FAIL() << "Raise returned";
  } catch (const ETestError& failure) {
    EXPECT_GT(failure.Address(), function);
    EXPECT_LT(failure.Address(), function + 4096);
    EXPECT_EQ(failure.Message(), "raised");
  }
}

TEST(OutOfMemoryTest, AllocationFailureRaisesEOutOfMemory) {
  std::new_handler previous = std::get_new_handler();
  InstallOutOfMemoryHandler();
  std::new_handler handler = std::get_new_handler();
  std::set_new_handler(previous);
  ASSERT_NE(handler, nullptr);
  try {
    handler();
    FAIL() << "the handler returned";
  } catch (const EOutOfMemory& failure) {
    EXPECT_EQ(failure.Message(), "Out of memory");
    EXPECT_NE(failure.Address(), 0u);
  }
}

TEST(EndRunTest, WritesOutStandardOutputAndIgnoresItsErrors) {
  for (std::uint32_t fail_with : {0u, 5u}) {
    FakeProcess process;
    process.out.fail_with = fail_with;
    StdOutput out(process);
    out.Write("pending");
    EXPECT_THROW(EndRun(0, process, out), ExitCalled);
    EXPECT_EQ(process.out.bytes, fail_with ? "" : "pending");
    EXPECT_EQ(process.write_order, std::vector<StdStream>{StdStream::Output});
    EXPECT_EQ(process.exits, std::vector<std::uint32_t>{0});
  }
}

TEST(RunTimeErrorTest, FixedWidthReportOnStandardOutput) {
  struct Case {
    std::uint32_t code;
    std::uintptr_t address;
    const char* text;
  };
  const Case cases[] = {
      {217, 0x0040ABCD, "Runtime error 217 at 0040ABCD"},
      {217, 0, "Runtime error 217 at 00000000"},
      {5, 0xFFFFFFFF, "Runtime error   5 at FFFFFFFF"},
      {1234, 0x10, "Runtime error1234 at 00000010"},
  };
  for (const Case& c : cases) {
    FakeProcess process;
    StdOutput out(process);
    out.Write("pending");
    EXPECT_THROW(RunTimeError(c.code, c.address, process, out), ExitCalled);
    EXPECT_EQ(process.out.bytes, std::string("pending") + c.text + "\r\n");
    EXPECT_TRUE(process.err.writes.empty());
    EXPECT_EQ(process.exits, std::vector<std::uint32_t>{c.code});
  }
}

}  // namespace
}  // namespace tolvane
