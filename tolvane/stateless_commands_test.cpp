#include "tolvane/stateless_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolvane/fake_platform.h"
#include "window/bounded_window_ops.h"
#include "window/shell_desktop.h"
#include "window/window_changes.h"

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

// The message to one window that exists, and the state read back that confirms it.
std::vector<std::string> To(const std::string& window, const std::string& command) {
  const std::string read = command == kMaximize ? "IsZoomed(" : "IsIconic(";
  return {"IsWindow(" + window + ")", SysCommand(window, command), read + window + ")"};
}

std::vector<std::string> Then(std::vector<std::string> first, const std::vector<std::string>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

// The windows of the fake desktop for these tests: 123, 26 (0x1A) and -5.
void AddWindows(FakePlatform& p) {
  for (WindowHandle h : {123, 26, -5}) p.windows.Add(h, true);
}

TEST(StatelessCommandsTest, CallsInOrderOrUsageText) {
  const struct {
    CommandHandler handler;
    std::vector<std::string> words;
    std::vector<std::string> calls;  // empty: the usage text and nothing else
  } cases[] = {
      {MaxCommand, {"max", "123"}, To("123", kMaximize)},
      {MaxCommand, {"max", "-5"}, To("-5", kMaximize)},
      {MaxCommand, {"max", "$1A", "x"}, To("26", kMaximize)},
      {MaxCommand, {"max"}, {}},
      {MaxCommand, {"max", "0"}, {}},
      {MaxCommand, {"max", "abc"}, {}},

      {MinCommand, {"min", "123"}, To("123", kMinimize)},
      {MinCommand, {"min", "all"}, {Shell("MinimizeAll")}},
      {MinCommand, {"min", "ALL"}, {Shell("MinimizeAll")}},
      {MinCommand, {"min", "All", "123"}, {Shell("MinimizeAll")}},
      {MinCommand, {"min", "123", "all"}, To("123", kMinimize)},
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
       Then({Shell("MinimizeAll"), "Sleep(1000)"}, To("123", kRestore))},
      {ShowOnlyCommand,
       {"showonly", "123", "1"},
       Then({Shell("MinimizeAll"), "Sleep(1000)"}, To("123", kMaximize))},
      {ShowOnlyCommand,
       {"showonly", "123", "-1", "250"},
       Then({Shell("MinimizeAll"), "Sleep(250)"}, To("123", kMaximize))},
      {ShowOnlyCommand,
       {"showonly", "123", "x"},
       Then({Shell("MinimizeAll"), "Sleep(1000)"}, To("123", kRestore))},
      {ShowOnlyCommand,
       {"showonly", "123", "0", "abc"},
       Then({Shell("MinimizeAll"), "Sleep(500)"}, To("123", kRestore))},
      {ShowOnlyCommand,
       {"showonly", "123", "0", "0"},
       Then({Shell("MinimizeAll"), "Sleep(0)"}, To("123", kRestore))},
      {ShowOnlyCommand,
       {"showonly", "0x7B", "$10", "0x3E8"},
       Then({Shell("MinimizeAll"), "Sleep(1000)"}, To("123", kMaximize))},
      // A negative pause would reach the wait as a huge unsigned count (-1: no end).
      {ShowOnlyCommand,
       {"showonly", "123", "0", "-1"},
       Then({Shell("MinimizeAll"), "Sleep(500)"}, To("123", kRestore))},
      {ShowOnlyCommand,
       {"showonly", "123", "1", "-2147483648"},
       Then({Shell("MinimizeAll"), "Sleep(500)"}, To("123", kMaximize))},
      {ShowOnlyCommand, {"showonly"}, {}},
      {ShowOnlyCommand, {"showonly", "0", "1", "250"}, {}},
      {ShowOnlyCommand, {"showonly", "abc"}, {}},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& word : c.words) trace += word + " ";
    SCOPED_TRACE(trace);
    FakePlatform p;
    AddWindows(p);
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

// HWND_BROADCAST and -1 (which Wine takes for it) in every spelling name no window: a message
// to them would reach every top-level window, hidden ones included. No message goes out, through
// the bounded calls either (whose question whether a window answers is a message too), and no
// window changes; the run is as silent as for any handle that names no window.
TEST(StatelessCommandsTest, NumbersThatReachEveryWindowNameNone) {
  for (const char* number : {"65535", "0xFFFF", "$FFFF", "x0000FFFF", "-1", "0xFFFFFFFF"}) {
    for (const char* word : {"max", "min", "showonly"}) {
      SCOPED_TRACE(std::string(word) + " " + number);
      FakePlatform p;
      AddWindows(p);
      BoundedWindowOps bounded(p.windows);
      p.window_ops = &bounded;
      tolvane::Run run = p.MakeRun({word, number});
      if (word == std::string("max")) MaxCommand(run);
      if (word == std::string("min")) MinCommand(run);
      if (word == std::string("showonly")) ShowOnlyCommand(run);
      p.out.Flush();
      EXPECT_EQ(p.process.out.bytes, "");
      for (const std::string& call : p.windows.calls)
        EXPECT_TRUE(call == "Sleep(1000)") << call;
      for (const auto& w : p.windows.windows) EXPECT_EQ(w.second.last_syscommand, 0u) << w.first;
    }
  }
}

// A window that takes the change back, one of a program with more rights (its messages are
// refused, as UIPI refuses them) and one that closes meanwhile: EWindowError with the reason.
TEST(StatelessCommandsTest, ChangesThatDoNotTakeAreReported) {
  const struct {
    void (*set_up)(FakeWindowOps& windows);
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {[](FakeWindowOps& w) { w.windows[123].refuses = true; },
       {"max", "123"},
       "Cannot maximise window 123: its program took the change back"},
      {[](FakeWindowOps& w) { w.integrity[4242] = 0x3000; },
       {"min", "123"},
       "Cannot minimise window 123: its program runs with more rights than this run. Run "
       "Tolvane.exe as administrator to change it"},
      {[](FakeWindowOps& w) { w.windows[123].closes = true; },
       {"max", "123"},
       "Cannot maximise window 123: it was closed meanwhile"},
      {[](FakeWindowOps& w) { w.windows[123].refuses = true; },
       {"showonly", "123", "0", "0"},
       "Cannot restore window 123: its program took the change back"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    FakePlatform p;
    AddWindows(p);
    p.windows.windows[123].minimised = c.words[0] == "showonly";
    c.set_up(p.windows);
    tolvane::Run run = p.MakeRun(c.words);
    try {
      if (c.words[0] == "max") MaxCommand(run);
      if (c.words[0] == "min") MinCommand(run);
      if (c.words[0] == "showonly") ShowOnlyCommand(run);
      ADD_FAILURE() << "no failure";
    } catch (const EWindowError& failure) {
      EXPECT_EQ(failure.Message(), c.message);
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
