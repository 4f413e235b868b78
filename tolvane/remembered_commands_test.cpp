#include "tolvane/remembered_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "handlelist/handle_list.h"
#include "handlelist/record_list.h"
#include "tolvane/fake_platform.h"
#include "window/bounded_window_ops.h"
#include "window/window_changes.h"

namespace tolvane {
namespace {

using ::testing::ElementsAreArray;

const std::string kList = "C:\\Tools\\HandleList.txt";
const std::string kTemporary = "C:\\Tools\\HandleList.txt.4242-0.tmp";

struct Window {
  WindowHandle handle;
  bool visible;
  bool topmost = false;
};

// Window calls and the file steps that matter for the order, in one log: the connection to
// the desktop, the guard, the opening of the file for a load, its replacement by a save. Paths are
// shown without the directory.
const char* const kConnect = "Connect";
const char* const kLock = "LockRun(HandleList.txt)";
const char* const kUnlock = "Unlock(HandleList.txt)";
const char* const kLoad = "OpenForReading(HandleList.txt)";
const char* const kSave = "Replace(HandleList.txt.4242-0.new,HandleList.txt)";

struct Fixture {
  FakePlatform fp;

  explicit Fixture(const std::vector<Window>& windows,
                   const std::optional<std::string>& file = std::nullopt) {
    for (const Window& w : windows) fp.windows.Add(w.handle, w.visible, w.topmost);
    if (file) fp.files.AddFile(kList, *file);
    fp.files.also_log = &fp.windows.calls;
    fp.place.also_log = &fp.windows.calls;
  }

  Run Start(const std::vector<std::string>& words) {
    Run run = fp.MakeRun(words);
    const std::string& word = run.CommandWord;
    if (word == "hide") HideCommand(run);
    if (word == "unhide") UnhideCommand(run);
    if (word == "top") TopCommand(run);
    if (word == "untop") UntopCommand(run);
    return run;
  }

  std::vector<std::string> Trace() const {
    static const char* const kHidden[] = {
        "FileAttributes(", "Read(",         "Close(",           "CreateNew(",       "Rename(",
        "FindFiles(",      "LockFolder(",   "UnlockFolder(",    "OpenForReplacing(", "Write(",
        "Flush(",          "ThisSession",   "WaitingOnWindow",  "DoneWithWindow",   "MachineText",
        "LiveSessions",    "WindowProcess(", "ClassName(",      "ProcessImageName(",
        "SessionLogonTime("};
    std::vector<std::string> trace;
    for (std::string call : fp.windows.calls) {
      // The companion's reads and writes are followed by the tests of where records were made.
      bool hidden = call.find(".made") != std::string::npos;
      for (const char* prefix : kHidden) hidden = hidden || call.rfind(prefix, 0) == 0;
      if (hidden) continue;
      for (std::size_t at; (at = call.find("C:\\Tools\\")) != std::string::npos;) call.erase(at, 9);
      trace.push_back(call);
    }
    return trace;
  }

  std::optional<std::string> File() const {
    if (!fp.files.Exists(kList)) return std::nullopt;
    return fp.files.Bytes(kList);
  }

  bool UsagePrinted() {
    fp.out.Flush();
    return !fp.process.out.bytes.empty();
  }
};

struct CommandCase {
  const char* name;
  std::vector<std::string> words;
  std::vector<Window> windows;
  std::optional<std::string> before;  // the file; nullopt: none
  std::vector<std::string> trace;
  std::optional<std::string> after;
  bool usage;
  std::set<WindowHandle> set_window_pos_fails = {};
};

class Commands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(Commands, MakeTheirCallsInOrderAndLeaveTheFile) {
  const CommandCase& c = GetParam();
  Fixture f(c.windows, c.before);
  f.fp.windows.set_window_pos_fails = c.set_window_pos_fails;
  f.Start(c.words);
  EXPECT_THAT(f.Trace(), ElementsAreArray(c.trace));
  EXPECT_EQ(f.File(), c.after);
  EXPECT_EQ(f.UsagePrinted(), c.usage);
  EXPECT_FALSE(f.fp.files.Exists(kTemporary));
  EXPECT_EQ(f.fp.files.guards_held, 0);
  EXPECT_EQ(f.fp.files.open_files, 0);
}

const std::vector<std::string> kNoCalls;
const std::string kSome = "Hide=1\r\n Top=2\r\n";  // a file that must stay as it is

INSTANTIATE_TEST_SUITE_P(
    HandleList, Commands,
    ::testing::Values(
        // Arguments that do not fit: the usage text, no window call, no file access, no guard.
        CommandCase{"HideWithoutHandle", {"hide"}, {}, kSome, kNoCalls, kSome, true},
        CommandCase{"HideZero", {"hide", "0"}, {}, kSome, kNoCalls, kSome, true},
        CommandCase{"HideWord", {"hide", "abc"}, {}, kSome, kNoCalls, kSome, true},
        CommandCase{"TopWithoutHandle", {"top"}, {}, kSome, kNoCalls, kSome, true},
        CommandCase{"TopWord", {"top", "abc"}, {}, kSome, kNoCalls, kSome, true},
        CommandCase{"UnhideAlle", {"unhide", "alle"}, {}, kSome, kNoCalls, kSome, true},
        CommandCase{"UnhideZero", {"unhide", "0"}, {}, kSome, kNoCalls, kSome, true},
        CommandCase{"UntopAlle", {"untop", "alle"}, {}, kSome, kNoCalls, kSome, true},
        CommandCase{"UntopZero", {"untop", "0"}, {}, kSome, kNoCalls, kSome, true},

        // hide
        CommandCase{
            "HideCreatesTheFile",
            {"hide", "265182"},
            {{265182, true}},
            std::nullopt,
            {kConnect, kLock, "IsWindowVisible(265182)", kSave, "ShowWindow(265182,0)",
             "IsWindowVisible(265182)", kUnlock},
            "Hide=265182\r\n",
            false},
        CommandCase{"HideNormalisesAndAddsInFront",
                    {"hide", "265182"},
                    {{265182, true}},
                    " Top=7 \r\n42",
                    {kConnect, kLock, "IsWindowVisible(265182)", kLoad, kSave,
                     "ShowWindow(265182,0)", "IsWindowVisible(265182)", kUnlock},
                    "Hide=265182\r\nTop=7\r\nHide=42\r\n",
                    false},
        CommandCase{"HideOfHiddenWindow",
                    {"hide", "5"},
                    {{5, false}},
                    kSome,
                    {kConnect, kLock, "IsWindowVisible(5)", kUnlock},
                    kSome,
                    true},
        CommandCase{"HideOfNoWindow",
                    {"hide", "99"},
                    {},
                    kSome,
                    {kConnect, kLock, "IsWindowVisible(99)", kUnlock},
                    kSome,
                    true},

        // unhide, latest
        CommandCase{"UnhideNoFile", {"unhide"}, {}, std::nullopt, kNoCalls, std::nullopt, false},
        CommandCase{"UnhideEmptyFileNotRewritten",
                    {"unhide"},
                    {},
                    "",
                    {kConnect, kLock, kLoad, kUnlock},
                    "",
                    false},
        CommandCase{"UnhideNoHideRecordRewrites",
                    {"unhide"},
                    {},
                    " Top=5",
                    {kConnect, kLock, kLoad, kSave, kUnlock},
                    "Top=5\r\n",
                    false},
        CommandCase{"UnhideLatestSkipsGoneWindows",
                    {"unhide"},
                    {{222, false}, {333, false}},
                    "Hide=111\r\nTop=5\r\nHide=222\r\nHide=333\r\n",
                    {kConnect, kLock, kLoad, "IsWindow(111)", "IsWindow(222)", "ShowWindow(222,5)",
                     "ShowWindow(222,5)", "SetForegroundWindow(222)", "IsWindowVisible(222)",
                     kSave, kUnlock},
                    "Top=5\r\nHide=333\r\n",
                    false},
        CommandCase{"UnhideLatestTakesBareHandle",
                    {"unhide"},
                    {{222, false}},
                    "222\r\n",
                    {kConnect, kLock, kLoad, "IsWindow(222)", "ShowWindow(222,5)",
                     "ShowWindow(222,5)", "SetForegroundWindow(222)", "IsWindowVisible(222)",
                     kSave, kUnlock},
                    "",
                    false},

        // unhide all
        CommandCase{"UnhideAllShowsOnlyHidden",
                    {"unhide", "ALL"},
                    {{222, true}, {333, false}},
                    "Hide=111\r\nTop=9\r\n 222\r\nHide=333\r\n",
                    {kConnect, kLock, kLoad, "IsWindow(111)", "IsWindow(222)",
                     "IsWindowVisible(222)", "Answers(222)", "IsWindow(333)",
                     "IsWindowVisible(333)", "ShowWindow(333,5)", "ShowWindow(333,5)",
                     "IsWindowVisible(333)", kSave, kUnlock},
                    "Top=9\r\n",
                    false},
        CommandCase{
            "UnhideAllNoFile", {"unhide", "All"}, {}, std::nullopt, kNoCalls, std::nullopt, false},

        // unhide by handle
        CommandCase{"UnhideVisibleDoesNothing",
                    {"unhide", "12"},
                    {{12, true}},
                    kSome,
                    {kConnect, kLock, "IsWindowVisible(12)", "Answers(12)", kUnlock},
                    kSome,
                    false},
        CommandCase{"UnhideHiddenCreatesEmptyFile",
                    {"unhide", "12"},
                    {{12, false}},
                    std::nullopt,
                    {kConnect, kLock, "IsWindowVisible(12)", "IsWindow(12)", "ShowWindow(12,5)",
                     "SetForegroundWindow(12)", "IsWindowVisible(12)", kSave, kUnlock},
                    "",
                    false},
        CommandCase{"UnhideRemovesFirstRecordOfGoneWindow",
                    {"unhide", "12"},
                    {},
                    "Hide=012\r\nhide=12\r\n Hide=12\r\n",
                    {kConnect, kLock, "IsWindowVisible(12)", "IsWindow(12)", kLoad, kSave, kUnlock},
                    "Hide=012\r\nHide=12\r\n",
                    false},

        // top
        CommandCase{"TopCreatesTheFile",
                    {"top", "265182"},
                    {{265182, true}},
                    std::nullopt,
                    {kConnect, kLock, "IsWindowVisible(265182)", "IsTopmost(265182)", kSave,
                     "SetWindowPos(265182,-1,0,0,0,0,3)", "IsTopmost(265182)", kUnlock},
                    "Top=265182\r\n",
                    false},
        CommandCase{"TopKeepsLinesAsLoaded",
                    {"top", "265182"},
                    {{265182, true}},
                    " Hide=7 \r\n42",
                    {kConnect, kLock, "IsWindowVisible(265182)", "IsTopmost(265182)", kLoad, kSave,
                     "SetWindowPos(265182,-1,0,0,0,0,3)", "IsTopmost(265182)", kUnlock},
                    "Top=265182\r\n Hide=7 \r\n42\r\n",
                    false},
        CommandCase{"TopOfHiddenWindow",
                    {"top", "5"},
                    {{5, false}},
                    kSome,
                    {kConnect, kLock, "IsWindowVisible(5)", kUnlock},
                    kSome,
                    true},
        // Topmost by its program's own doing: no record, which "untop" would take away.
        CommandCase{"TopOfTopmostWindow",
                    {"top", "5"},
                    {{5, true, true}},
                    kSome,
                    {kConnect, kLock, "IsWindowVisible(5)", "IsTopmost(5)", kUnlock},
                    kSome,
                    false},

        // untop, latest
        CommandCase{"UntopEmptyFileNotRewritten",
                    {"untop"},
                    {},
                    "",
                    {kConnect, kLock, kLoad, kUnlock},
                    "",
                    false},
        CommandCase{"UntopOnlyHideRecordsRewrites",
                    {"untop"},
                    {},
                    "Hide=1\nHide=2",
                    {kConnect, kLock, kLoad, kSave, kUnlock},
                    "Hide=1\r\nHide=2\r\n",
                    false},
        CommandCase{"UntopLatestSkipsGoneWindows",
                    {"untop"},
                    {{222, false}, {333, true}},
                    "Top=111\r\nHide=5\r\n Top=222 \r\nTop=333\r\n",
                    {kConnect, kLock, kLoad, "IsWindow(111)", "IsWindow(222)",
                     "SetWindowPos(222,-2,0,0,0,0,3)", "SetForegroundWindow(222)",
                     "IsTopmost(222)", kSave, kUnlock},
                    "Hide=5\r\nTop=333\r\n",
                    false},

        // untop by handle: hidden windows too
        CommandCase{"UntopByHandleDoesNotTrim",
                    {"untop", "222"},
                    {{222, true}},
                    " Top=222 ",
                    {kConnect, kLock, "IsWindow(222)", "SetWindowPos(222,-2,0,0,0,0,3)",
                     "IsTopmost(222)", "SetForegroundWindow(222)", kLoad, kSave, kUnlock},
                    " Top=222 \r\n",
                    false},
        CommandCase{"UntopHiddenRemovesFirstRecord",
                    {"untop", "12"},
                    {{12, false}},
                    "Top=012\r\ntop=12\r\nTop=12\r\n",
                    {kConnect, kLock, "IsWindow(12)", "SetWindowPos(12,-2,0,0,0,0,3)",
                     "IsTopmost(12)", "SetForegroundWindow(12)", kLoad, kSave, kUnlock},
                    "Top=012\r\nTop=12\r\n",
                    false},
        CommandCase{"UntopByHandleCreatesEmptyFile",
                    {"untop", "12"},
                    {{12, true}},
                    std::nullopt,
                    {kConnect, kLock, "IsWindow(12)", "SetWindowPos(12,-2,0,0,0,0,3)",
                     "IsTopmost(12)", "SetForegroundWindow(12)", kSave, kUnlock},
                    "",
                    false},
        CommandCase{"UntopOfNoWindow",
                    {"untop", "12"},
                    {},
                    "Top=12\r\n",
                    {kConnect, kLock, "IsWindow(12)", kUnlock},
                    "Top=12\r\n",
                    false},

        // untop all
        CommandCase{"UntopAllReleasesAndShowsExisting",
                    {"untop", "all"},
                    {{222, true}, {333, false}},
                    "Top=111\r\nTop=222\r\n42\r\nTop=333\r\n",
                    {kConnect, kLock, kLoad, "IsWindow(111)", "IsWindow(222)",
                     "SetWindowPos(222,-2,0,0,0,0,3)", "ShowWindow(222,5)", "IsTopmost(222)",
                     "IsWindowVisible(222)", "IsWindow(333)", "SetWindowPos(333,-2,0,0,0,0,3)",
                     "ShowWindow(333,5)", "IsTopmost(333)", "IsWindowVisible(333)", kSave,
                     kUnlock},
                    "42\r\n",
                    false},
        CommandCase{
            "UntopAllNoFile", {"untop", "ALL"}, {}, std::nullopt, kNoCalls, std::nullopt, false}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// A file from before the system's start names windows that are gone; their handles may name
// other programs' windows by now. No form hands its records to the window manager, and the
// next save leaves them out.
TEST(Commands, RecordsOfAStaleFileReachNoWindow) {
  const std::string stale = "Hide=5\r\nnote\r\n 6\r\nTop=7\r\ntop=8\r\n";
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"unhide"}, {"unhide", "all"}, {"untop"}, {"untop", "all"}}) {
    Fixture f({{5, false}, {6, false}, {7, true}, {8, true}}, stale);
    f.fp.files.nodes[kList].last_write = f.fp.place.system_start - 1;
    f.Start(words);
    EXPECT_THAT(f.Trace(), ElementsAreArray({kConnect, kLock, kLoad, kSave, kUnlock}))
        << words.back();
    EXPECT_EQ(f.File(), "note\r\n") << words.back();
  }
  Fixture f({{9, true}}, stale);
  f.fp.files.nodes[kList].last_write = f.fp.place.system_start - 1;
  f.Start({"hide", "9"});
  EXPECT_EQ(f.File(), "Hide=9\r\nnote\r\n");
}

// Through the tool's window calls, which wait on no silent program: a silent window gets the
// forms that do not wait, and each command goes on as if the call had worked. Windows 5 and 7
// belong to one silent thread, 6 answers.
TEST(Commands, GoOnAsIfTheCallWorkedWhereTheWindowDoesNotAnswer) {
  const struct {
    std::vector<std::string> words;
    std::vector<Window> windows;
    std::string before;
    std::vector<std::string> trace;
    std::string after;
  } cases[] = {
      {{"hide", "5"},
       {{5, true}},
       "",
       {kConnect, kLock, "IsWindowVisible(5)", kLoad, kSave, "Answers(5)", "WindowThread(5)",
        "ShowWindowAsync(5,0)", "WindowThread(5)", kUnlock},
       "Hide=5\r\n"},
      {{"top", "5"},
       {{5, true}},
       "",
       {kConnect, kLock, "IsWindowVisible(5)", "IsTopmost(5)", kLoad, kSave, "Answers(5)",
        "WindowThread(5)", "SetWindowPos(5,-1,0,0,0,0,16387)", "WindowThread(5)", kUnlock},
       "Top=5\r\n"},
      {{"untop", "5"},
       {{5, true}},
       "Top=5\r\n",
       {kConnect, kLock, "IsWindow(5)", "Answers(5)", "WindowThread(5)",
        "SetWindowPos(5,-2,0,0,0,0,16387)", "WindowThread(5)", "SetForegroundWindow(5)", kLoad,
        kSave, kUnlock},
       ""},
      {{"unhide"},
       {{5, false}},
       "Hide=5\r\n",
       {kConnect, kLock, kLoad, "IsWindow(5)", "Answers(5)", "WindowThread(5)",
        "ShowWindowAsync(5,5)", "WindowThread(5)", "ShowWindowAsync(5,5)", "SetForegroundWindow(5)",
        "WindowThread(5)", kSave, kUnlock},
       ""},
      // The walk goes on past a silent window, and asks its thread once.
      {{"unhide", "all"},
       {{5, false}, {6, false}, {7, false}},
       "Hide=5\r\nHide=6\r\nHide=7\r\n",
       {kConnect,
        kLock,
        kLoad,
        "IsWindow(5)",
        "IsWindowVisible(5)",
        "Answers(5)",
        "WindowThread(5)",
        "ShowWindowAsync(5,5)",
        "WindowThread(5)",
        "ShowWindowAsync(5,5)",
        "WindowThread(5)",
        "IsWindow(6)",
        "IsWindowVisible(6)",
        "WindowThread(6)",
        "Answers(6)",
        "ShowWindow(6,5)",
        "WindowThread(6)",
        "Answers(6)",
        "ShowWindow(6,5)",
        "WindowThread(6)",
        "IsWindowVisible(6)",
        "IsWindow(7)",
        "IsWindowVisible(7)",
        "WindowThread(7)",
        "ShowWindowAsync(7,5)",
        "WindowThread(7)",
        "ShowWindowAsync(7,5)",
        "WindowThread(7)",
        kSave,
        kUnlock},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : ""));
    Fixture f(c.windows, c.before);
    for (WindowHandle silent : {5, 7}) {
      if (!f.fp.windows.windows.count(silent)) continue;
      f.fp.windows.windows[silent].silent = true;
      f.fp.windows.windows[silent].thread = 5;
    }
    BoundedWindowOps bounded(f.fp.windows);
    f.fp.window_ops = &bounded;
    f.Start(c.words);
    EXPECT_THAT(f.Trace(), ElementsAreArray(c.trace));
    EXPECT_EQ(f.File(), c.after);
    EXPECT_FALSE(f.UsagePrinted());
    for (const Window& w : c.windows)
      EXPECT_EQ(f.fp.windows.windows[w.handle].visible, c.words[0] != "hide") << w.handle;
  }
}

// A change that did not take fails the run with EWindowError, whose message names the window
// and why, and the list stays true: hide and top take their record out again, a window that
// could not be shown or released keeps its record, and the all forms go through every record
// and report the windows that did not change together. Windows: 5 takes every change, 6 takes
// them back, 7 belongs to a program of more rights.
TEST(Commands, ChangesThatDoNotTakeFailAndLeaveTheListTrue) {
  const struct {
    std::vector<std::string> words;
    bool visible;  // of every window, before
    bool topmost;
    std::string before;
    std::string after;
    std::string message;  // empty: no failure
  } cases[] = {
      {{"top", "6"}, true, false, kSome, kSome,
       "Cannot make window 6 topmost: its program took the change back"},
      {{"hide", "7"}, true, false, kSome, kSome,
       "Cannot hide window 7: its program runs with more rights than this run. Run Tolvane.exe "
       "as administrator to change it"},
      {{"unhide", "6"}, false, false, "Hide=6\r\n", "Hide=6\r\n",
       "Cannot show window 6: its program took the change back"},
      {{"untop", "7"}, true, true, "Top=7\r\n", "Top=7\r\n",
       "Cannot release window 7: its program runs with more rights than this run. Run "
       "Tolvane.exe as administrator to change it"},
      // The gone window's record in front goes, the refused one stays with all behind it.
      {{"unhide"}, false, false, "Hide=99\r\nHide=6\r\nHide=5\r\n", "Hide=6\r\nHide=5\r\n",
       "Cannot show window 6: its program took the change back"},
      {{"untop"}, true, true, "Top=6\r\nTop=5\r\n", "Top=6\r\nTop=5\r\n",
       "Cannot release window 6: its program took the change back"},
      {{"unhide", "all"}, false, false, "Hide=6\r\nTop=1\r\nHide=5\r\nHide=7\r\nHide=99\r\n",
       "Hide=6\r\nTop=1\r\nHide=7\r\n",
       "Cannot show windows 6 and 7 (6: its program took the change back; 7: its program runs "
       "with more rights than this run). Run Tolvane.exe as administrator to change them"},
      {{"untop", "all"}, true, true, "Top=7\r\nTop=5\r\nTop=6\r\n", "Top=7\r\nTop=6\r\n",
       "Cannot release and show windows 7 and 6 (7: its program runs with more rights than this "
       "run; 6: its program took the change back). Run Tolvane.exe as administrator to change "
       "them"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : ""));
    Fixture f({{5, c.visible, c.topmost}, {6, c.visible, c.topmost}, {7, c.visible, c.topmost}},
              c.before);
    f.fp.windows.windows[6].refuses = true;
    f.fp.windows.windows[7].pid = 77;
    f.fp.windows.integrity[77] = 0x3000;
    std::string message;
    try {
      f.Start(c.words);
    } catch (const EWindowError& failure) {
      message = failure.Message();
    }
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(f.File(), c.after);
    EXPECT_FALSE(f.UsagePrinted());
    // The window that takes changes did change; the others are as they were.
    if (c.words.size() == 2 && c.words[1] == "all") {
      EXPECT_EQ(f.fp.windows.windows[5].visible, true);
      EXPECT_EQ(f.fp.windows.windows[5].topmost, false);
    }
    EXPECT_EQ(f.fp.windows.windows[6].visible, c.visible);
    EXPECT_EQ(f.fp.windows.windows[7].topmost, c.topmost);
    EXPECT_FALSE(f.fp.files.Exists(kTemporary));
    EXPECT_EQ(f.fp.files.guards_held, 0);
  }
}

// A hide or top of ours may still wait in the queue of a program that does not answer: its
// window looks visible, or not topmost, and is hidden, or topmost, once the program goes on. So
// a visible window of a silent program gets its show all the same, queued behind the hide, and
// the release goes to every recorded window; the record goes once the change is handed over.
TEST(Commands, AQueuedChangeIsAChange) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"unhide", "all"}, {"unhide", "5"}, {"unhide"}}) {
    SCOPED_TRACE(words.size() > 1 ? words[1] : "latest");
    Fixture f({{5, true}}, "Hide=5\r\n");
    f.fp.windows.windows[5].silent = true;
    BoundedWindowOps bounded(f.fp.windows);
    f.fp.window_ops = &bounded;
    f.Start(words);
    EXPECT_EQ(std::count(f.fp.windows.calls.begin(), f.fp.windows.calls.end(),
                         "ShowWindowAsync(5,5)"),
              words.size() == 2 && words[1] == "5" ? 1 : 2);
    EXPECT_EQ(f.File(), "");
  }
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"untop", "all"}, {"untop", "5"}, {"untop"}}) {
    SCOPED_TRACE(words.size() > 1 ? words[1] : "latest");
    Fixture f({{5, true}}, "Top=5\r\n");
    f.fp.windows.windows[5].silent = true;
    BoundedWindowOps bounded(f.fp.windows);
    f.fp.window_ops = &bounded;
    f.Start(words);
    EXPECT_EQ(std::count(f.fp.windows.calls.begin(), f.fp.windows.calls.end(),
                         "SetWindowPos(5,-2,0,0,0,0,16387)"),
              1);
    EXPECT_EQ(f.File(), "");
  }
  // A visible window whose program answers has no hide of ours queued: left alone.
  Fixture f({{5, true}}, "Hide=5\r\n");
  BoundedWindowOps bounded(f.fp.windows);
  f.fp.window_ops = &bounded;
  f.Start({"unhide", "all"});
  EXPECT_THAT(f.Trace(), ElementsAreArray({kConnect, kLock, kLoad, "IsWindow(5)",
                                           "IsWindowVisible(5)", "Answers(5)", kSave, kUnlock}));
  EXPECT_EQ(f.File(), "");
}

// 65535 (HWND_BROADCAST) and -1 name no window, even where the window manager would take them
// for one (here IsWindow says so): no form hands them to a window call, and their records go as
// a gone window's do.
TEST(Commands, BroadcastNumbersReachNoWindowCall) {
  for (const std::vector<std::string>& words : {std::vector<std::string>{"unhide", "all"},
                                                {"untop", "all"},
                                                {"unhide"},
                                                {"untop"},
                                                {"unhide", "65535"},
                                                {"untop", "-1"}}) {
    SCOPED_TRACE(words.size() > 1 ? words[0] + " " + words[1] : words[0]);
    Fixture f({{65535, false}, {-1, true, true}}, "Hide=65535\r\nTop=-1\r\n");
    BoundedWindowOps bounded(f.fp.windows);
    f.fp.window_ops = &bounded;
    f.Start(words);
    for (const std::string& call : f.fp.windows.calls) {
      for (const char* change : {"ShowWindow", "SetWindowPos", "SendMessage", "PostMessage",
                                 "SetForegroundWindow", "Answers"})
        EXPECT_NE(call.rfind(change, 0), 0u) << call;
    }
    EXPECT_FALSE(f.UsagePrinted());
  }
}

TEST(Commands, HoldTheRecordAtHandInTargetHandle) {
  Fixture f({{222, false}}, "Hide=111\r\nHide=222\r\n");
  EXPECT_EQ(f.Start({"unhide"}).TargetHandle, 222);
}

// How the file of a run can fail between the window change and the saved record.
struct FileFault {
  const char* name;
  void (*provoke)(FakeFileSystem& files);
  bool (*raised)(const Failure& failure);
};

template <class Kind>
bool Is(const Failure& failure) {
  return dynamic_cast<const Kind*>(&failure) != nullptr;
}

const FileFault kFileFaults[] = {
    {"held open", [](FakeFileSystem& fs) { fs.nodes[kList].held_open = true; }, Is<EFOpenError>},
    {"read fails", [](FakeFileSystem& fs) { fs.read_fails = kErrorAccessDenied; }, Is<EFOpenError>},
    {"read-only", [](FakeFileSystem& fs) { fs.nodes[kList].read_only = true; }, Is<EFCreateError>},
    {"folder without write access",
     [](FakeFileSystem& fs) { fs.create_fails[kTemporary] = kErrorAccessDenied; },
     Is<EFCreateError>},
    {"short write", [](FakeFileSystem& fs) { fs.disk_room = 3; }, Is<EWriteError>},
    {"flush fails", [](FakeFileSystem& fs) { fs.flush_fails = kErrorDiskFull; }, Is<EWriteError>},
    {"replace fails", [](FakeFileSystem& fs) { fs.replace_fails = kErrorSharingViolation; },
     Is<EFCreateError>},
};

// "hide" and "top" save the record before they touch the window, so a file that fails leaves
// the window as it was: the failure passes on unchanged, the file stays as it was, and
// nothing is left held.
TEST(Commands, HideAndTopLeaveTheWindowAloneWhenTheRecordIsLost) {
  const std::string before = "Hide=1\r\nTop=2\r\n";
  for (const FileFault& fault : kFileFaults) {
    SCOPED_TRACE(fault.name);
    for (const char* word : {"hide", "top"}) {
      SCOPED_TRACE(word);
      Fixture f({{7, true}}, before);
      fault.provoke(f.fp.files);
      try {
        f.Start({word, "7"});
        ADD_FAILURE() << "no failure";
      } catch (const Failure& failure) {
        EXPECT_TRUE(fault.raised(failure)) << failure.KindName();
      }
      EXPECT_TRUE(f.fp.windows.windows[7].visible);
      EXPECT_FALSE(f.fp.windows.windows[7].topmost);
      for (const std::string& call : f.Trace()) {
        EXPECT_EQ(call.find("ShowWindow"), std::string::npos) << call;
        EXPECT_EQ(call.find("SetWindowPos"), std::string::npos) << call;
      }
      EXPECT_EQ(f.Trace().back(), kUnlock);
      EXPECT_EQ(f.File(), before);
      EXPECT_FALSE(f.fp.files.Exists(kTemporary));
      EXPECT_EQ(f.fp.files.guards_held, 0);
      EXPECT_EQ(f.fp.files.open_files, 0);
    }
  }
}

// "top" whose SetWindowPos fails after its record was saved, and whose second save, taking the
// record out again, fails too: the failure is reported as any failed save, the window is not
// topmost, and the file holds the record, which names a window that "untop" releases harmlessly.
TEST(Commands, TopReportsTheSaveThatTakesItsRecordOutAgain) {
  const std::string before = "Hide=1\r\n";
  // The companions of the two saves are of one size: each describes the same two lists.
  Fixture measure({{5, true}}, before);
  measure.fp.windows.set_window_pos_fails = {5};
  EXPECT_THROW(measure.Start({"top", "5"}), EWindowError);
  const std::size_t companion = measure.fp.files.Bytes(kList + ".made").size();
  Fixture f({{5, true}}, before);
  f.fp.windows.set_window_pos_fails = {5};
  f.fp.files.disk_room = companion + std::string("Top=5\r\n").size() + before.size();
  EXPECT_THROW(f.Start({"top", "5"}), EWriteError);
  EXPECT_THAT(f.Trace(),
              ElementsAreArray({kConnect, kLock, "IsWindowVisible(5)", "IsTopmost(5)", kLoad,
                                kSave, "SetWindowPos(5,-1,0,0,0,0,3)", "IsTopmost(5)",
                                "IsWindow(5)", "ProcessIntegrity(4242)", "OwnIntegrity",
                                kUnlock}));
  EXPECT_FALSE(f.fp.windows.windows[5].topmost);
  EXPECT_EQ(f.File(), "Top=5\r\n" + before);
  EXPECT_FALSE(f.fp.files.Exists(kTemporary));
  EXPECT_EQ(f.fp.files.guards_held, 0);
}

// A failure leaves the handler at once: what the other forms did to windows stays, the file
// stays as it was, the guard and every file are released on the way out.
TEST(Commands, FailuresPassThroughAndReleaseTheGuard) {
  {
    Fixture f({{7, true}}, "Top=7\r\n");
    f.fp.files.open_fails[kList] = kErrorSharingViolation;
    EXPECT_THROW(f.Start({"untop", "all"}), EFOpenError);
    EXPECT_THAT(f.Trace(), ElementsAreArray({kConnect, kLock, kLoad, kUnlock}));
    EXPECT_EQ(f.fp.files.guards_held, 0);
  }
  {
    Fixture f({{7, false}}, "Hide=7\r\nTop=1\r\n");
    f.fp.files.disk_room = 3;
    EXPECT_THROW(f.Start({"unhide"}), EWriteError);
    EXPECT_TRUE(f.fp.windows.windows[7].visible);
    EXPECT_EQ(f.File(), "Hide=7\r\nTop=1\r\n");
    EXPECT_EQ(f.fp.files.guards_held, 0);
    EXPECT_FALSE(f.fp.files.Exists(kTemporary));
  }
}

// Every form that takes the guard, for a file "Hide=8\r\nTop=7\r\n" with window 7 visible and
// window 8 hidden.
const std::vector<std::vector<std::string>> kGuardedForms = {
    {"hide", "7"}, {"unhide"}, {"unhide", "8"}, {"unhide", "all"},
    {"top", "7"},  {"untop"},  {"untop", "7"},  {"untop", "all"}};

// What a run can have without the list it has before it takes the guard: user32 and the
// desktop, and, where a file is there to load or a record to make, the session's facts and
// where the run runs (they load advapi32 and secur32), and for a record the window's process
// and class. A run that finds no file and makes no record does not ask for them.
TEST(Commands, ConnectAndAskTheSessionBeforeTheGuard) {
  for (const std::vector<std::string>& words : kGuardedForms) {
    SCOPED_TRACE(words[0] + (words.size() > 1 ? " " + words[1] : ""));
    Fixture f({{7, true}, {8, false}}, "Hide=8\r\nTop=7\r\n");
    f.Start(words);
    const std::vector<std::string>& log = f.fp.windows.calls;
    auto at = [&log](const char* call) { return std::find(log.begin(), log.end(), call); };
    ASSERT_NE(at("LockRun(C:\\Tools\\HandleList.txt)"), log.end());
    EXPECT_LT(at(kConnect), at("LockRun(C:\\Tools\\HandleList.txt)"));
    EXPECT_LT(at("ThisSession"), at("LockRun(C:\\Tools\\HandleList.txt)"));
    EXPECT_LT(at("SessionLogonTime(1)"), at("LockRun(C:\\Tools\\HandleList.txt)"));
    EXPECT_LT(
        std::find_if(log.begin(), log.end(),
                     [](const std::string& call) { return call.rfind("MachineText", 0) == 0; }),
        at("LockRun(C:\\Tools\\HandleList.txt)"));
    EXPECT_EQ(std::count(log.begin(), log.end(), "ThisSession"), 1);
    if (words.size() == 2 && (words[0] == "hide" || words[0] == "top")) {
      EXPECT_LT(at("WindowProcess(7)"), at("LockRun(C:\\Tools\\HandleList.txt)"));
      EXPECT_LT(at("ClassName(7)"), at("LockRun(C:\\Tools\\HandleList.txt)"));
    }
  }
  Fixture f({{7, true}});
  f.Start({"hide", "7"});
  EXPECT_EQ(std::count(f.fp.windows.calls.begin(), f.fp.windows.calls.end(), "ThisSession"), 1);
  EXPECT_EQ(f.File(), "Hide=7\r\n");
  Fixture none({{8, false}});
  none.Start({"unhide", "all"});
  EXPECT_EQ(std::count(none.fp.windows.calls.begin(), none.fp.windows.calls.end(), "ThisSession"),
            0);
}

// Under the guard, each call that the window's own thread carries out, and the question before
// it, is made while the runs waiting for the guard are told that the holder waits on a window's
// program; the file work is not.
TEST(Commands, TellTheWaitingRunsWhileTheyWaitOnAWindowsProgram) {
  for (const std::vector<std::string>& words : kGuardedForms) {
    SCOPED_TRACE(words[0] + (words.size() > 1 ? " " + words[1] : ""));
    Fixture f({{7, true}, {8, false}}, "Hide=8\r\nTop=7\r\n");
    BoundedWindowOps bounded(f.fp.windows);
    f.fp.window_ops = &bounded;
    f.Start(words);
    bool waiting = false;
    int window_calls = 0;
    for (const std::string& call : f.fp.windows.calls) {
      if (call == "WaitingOnWindow" || call == "DoneWithWindow") {
        EXPECT_NE(waiting, call == "WaitingOnWindow") << "twice " << call;
        waiting = call == "WaitingOnWindow";
      }
      for (const char* blocking : {"ShowWindow(", "SetWindowPos(", "Answers("}) {
        if (call.rfind(blocking, 0) != 0) continue;
        EXPECT_TRUE(waiting) << call;
        ++window_calls;
      }
      for (const char* file_work : {"OpenForReading(", "Replace(", "Unlock("}) {
        if (call.rfind(file_work, 0) == 0) {
          EXPECT_FALSE(waiting) << call;
        }
      }
    }
    EXPECT_GT(window_calls, 0);
  }
}

TEST(Commands, WaitForTheGuardBeforeAnyWindowCall) {
  for (const std::vector<std::string>& words : kGuardedForms) {
    Fixture f({{7, true}, {8, false}}, "Hide=8\r\nTop=7\r\n");
    f.fp.files.lock_fails = kWaitTimeout;
    EXPECT_THROW(f.Start(words), EFLockError) << words[0];
    EXPECT_THAT(f.Trace(), ElementsAreArray({kConnect, kLock})) << words[0];
  }
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

const std::string kMade = "C:\\Tools\\HandleList.txt.made";

// A record's facts as the run on `maker` would keep them, for a window of pid 4242 and class
// "Fixture", the fake's defaults.
std::shared_ptr<const RecordMade> MadeOn(FakePlace& maker) {
  PlaceFacts here;
  AskPlace(maker, here);
  return std::make_shared<const RecordMade>(MadeNow(here, 4242, "fixture.exe", "Fixture"));
}

// A list of `lines` with `made` as their facts, as the files hold it when it was last written by
// a run that read a list without records.
std::string CompanionOf(const HandleList& lines, const std::vector<Made>& made) {
  std::vector<RecordEntry> entries;
  for (std::size_t i = 0; i < lines.size(); ++i) entries.push_back({lines[i], made[i]});
  return MadeFileText(entries, {});
}

// One tools folder used by two machines: this run's (A) and machine B, whose records have the
// same handles as A's windows. Windows 5 and 6 are hidden, 7 and 8 topmost; B's records name 5
// and 7, A's name 6 and 8.
struct TwoMachines : Fixture {
  FakePlace machine_b;
  TwoMachines() : Fixture({{5, false}, {6, false}, {7, true}, {8, true}}) {
    machine_b.machine_guid = "99999999-0000-1111-2222-333333333333";
    machine_b.computer_name = "MACHINE-B";
    for (WindowHandle h : {7, 8}) fp.windows.windows[h].topmost = true;
    const HandleList lines = {"Hide=5", "Hide=6", "Top=7", "Top=8"};
    fp.files.AddFile(kList, JoinLines(lines));
    fp.files.AddFile(kMade, CompanionOf(lines, {MadeOn(machine_b), MadeOn(fp.place),
                                                MadeOn(machine_b), MadeOn(fp.place)}));
  }
  bool Visible(WindowHandle h) { return fp.windows.windows[h].visible; }
  bool Topmost(WindowHandle h) { return fp.windows.windows[h].topmost; }
};

TEST(Commands, ActOnlyOnTheRecordsMadeHere) {
  {
    TwoMachines m;
    m.Start({"unhide", "all"});
    EXPECT_FALSE(m.Visible(5));
    EXPECT_TRUE(m.Visible(6));
    m.Start({"untop", "all"});
    EXPECT_TRUE(m.Topmost(7));
    EXPECT_FALSE(m.Topmost(8));
    EXPECT_EQ(*m.File(), "Hide=5\r\nTop=7\r\n");
    // B's lines keep their facts.
    PlaceFacts here;
    RecordList left = ReadRecordList(m.fp.files, m.fp.place, kList, here);
    ASSERT_EQ(left.entries.size(), 2u);
    for (const RecordEntry& entry : left.entries) {
      EXPECT_EQ(entry.origin, Origin::kElsewhere);
      ASSERT_NE(entry.made, nullptr);
      EXPECT_EQ(entry.made->computer, "MACHINE-B");
    }
  }
  {
    TwoMachines m;
    m.Start({"unhide"});
    m.Start({"untop"});
    EXPECT_TRUE(m.Visible(6));
    EXPECT_FALSE(m.Topmost(8));
    EXPECT_FALSE(m.Visible(5));
    EXPECT_TRUE(m.Topmost(7));
    EXPECT_EQ(*m.File(), "Hide=5\r\nTop=7\r\n");
  }
  {
    // By handle the window named is changed, as a person named it; B's record stays.
    TwoMachines m;
    m.Start({"unhide", "5"});
    m.Start({"untop", "7"});
    EXPECT_TRUE(m.Visible(5));
    EXPECT_FALSE(m.Topmost(7));
    EXPECT_EQ(*m.File(), "Hide=5\r\nHide=6\r\nTop=7\r\nTop=8\r\n");
  }
}

// A handle of a record made here that names a window of another process or class now is a
// closed window's, given out again: that window is left alone and the record goes.
TEST(Commands, LeaveAWindowThatTookAClosedOnesHandle) {
  for (int changed = 0; changed < 2; ++changed) {
    TwoMachines m;
    if (changed == 0) m.fp.windows.windows[6].pid = 77;
    if (changed == 1) m.fp.windows.windows[8].class_name = "Other";
    m.Start({"unhide", "all"});
    m.Start({"untop"});
    EXPECT_EQ(m.Visible(6), changed != 0);
    EXPECT_EQ(m.Topmost(8), changed != 0);
    EXPECT_EQ(*m.File(), "Hide=5\r\nTop=7\r\n");
  }
}

// A new record is kept with where it was made and what it names, behind the lines already
// there in the companion as in the list.
TEST(Commands, HideAndTopKeepWhereAndWhat) {
  TwoMachines m;
  m.fp.windows.Add(9, true);
  m.fp.windows.windows[9].pid = 31;
  m.fp.windows.windows[9].class_name = "Notepad";
  m.fp.windows.images[31] = "notepad.exe";
  m.Start({"top", "9"});
  m.Start({"hide", "9"});
  EXPECT_EQ(*m.File(), "Hide=9\r\nTop=9\r\nHide=5\r\nHide=6\r\nTop=7\r\nTop=8\r\n");
  PlaceFacts here;
  RecordList read = ReadRecordList(m.fp.files, m.fp.place, kList, here);
  ASSERT_EQ(read.entries.size(), 6u);
  for (int i : {0, 1}) {
    const RecordEntry& entry = read.entries[i];
    ASSERT_NE(entry.made, nullptr);
    EXPECT_EQ(entry.made->pid, 31u);
    EXPECT_EQ(entry.made->image, "notepad.exe");
    EXPECT_EQ(entry.made->class_name, "Notepad");
    EXPECT_EQ(entry.made->session_id, 1u);
    EXPECT_EQ(entry.origin, Origin::kHere);
  }
  EXPECT_EQ(read.entries[2].origin, Origin::kElsewhere);
  EXPECT_EQ(read.entries[2].made->computer, "MACHINE-B");
}

// A companion that is there and cannot be read (held open by a sync client or a scanner, a
// placeholder that cannot be fetched), or that is not one this release can pair, stops every
// run that would load the list, naming it, before any window or file is changed: taking it for
// none would hand machine B's records to this one.
TEST(Commands, ACompanionThatCannotBeReadChangesNothing) {
  const struct {
    const char* name;
    void (*provoke)(FakeFileSystem& files);
    const char* reason;
  } kCases[] = {
      {"held open", [](FakeFileSystem& fs) { fs.open_fails[kMade] = kErrorSharingViolation; },
       "The process cannot access the file because it is being used by another process"},
      {"access denied", [](FakeFileSystem& fs) { fs.open_fails[kMade] = kErrorAccessDenied; },
       "Access is denied"},
      {"an older version",
       [](FakeFileSystem& fs) { fs.nodes[kMade].bytes = "Tolvane record facts 1\r\nHide=5\r\n"; },
       "The data is invalid"},
      {"garbage", [](FakeFileSystem& fs) { fs.nodes[kMade].bytes += "list x 1\r\n"; },
       "The data is invalid"},
      {"too large",
       [](FakeFileSystem& fs) { fs.nodes[kMade].bytes.resize(kMadeFileLimit + 1, 'x'); },
       "The file size exceeds the limit allowed and cannot be saved"},
  };
  for (const auto& c : kCases) {
    for (const std::vector<std::string>& words : {std::vector<std::string>{"unhide", "all"},
                                                  {"untop", "all"},
                                                  {"unhide"},
                                                  {"untop"},
                                                  {"hide", "9"},
                                                  {"top", "9"},
                                                  {"unhide", "6"}}) {
      SCOPED_TRACE(std::string(c.name) + " " + words[0] + " " + (words.size() > 1 ? words[1] : ""));
      TwoMachines m;
      m.fp.windows.Add(9, true);
      c.provoke(m.fp.files);
      const std::string list = *m.File();
      const std::string made = m.fp.files.Bytes(kMade);
      try {
        m.Start(words);
        ADD_FAILURE() << "no failure";
      } catch (const EFOpenError& failure) {
        EXPECT_EQ(failure.Message(),
                  "Cannot open file \"" + kMade + "\". " + std::string(c.reason));
      }
      EXPECT_EQ(*m.File(), list);
      EXPECT_EQ(m.fp.files.Bytes(kMade), made);
      if (words[0] != "unhide" || words.size() != 2 || words[1] != "6") {
        EXPECT_FALSE(m.Visible(5) || m.Visible(6));
        EXPECT_TRUE(m.Visible(9));
      }
      EXPECT_TRUE(m.Topmost(7) && m.Topmost(8));
      EXPECT_FALSE(m.Topmost(9));
    }
  }
}

// A companion that cannot be written stops hide and top before the list and the window are
// changed, and the latest and all forms before the list is, naming the companion.
TEST(Commands, ACompanionThatCannotBeWrittenStopsTheRunBeforeTheList) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"hide", "9"}, {"top", "9"}, {"unhide", "all"}, {"untop"}}) {
    SCOPED_TRACE(words[0]);
    TwoMachines m;
    m.fp.windows.Add(9, true);
    m.fp.files.nodes[kMade].read_only = true;
    const std::string list = *m.File();
    EXPECT_THROW(m.Start(words), EFCreateError);
    EXPECT_EQ(*m.File(), list);
    EXPECT_TRUE(m.Visible(9));
    EXPECT_FALSE(m.Topmost(9));
  }
}

// A run ended between its two writes leaves the new companion beside the old list: the next
// run pairs the old list with what the companion kept of it, and every record keeps its place.
TEST(Commands, ARunEndedBetweenTheTwoWritesLeavesEveryRecordItsPlace) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"hide", "9"}, {"unhide", "all"}, {"untop", "all"}}) {
    SCOPED_TRACE(words[0]);
    TwoMachines m;
    m.fp.windows.Add(9, true);
    const std::string list = *m.File();
    m.fp.files.replace_fails_for = kList;
    m.fp.files.replace_fails = kErrorAccessDenied;
    EXPECT_THROW(m.Start(words), EFCreateError);
    EXPECT_EQ(*m.File(), list);
    m.fp.files.replace_fails = 0;
    PlaceFacts here;
    const RecordList read = ReadRecordList(m.fp.files, m.fp.place, kList, here);
    ASSERT_EQ(read.entries.size(), 4u);
    for (int i : {0, 2}) EXPECT_EQ(read.entries[i].origin, Origin::kElsewhere) << i;
    for (int i : {1, 3}) EXPECT_EQ(read.entries[i].origin, Origin::kHere) << i;
    for (const RecordEntry& entry : read.entries) EXPECT_NE(entry.made, nullptr);
  }
}

}  // namespace
}  // namespace tolvane
