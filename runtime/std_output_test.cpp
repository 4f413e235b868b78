#include "runtime/std_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/fake_process.h"

namespace tolvane {
namespace {

struct StdOutputTest : ::testing::Test {
  FakeProcess process;
  StdOutput out{process};

  // Writes `count` lines of `length` letters each (a line of a's, then b's, ...), and returns
  // the error taken after each.
  std::vector<std::uint32_t> WriteLines(int count, std::size_t length) {
    return WriteLines(out, count, length);
  }

  static std::vector<std::uint32_t> WriteLines(StdOutput& out, int count, std::size_t length) {
    std::vector<std::uint32_t> errors;
    for (int i = 0; i < count; ++i) {
      out.Write(std::string(length, static_cast<char>('a' + i)));
      out.WriteLineEnd();
      errors.push_back(out.TakeError());
    }
    return errors;
  }

  static std::string Lines(int count, std::size_t length) {
    std::string text;
    for (int i = 0; i < count; ++i)
      text += std::string(length, static_cast<char>('a' + i)) + "\r\n";
    return text;
  }
};

TEST_F(StdOutputTest, ConsoleIsWrittenAtEveryLineEnd) {
  process.out.kind = HandleKind::Console;
  WriteLines(2, 3);
  EXPECT_EQ(process.out.writes, (std::vector<std::string>{"aaa\r\n", "bbb\r\n"}));
  // A line longer than the buffer goes out in full buffers, its end at the line end.
  out.Write(std::string(300, 'x'));
  EXPECT_EQ(process.out.writes.size(), 4u);
  out.WriteLineEnd();
  ASSERT_EQ(process.out.writes.size(), 5u);
  EXPECT_EQ(process.out.writes[4], std::string(44, 'x') + "\r\n");
}

TEST_F(StdOutputTest, FileAndPipeAreWrittenWhenFullAndWhenFlushed) {
  for (HandleKind kind : {HandleKind::File, HandleKind::Pipe}) {
    FakeProcess process;
    process.out.kind = kind;
    StdOutput out(process);
    WriteLines(out, 10, 20);
    EXPECT_EQ(process.out.writes, std::vector<std::string>{std::string(Lines(10, 20), 0, 128)});
    out.Flush();
    EXPECT_EQ(process.out.writes.size(), 2u);
    EXPECT_EQ(process.out.writes[1].size(), 220u - 128u);
    out.Flush();
    EXPECT_EQ(process.out.writes.size(), 2u);
    EXPECT_EQ(out.TakeError(), 0u);
  }
}

TEST_F(StdOutputTest, WriteErrorIsSeenAfterTheLineDuringWhichTheBufferWentOut) {
  process.out.kind = HandleKind::File;
  process.out.fail_with = 5;
  // Five lines of 22 bytes fill 110; the sixth line fills the buffer.
  EXPECT_EQ(WriteLines(7, 20), (std::vector<std::uint32_t>{0, 0, 0, 0, 0, 5, 0}));

  FakeProcess console;
  console.out.kind = HandleKind::Console;
  console.out.fail_with = 6;
  StdOutput console_out(console);
  console_out.Write("abc");
  EXPECT_EQ(console_out.TakeError(), 0u);
  console_out.WriteLineEnd();
  EXPECT_EQ(console_out.TakeError(), 6u);
}

TEST_F(StdOutputTest, ShortWriteIsDiskFull) {
  process.out.kind = HandleKind::Pipe;
  process.out.capacity = 200;
  EXPECT_EQ(WriteLines(12, 20),
            (std::vector<std::uint32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, StdOutput::kShortWrite}));
  EXPECT_EQ(process.out.bytes, Lines(12, 20).substr(0, 200));
}

TEST_F(StdOutputTest, NoUsableHandleIsError105AtEveryUse) {
  for (HandleKind kind : {HandleKind::None, HandleKind::Unknown}) {
    FakeProcess process;
    process.out.kind = kind;
    StdOutput out(process);
    out.Flush();  // never used, so never opened: nothing to report
    EXPECT_EQ(out.TakeError(), 0u);
    out.Write("abc");
    out.WriteLineEnd();
    EXPECT_EQ(out.TakeError(), 105u);
    out.WriteLineEnd();
    EXPECT_EQ(out.TakeError(), 105u);
    out.Flush();
    EXPECT_TRUE(process.write_order.empty());
  }
}

TEST_F(StdOutputTest, WriteAllGoesOutAfterTheBufferInPiecesOnItsStream) {
  process.out.kind = HandleKind::File;
  out.Write("head");
  out.WriteAll(std::string(StdOutput::kMaxWrite + 10, 'x'));
  EXPECT_EQ(process.out.writes,
            (std::vector<std::string>{"head", std::string(StdOutput::kMaxWrite, 'x'),
                                      std::string(10, 'x')}));
  EXPECT_EQ(out.TakeError(), 0u);

  FakeProcess failing;
  failing.err.capacity = 5;
  StdOutput err(failing, StdStream::Error);
  err.WriteAll(std::string(StdOutput::kMaxWrite * 2, 'y'));
  EXPECT_EQ(err.TakeError(), StdOutput::kShortWrite);
  EXPECT_EQ(failing.write_order, std::vector<StdStream>{StdStream::Error});  // stops there
  EXPECT_EQ(failing.err.bytes, "yyyyy");

  FakeProcess none;
  none.err.kind = HandleKind::None;
  StdOutput missing(none, StdStream::Error);
  missing.WriteAll("");
  EXPECT_EQ(missing.TakeError(), StdOutput::kNotOpen);
}

// Text beyond ASCII as the reader of each kind of handle reads it: a console as UTF-16, a file
// or a pipe in the output code page (this fake's 437 shifts Latin-1 letters by 437 % 7 = 3
// and has "?" for every other character) or in strict UTF-8.
TEST(WriteAllTextTest, FormByKindOfHandle) {
  const std::string text = "caf\u00E9 \u65E5\U0001F642 \xED\xA0\xBD!";  // a lone surrogate last
  struct Case {
    const char* name;
    HandleKind kind;
    TextBytes bytes;
    std::string expected_bytes;
    std::vector<std::uint32_t> code_pages_asked;
  };
  const Case cases[] = {
      {"pipe, code page", HandleKind::Pipe, TextBytes::kOutputCodePage, "caf\xE6 ?? ?!", {437}},
      {"file, code page", HandleKind::File, TextBytes::kOutputCodePage, "caf\xE6 ?? ?!", {437}},
      {"unknown kind", HandleKind::Unknown, TextBytes::kOutputCodePage, "", {}},
      {"pipe, UTF-8",
       HandleKind::Pipe,
       TextBytes::kUtf8,
       "caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x99\x82 \xEF\xBF\xBD!",
       {}},
      {"file, UTF-8",
       HandleKind::File,
       TextBytes::kUtf8,
       "caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x99\x82 \xEF\xBF\xBD!",
       {}},
      {"console, code page", HandleKind::Console, TextBytes::kOutputCodePage, "", {}},
      {"console, UTF-8", HandleKind::Console, TextBytes::kUtf8, "", {}},
  };
  for (const Case& c : cases) {
    FakeProcess process;
    process.out.kind = c.kind;
    StdOutput out(process);
    out.WriteAllText(text, c.bytes);
    EXPECT_EQ(out.TakeError(), c.kind == HandleKind::Unknown ? StdOutput::kNotOpen : 0u) << c.name;
    EXPECT_EQ(process.out.bytes, c.expected_bytes) << c.name;
    EXPECT_EQ(process.code_page_conversions, c.code_pages_asked) << c.name;
    EXPECT_EQ(process.out.console, c.kind == HandleKind::Console ? Utf16FromUtf8(text) : u"")
        << c.name;
  }
}

TEST(WriteAllTextTest, AsciiGoesOutAsItIsWithoutAskingTheCodePage) {
  FakeProcess process;
  StdOutput out(process);
  out.Write("first ");
  out.WriteAllText("Handle,Title\r\n1,\"a\"\r\n", TextBytes::kOutputCodePage);
  EXPECT_EQ(process.out.bytes, "first Handle,Title\r\n1,\"a\"\r\n");
  EXPECT_TRUE(process.code_page_conversions.empty());
}

// A console takes at most kMaxWrite / 2 units a write, and a surrogate pair never straddles two
// writes; a failing write stops the rest and is the error kept.
TEST(WriteAllTextTest, ConsoleWritesInPiecesThatKeepPairsWhole) {
  FakeProcess process;
  process.out.kind = HandleKind::Console;
  StdOutput out(process);
  const std::size_t half = StdOutput::kMaxWrite / 2;
  const std::string text = std::string(half - 1, 'a') + "\U0001F642" + std::string(half, 'b');
  out.WriteAllText(text, TextBytes::kOutputCodePage);
  EXPECT_EQ(out.TakeError(), 0u);
  EXPECT_EQ(process.out.console, Utf16FromUtf8(text));
  ASSERT_EQ(process.out.writes.size(), 3u);
  EXPECT_EQ(process.out.writes[0], std::string(half - 1, 'a'));
  EXPECT_EQ(process.out.writes[1], "\U0001F642" + std::string(half - 2, 'b'));
  EXPECT_EQ(process.out.writes[2], std::string(2, 'b'));

  FakeProcess failing;
  failing.out.kind = HandleKind::Console;
  failing.out.fail_with = 6;
  StdOutput broken(failing);
  broken.WriteAllText(text, TextBytes::kOutputCodePage);
  EXPECT_EQ(broken.TakeError(), 6u);
  EXPECT_EQ(failing.write_order.size(), 1u);
}

TEST(EInOutErrorTest, Messages) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {2, "File not found"},          {3, "Invalid filename"},          {4, "Too many open files"},
      {5, "File access denied"},      {100, "Read beyond end of file"}, {101, "Disk full"},
      {106, "Invalid numeric input"}, {105, "I/O error 105"},           {6, "I/O error 6"},
      {1784, "I/O error 1784"},
  };
  for (const auto& [code, message] : cases) {
    EInOutError error(code);
    EXPECT_EQ(error.Message(), message);
    EXPECT_EQ(error.Code(), code);
    EXPECT_STREQ(error.KindName(), "EInOutError");
  }
}

}  // namespace
}  // namespace tolvane
