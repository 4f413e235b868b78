#include "tolvane/usage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/std_output.h"
#include "tests/fakes/fake_process.h"

namespace tolvane {
namespace {

// The text as a user sees it; each "\n" stands for CR LF.
const char kUsage[] = R"(

NAME
    Tolvane - Contrl Window to Max/Min/Tile/Hide/UnHide/Top/UnTop/ShowOnly


VERSION
    V0.3


USAGE
    Max Window:
        Tolvane.exe Max Handle

    Min Window:
        Tolvane.exe Min Handle

    Min All Window:
        Tolvane.exe MinAll

    Undo Min All Window:
        Tolvane.exe UnMinAll

    Cascade Windows:
        Tolvane.exe Cas

    Tile Horizontally Windows:
        Tolvane.exe TH

    Tile Vertically Windows:
        Tolvane.exe TV

    Hide Window:
        Tolvane.exe Hide Handle

    UnHide Window (UnHide the latest hided window if Handle is empty):
        Tolvane.exe UnHide [Handle]

    UnHide All Hided Windows:
        Tolvane.exe UnHide ALL

    Top Window:
        Tolvane.exe Top Handle

    UnTop Window (UnTop the latest Topd window if Handle is empty):
        Tolvane.exe UnTop [Handle]

    UnTop All Top Windows:
        Tolvane.exe UnTop ALL

    Show the Only Window:
       Tolvane.exe ShowOnly Handle [WindowState] [Delay]


DESCRIPTION
    Handle       - Handle number of window, e.g. 265182
    WindowState  - Restore = 0, Maxmize = 1; Default is 0
    Delay        - Delay after minimize all windows
                   Unit is MicroSecond; Default is 500


AUTHOR
    Tolvane developers
)";

std::vector<std::string> ExpectedLines() {
  std::vector<std::string> lines;
  std::string text = kUsage;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start) + "\r\n");
  }
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

TEST(UsageTest, SixtyThreeLinesOnAConsoleOneWriteEach) {
  const std::vector<std::string> lines = ExpectedLines();
  ASSERT_EQ(lines.size(), 63u);
  EXPECT_EQ(lines[62].substr(0, 5), "    T");  // the credit: four blanks, then its text
  FakeProcess process;
  process.out.kind = HandleKind::Console;
  StdOutput out(process);
  ShowUsage(out);
  EXPECT_EQ(process.out.writes, lines);
  EXPECT_TRUE(process.err.writes.empty());
}

TEST(UsageTest, FileGetsFullBuffersAndTheRestWhenFlushed) {
  const std::string text = Join(ExpectedLines());
  FakeProcess process;
  process.out.kind = HandleKind::File;
  StdOutput out(process);
  ShowUsage(out);
  const std::size_t full = text.size() / 128;
  ASSERT_EQ(process.out.writes.size(), full);
  for (const std::string& write : process.out.writes) EXPECT_EQ(write.size(), 128u);
  out.Flush();
  EXPECT_EQ(process.out.writes.size(), full + 1);
  EXPECT_EQ(process.out.bytes, text);
}

// The EInOutError that ShowUsage raises, or none.
std::unique_ptr<EInOutError> ShowUsageFailure(FakeProcess& process) {
  StdOutput out(process);
  try {
    ShowUsage(out);
  } catch (const EInOutError& e) {
    return std::make_unique<EInOutError>(e);
  }
  return nullptr;
}

TEST(UsageTest, NoStandardOutputRaisesIoError105) {
  FakeProcess process;
  process.out.kind = HandleKind::None;
  auto failure = ShowUsageFailure(process);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->Code(), 105u);
  EXPECT_EQ(failure->Message(), "I/O error 105");
  EXPECT_NE(failure->Address(), 0u);
  EXPECT_TRUE(process.write_order.empty());
}

TEST(UsageTest, StopsAtTheLineWhoseWriteFailed) {
  // Lines 1 to 3 are 10 bytes; the fourth line gets one byte through.
  FakeProcess process;
  process.out.kind = HandleKind::Console;
  process.out.capacity = 11;
  auto failure = ShowUsageFailure(process);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->Message(), "Disk full");
  EXPECT_EQ(process.out.bytes, "\r\n\r\nNAME\r\n ");
  EXPECT_EQ(process.write_order.size(), 4u);
}

TEST(UsageTest, FileWriteErrorIsRaisedOnceTheBufferGoesOut) {
  FakeProcess process;
  process.out.kind = HandleKind::File;
  process.out.fail_with = 5;
  auto failure = ShowUsageFailure(process);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->Message(), "File access denied");
  EXPECT_EQ(process.write_order.size(), 1u);
  EXPECT_EQ(process.out.bytes, "");
}

}  // namespace
}  // namespace tolvane
