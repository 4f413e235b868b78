#include "tolvane/stateless_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolvane/fake_platform.h"
#include "window/shell_desktop.h"

namespace tolvane {
namespace {

// The window calls and the shell methods asked for, in the order made across both fakes.
struct Timeline {
  explicit Timeline(FakePlatform& p) : platform(p) {
    p.com.on_call = [this](const std::string& call) {
      TakeWindowCalls();
      if (call.rfind("GetIDsOfNames(", 0) == 0) calls.push_back(call);
    };
  }

  std::vector<std::string> Calls() {
    TakeWindowCalls();
    return calls;
  }

  void TakeWindowCalls() {
    const std::vector<std::string>& made = platform.windows.calls;
    while (windows_seen < made.size()) calls.push_back(made[windows_seen++]);
  }

  FakePlatform& platform;
  std::vector<std::string> calls;
  std::size_t windows_seen = 0;
};

std::string Shell(const std::string& method) {
  return "GetIDsOfNames(#1,IID_NULL," + method + ",0x409)";
}

std::string SysCommand(const std::string& window, const std::string& command) {
  return "SendMessageA(" + window + ",0x112," + command + ",0)";
}

const std::string kMaximize = "0xF030";
const std::string kMinimize = "0xF020";
const std::string kRestore = "0xF120";

TEST(StatelessCommandsTest, CallsInOrderOrUsageText) {
  const struct {
    CommandHandler handler;
    std::vector<std::string> words;
    std::vector<std::string> calls;  // empty: the usage text and nothing else
  } cases[] = {
      {MaxCommand, {"max", "123"}, {SysCommand("123", kMaximize)}},
      {MaxCommand, {"max", "-5"}, {SysCommand("-5", kMaximize)}},
      {MaxCommand, {"max", "$1A", "x"}, {SysCommand("26", kMaximize)}},
      {MaxCommand, {"max"}, {}},
      {MaxCommand, {"max", "0"}, {}},
      {MaxCommand, {"max", "abc"}, {}},

      {MinCommand, {"min", "123"}, {SysCommand("123", kMinimize)}},
      {MinCommand, {"min", "all"}, {Shell("MinimizeAll")}},
      {MinCommand, {"min", "ALL"}, {Shell("MinimizeAll")}},
      {MinCommand, {"min", "All", "123"}, {Shell("MinimizeAll")}},
      {MinCommand, {"min", "123", "all"}, {SysCommand("123", kMinimize)}},
      {MinCommand, {"min"}, {}},
      {MinCommand, {"min", "0"}, {}},
      {MinCommand, {"min", "alle"}, {}},
      {MinCommand, {"min", "0", "all"}, {}},

      {MinAllCommand, {"minall"}, {Shell("MinimizeAll")}},
      {MinAllCommand, {"minall", "123", "x"}, {Shell("MinimizeAll")}},
      {UnMinAllCommand, {"unminall"}, {Shell("UndoMinimizeALL")}},
      {CascadeCommand, {"cas", "123", "x"}, {Shell("CascadeWindows")}},
      {TileHorizontallyCommand, {"th"}, {Shell("TileHorizontally")}},
      {TileVerticallyCommand, {"tv", "all"}, {Shell("TileVertically")}},

      {ShowOnlyCommand,
       {"showonly", "123"},
       {Shell("MinimizeAll"), "Sleep(1000)", SysCommand("123", kRestore)}},
      {ShowOnlyCommand,
       {"showonly", "123", "1"},
       {Shell("MinimizeAll"), "Sleep(1000)", SysCommand("123", kMaximize)}},
      {ShowOnlyCommand,
       {"showonly", "123", "-1", "250"},
       {Shell("MinimizeAll"), "Sleep(250)", SysCommand("123", kMaximize)}},
      {ShowOnlyCommand,
       {"showonly", "123", "x"},
       {Shell("MinimizeAll"), "Sleep(1000)", SysCommand("123", kRestore)}},
      {ShowOnlyCommand,
       {"showonly", "123", "0", "abc"},
       {Shell("MinimizeAll"), "Sleep(500)", SysCommand("123", kRestore)}},
      {ShowOnlyCommand,
       {"showonly", "123", "0", "0"},
       {Shell("MinimizeAll"), "Sleep(0)", SysCommand("123", kRestore)}},
      {ShowOnlyCommand,
       {"showonly", "0x7B", "$10", "0x3E8"},
       {Shell("MinimizeAll"), "Sleep(1000)", SysCommand("123", kMaximize)}},
      // A negative pause would reach the wait as a huge unsigned count (-1: no end).
      {ShowOnlyCommand,
       {"showonly", "123", "0", "-1"},
       {Shell("MinimizeAll"), "Sleep(500)", SysCommand("123", kRestore)}},
      {ShowOnlyCommand,
       {"showonly", "123", "1", "-2147483648"},
       {Shell("MinimizeAll"), "Sleep(500)", SysCommand("123", kMaximize)}},
      {ShowOnlyCommand, {"showonly"}, {}},
      {ShowOnlyCommand, {"showonly", "0", "1", "250"}, {}},
      {ShowOnlyCommand, {"showonly", "abc"}, {}},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& word : c.words) trace += word + " ";
    SCOPED_TRACE(trace);
    FakePlatform p;
    Timeline timeline(p);
    tolvane::Run run = p.MakeRun(c.words);
    c.handler(run);
    p.out.Flush();
    EXPECT_EQ(timeline.Calls(), c.calls);
    EXPECT_EQ(p.process.out.bytes.empty(), !c.calls.empty()) << "usage text printed or not";
    if (c.calls.empty()) {
      EXPECT_TRUE(p.com.calls.empty());
    } else {
      EXPECT_EQ(p.com.LiveObjects(), 0);
    }
  }
}

TEST(StatelessCommandsTest, ShellFailureSkipsThePauseAndTheMessage) {
  FakePlatform p;
  p.com.invoke = kDispEException;
  p.com.exception_description = u"Not implemented";
  tolvane::Run run = p.MakeRun({"showonly", "123", "1", "250"});
  EXPECT_THROW(ShowOnlyCommand(run), EOleException);
  EXPECT_TRUE(p.windows.calls.empty());
  EXPECT_EQ(p.com.LiveObjects(), 0);
  EXPECT_EQ(p.com.LiveStrings(), 0);
}

}  // namespace
}  // namespace tolvane
