#include "tolvane/run_tool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/failure.h"
#include "tolvane/fake_platform.h"

namespace tolvane {
namespace {

using ::testing::MatchesRegex;

// Whole runs on the fakes. RunTool puts its own allocation failure handler in place; the
// previous one is put back after each test.
struct RunToolTest : ::testing::Test {
  ~RunToolTest() override { std::set_new_handler(previous_handler); }
  std::new_handler previous_handler = std::get_new_handler();
};

// Runs the tool on `command_line` and returns its exit code.
std::uint32_t RunWith(FakePlatform& p, const std::string& command_line) {
  p.process.command_line = command_line;
  Platform platform = p.Get();
  try {
    RunTool(platform);
  } catch (const ExitCalled& exit) {
    EXPECT_EQ(p.process.exits.size(), 1u);
    return exit.code;
  }
  ADD_FAILURE() << "RunTool returned";
  return 0;
}

TEST_F(RunToolTest, UsageTextAndExitCode0) {
  for (const char* line : {"Tolvane.exe", "\"C:\\My Tools\\Tolvane.exe\" \"\" \"\"",
                           "Tolvane.exe MAXX 123", "Tolvane.exe \"max \" 123", "Tolvane.exe \""}) {
    FakePlatform p;
    EXPECT_EQ(RunWith(p, line), 0u) << line;
    EXPECT_EQ(p.process.out.bytes, FakePlatform::UsageText()) << line;
    EXPECT_EQ(p.process.err.bytes, "") << line;
  }
}

TEST_F(RunToolTest, CommandThatActsIsSilent) {
  FakePlatform p;
  p.windows.Add(123);
  EXPECT_EQ(RunWith(p, "Tolvane.exe \"\" MAX 123"), 0u);
  EXPECT_EQ(p.process.out.bytes, "");
  EXPECT_EQ(p.process.err.bytes, "");
}

// A number is ASCII digits as the system holds the command line, in UTF-16: fullwidth digits,
// which the 8-bit command line shows as ASCII ones by best fit, are no number. Arguments 3 and
// 4 of showonly are read the same way.
TEST_F(RunToolTest, NumbersAreReadFromTheUtf16CommandLine) {
  const struct {
    const char* line;       // GetCommandLineA
    const char* wide_line;  // GetCommandLineW, in UTF-8
    bool usage;
    std::vector<std::string> calls;
  } cases[] = {
      {"Tolvane.exe max 123", "Tolvane.exe max \uFF11\uFF12\uFF13", true, {}},
      {"Tolvane.exe max 65535", "Tolvane.exe max \uFF16\uFF15\uFF15\uFF13\uFF15", true, {}},
      {"Tolvane.exe max 123", "Tolvane.exe max 123", false,
       {"IsWindow(123)", "SendMessageA(123,0x112,0xF030,0)", "IsZoomed(123)"}},
      // A best-fit quote cuts the 8-bit line where the UTF-16 one has none.
      {"Tolvane.exe min \"123\"", "Tolvane.exe min \uFF02123\uFF02", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wide_line);
    FakePlatform p;
    p.windows.Add(123);
    p.process.wide_command_line = c.wide_line;
    EXPECT_EQ(RunWith(p, c.line), 0u);
    EXPECT_EQ(p.process.out.bytes, c.usage ? FakePlatform::UsageText() : "");
    EXPECT_EQ(p.windows.calls, c.calls);
  }
  FakePlatform p;
  p.windows.Add(123);
  p.process.wide_command_line = "Tolvane.exe showonly 123 \uFF11 \uFF12\uFF15\uFF10";
  EXPECT_EQ(RunWith(p, "Tolvane.exe showonly 123 1 250"), 0u);
  // Argument 3 reads as 0 (restore) and argument 4 as not a number (500 ms).
  EXPECT_THAT(p.windows.calls, ::testing::Contains("Sleep(500)"));
  EXPECT_THAT(p.windows.calls, ::testing::Contains("SendMessageA(123,0x112,0xF120,0)"));
}

// A change that did not take ends the run with the failure report and exit code 1.
TEST_F(RunToolTest, ChangeThatDidNotTakeIsReported) {
  FakePlatform p;
  p.windows.Add(123);
  p.windows.windows[123].refuses = true;
  EXPECT_EQ(RunWith(p, "Tolvane.exe max 123"), 1u);
  EXPECT_THAT(p.process.err.bytes,
              MatchesRegex("Exception EWindowError in module Tolvane.exe at [0-9A-F]+\\.\r\n"
                           "Cannot maximise window 123: its program took the change back\\.\r\n"
                           "\r\n"));
  EXPECT_EQ(p.process.out.bytes, "");
}

TEST_F(RunToolTest, ClosedStandardOutputIsReportedOnStandardError) {
  FakePlatform p;
  p.process.out.kind = HandleKind::None;
  p.process.module_base = 1;  // every address lies in the executable
  p.process.module_end = UINTPTR_MAX;
  EXPECT_EQ(RunWith(p, "Tolvane.exe"), 1u);
  EXPECT_EQ(p.process.out.bytes, "");
  ASSERT_EQ(p.process.err.writes.size(), 2u);
  EXPECT_THAT(p.process.err.writes[0],
              MatchesRegex("Exception EInOutError in module Tolvane\\.exe at [0-9A-F]{8,16}\\.\r\n"
                           "I/O error 105\\.\r\n"));
  EXPECT_EQ(p.process.err.writes[1], "\r\n");
}

// A process whose memory runs out while the failure report is being made.
struct NoMemoryForTheReport : FakeProcess {
  std::string AnsiToOem(const std::string&) override { Raise(EOutOfMemory("Out of memory")); }
};

TEST_F(RunToolTest, FailureInTheReportIsRunTimeError217) {
  FakePlatform p;
  NoMemoryForTheReport process;
  process.out.kind = HandleKind::None;  // ShowUsage fails; the fake still takes direct writes
  // A report that names a letter beyond ASCII, so that it is converted to the OEM code page.
  process.module_file_name = "C:\\Tools\\T\u00F6lvane.exe";  // UTF-8, as the system gives it
  StdOutput out(process);
  Platform platform{process, out, p.windows, p.com, p.files, p.text, p.place};
  EXPECT_THROW(RunTool(platform), ExitCalled);
  EXPECT_EQ(process.exits, std::vector<std::uint32_t>{217});
  EXPECT_THAT(process.out.bytes, MatchesRegex("Runtime error 217 at [0-9A-F]+\r\n"));
  EXPECT_NE(process.out.bytes, "Runtime error 217 at 00000000\r\n");
  EXPECT_EQ(process.err.bytes, "");
}

struct LibraryExceptionAtStart : FakeProcess {
  std::string CommandLine() override { throw std::length_error("too long"); }
};

TEST_F(RunToolTest, ExceptionThatIsNoFailureIsRunTimeError217) {
  FakePlatform p;
  LibraryExceptionAtStart process;
  StdOutput out(process);
  Platform platform{process, out, p.windows, p.com, p.files, p.text, p.place};
  EXPECT_THROW(RunTool(platform), ExitCalled);
  EXPECT_EQ(process.exits, std::vector<std::uint32_t>{217});
  EXPECT_EQ(process.out.bytes, "Runtime error 217 at 00000000\r\n");
}

TEST_F(RunToolTest, AllocationFailureHandlerIsInPlace) {
  FakePlatform p;
  RunWith(p, "Tolvane.exe");
  ASSERT_NE(std::get_new_handler(), nullptr);
  EXPECT_THROW(std::get_new_handler()(), EOutOfMemory);
}

}  // namespace
}  // namespace tolvane
