#include "lister/listing.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "handlelist/handle_list.h"
#include "handlelist/record_list.h"
#include "lister/filter.h"
#include "lister/format.h"
#include "tests/fakes/fake_desktop.h"
#include "tests/fakes/fake_file_system.h"
#include "tests/fakes/fake_place.h"
#include "tests/fakes/fake_text_compare.h"

namespace tolvane {
namespace {

TEST(ReadRecordLineTest, WhichLinesAreRecords) {
  struct Case {
    const char* line;
    WindowHandle handle;  // 0: no record
    unsigned kind;
  };
  const Case cases[] = {
      {"Hide=265182", 265182, kHideRecord},
      {"Top=265182", 265182, kTopRecord},
      {"  Hide=12 \t", 12, kHideRecord},
      {"Hide=-5", -5, kHideRecord},
      {"Top=0x1A", 26, kTopRecord},
      {"Hide=$FFFFFFFB", -5, kHideRecord},
      {"Hide= 7", 7, kHideRecord},  // the number parsing takes leading blanks
      {"265182", 265182, kHideRecord},
      {" 007 ", 7, kHideRecord},
      {"0x10", 16, kHideRecord},
      {"-4", 0, 0},  // a bare line must be greater than 0
      {"0", 0, 0},
      {"Hide=0", 0, 0},
      {"Top=0", 0, 0},
      {"hide=12", 0, 0},
      {"HIDE=12", 0, 0},
      {"top=12", 0, 0},
      {"xHide=12", 0, 0},
      {"Hide=12x", 0, 0},
      {"Hide=", 0, 0},
      {"Hide", 0, 0},
      {"\xEF\xBB\xBFHide=5", 0, 0},
      {"", 0, 0},
      {"Top=2147483648", 0, 0},
  };
  for (const Case& c : cases) {
    WindowHandle handle = 99;
    unsigned kind = 99;
    bool record = ReadRecordLine(c.line, &handle, &kind);
    EXPECT_EQ(record, c.handle != 0) << c.line;
    if (!record) continue;
    EXPECT_EQ(handle, c.handle) << c.line;
    EXPECT_EQ(kind, c.kind) << c.line;
  }
}

TEST(ListRecordsTest, EachHandleOnceInTheOrderOfItsFirstRecordWithAllItsKinds) {
  const HandleList list = {"Top=30",  "notes",  "Hide=10", "10", "Hide=20", "Top=10",
                           "hide=40", "Top=30", "",        "20", "Top=-2"};
  const std::vector<Record> records = ListRecords(list);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].handle, 30);
  EXPECT_EQ(records[0].kinds, kTopRecord);
  EXPECT_EQ(records[1].handle, 10);
  EXPECT_EQ(records[1].kinds, kHideRecord | kTopRecord);
  EXPECT_EQ(records[2].handle, 20);
  EXPECT_EQ(records[2].kinds, kHideRecord);
  EXPECT_EQ(records[3].handle, -2);
  EXPECT_EQ(records[3].kinds, kTopRecord);
  EXPECT_TRUE(ListRecords({"a", "Hide=0", "0"}).empty());
}

struct ListRowsTest : ::testing::Test {
  FakeDesktop desktop;
};

TEST_F(ListRowsTest, WindowsInOrderThenRecordsOfOtherHandles) {
  desktop.Add(7, {true, true, false, false, 100, "Notepad", "a.txt - Notepad"});
  desktop.Add(3, {false, false, true, false, 200, "IME", "Default IME"});
  desktop.Add(9, {true, false, false, true, 999, "Other", ""});
  desktop.AddChild(50, {true, false, false, false, 100, "Edit", "child"});
  desktop.processes = {{200, "Explorer.EXE"}, {100, "notepad.exe"}, {300, "x.exe"}};

  const std::vector<Record> records = {
      {50, kHideRecord}, {3, kTopRecord}, {60, kHideRecord | kTopRecord}, {7, kHideRecord}};
  const std::vector<Row> rows = ListRows(desktop, desktop.TopLevelWindows(), records, false);
  ASSERT_EQ(rows.size(), 5u);

  EXPECT_EQ(rows[0].handle, 7);
  EXPECT_TRUE(rows[0].visible && rows[0].topmost && !rows[0].minimised && !rows[0].maximised);
  EXPECT_EQ(rows[0].records, kHideRecord);
  EXPECT_EQ(rows[0].pid, 100u);
  EXPECT_EQ(rows[0].process, "notepad.exe");
  EXPECT_EQ(rows[0].class_name, "Notepad");
  EXPECT_EQ(rows[0].title, "a.txt - Notepad");

  EXPECT_EQ(rows[1].handle, 3);
  EXPECT_TRUE(!rows[1].visible && rows[1].minimised);
  EXPECT_EQ(rows[1].records, kTopRecord);
  EXPECT_EQ(rows[1].process, "Explorer.EXE");

  EXPECT_EQ(rows[2].handle, 9);
  EXPECT_TRUE(rows[2].maximised);
  EXPECT_EQ(rows[2].records, 0u);
  EXPECT_EQ(rows[2].process, "");  // no such process

  // A recorded window that is not top-level is filled in as any window; a gone one is not.
  EXPECT_EQ(rows[3].handle, 50);
  EXPECT_FALSE(rows[3].gone);
  EXPECT_EQ(rows[3].records, kHideRecord);
  EXPECT_EQ(rows[3].class_name, "Edit");
  EXPECT_EQ(rows[3].process, "notepad.exe");
  EXPECT_EQ(rows[4].handle, 60);
  EXPECT_TRUE(rows[4].gone);
  EXPECT_EQ(rows[4].records, kHideRecord | kTopRecord);
  EXPECT_EQ(rows[4].pid, 0u);
  EXPECT_EQ(rows[4].class_name, "");
}

TEST_F(ListRowsTest, NoProcessListWithoutProcessIds) {
  desktop.Add(7);
  ListRows(desktop, desktop.TopLevelWindows(), {{8, kHideRecord}}, false);
  EXPECT_EQ(desktop.calls, std::vector<std::string>{"TopLevelWindows"});
}

using Handles = std::vector<WindowHandle>;

// The foreground window's row, asked once; each window's place (a minimised one's normal place),
// and the monitor that holds most of it, the monitors asked once; a gone row has neither.
TEST_F(ListRowsTest, ForegroundAndPlaces) {
  desktop.monitors = {Rect{0, 0, 1024, 768}, Rect{1024, 0, 2048, 768}};
  FakeDesktop::Window on_first, minimised, far, across;
  on_first.rect = {10, 20, 370, 240};
  minimised.minimised = true;
  minimised.rect = {-32000, -32000, -31840, -31976};
  minimised.normal = {1100, 50, 1400, 300};
  far.rect = {5000, 5000, 5360, 5220};
  across.rect = {900, 0, 1300, 100};  // 124 pixels wide on the first, 276 on the second
  desktop.Add(7, on_first);
  desktop.Add(8, minimised);
  desktop.Add(9, far);
  desktop.Add(10, across);
  desktop.foreground = 8;
  std::vector<Row> rows = ListRows(desktop, desktop.TopLevelWindows(), {{60, kTopRecord}}, false);
  MarkForeground(desktop, rows);
  AddPlaces(desktop, rows);
  ASSERT_EQ(rows.size(), 5u);
  const bool foreground[] = {false, true, false, false, false};
  const int monitor[] = {1, 2, 0, 2, 0};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].foreground, foreground[i]) << i;
    EXPECT_EQ(rows[i].placed, i != 4) << i;
    EXPECT_EQ(rows[i].monitor, monitor[i]) << i;
  }
  EXPECT_EQ(rows[1].place.left, 1100);
  EXPECT_EQ(rows[1].place.bottom, 300);
  EXPECT_EQ(rows[2].place.top, 5000);
  EXPECT_EQ(desktop.asked["ForegroundWindow"].size(), 1u);
  EXPECT_EQ(desktop.asked["Monitors"].size(), 1u);
  EXPECT_EQ(desktop.asked["WindowRect"], (Handles{7, 9, 10}));
  EXPECT_EQ(desktop.asked["NormalPlace"], (Handles{8}));

  // No foreground window, or one that names a gone record's handle: no row is marked.
  for (WindowHandle none : {0, 60}) {
    desktop.foreground = none;
    std::vector<Row> again =
        ListRows(desktop, desktop.TopLevelWindows(), {{60, kTopRecord}}, false);
    MarkForeground(desktop, again);
    for (const Row& row : again) EXPECT_FALSE(row.foreground) << none;
  }
}

TEST(MonitorOfTest, TheMonitorThatHoldsMostOfThePlace) {
  const std::vector<Rect> two = {Rect{0, 0, 1024, 768}, Rect{-1280, -200, 0, 824}};
  struct Case {
    Rect place;
    int monitor;
  };
  const Case cases[] = {
      {{10, 10, 20, 20}, 1},
      {{-100, 10, 60, 20}, 2},       // 100 pixels on the second, 60 on the first
      {{-50, 10, 50, 20}, 1},        // equal parts: the first
      {{1024, 0, 1100, 100}, 0},     // touches the first's right edge only
      {{-2000, -900, -1281, 0}, 0},  // beyond the second
      {{100, 100, 100, 200}, 0},     // no width
      {{-32000, -32000, -31840, -31976}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MonitorOf(c.place, two), c.monitor) << c.place.left << "," << c.place.top;
  EXPECT_EQ(MonitorOf(Rect{0, 0, 10, 10}, {}), 0);
}

// cloaked, offscreen and hung, each asked only of the windows where it can matter: the shell
// cloaks only a visible window, and a minimised one is off every monitor by design.
TEST_F(ListRowsTest, CloakedOffscreenAndHungAskedOnlyWhereTheyMatter) {
  struct Case {
    WindowHandle handle;
    bool visible, minimised, cloaked, off_monitors, hung;
    const char* state;  // c cloaked, o offscreen, h hung
  };
  const Case cases[] = {
      {1, true, false, false, false, false, ""}, {2, true, false, true, false, false, "c"},
      {3, true, false, false, true, false, "o"}, {4, true, false, true, true, true, "coh"},
      {5, true, true, true, true, false, "c"},   {6, false, false, true, true, false, ""},
      {7, false, true, false, true, true, "h"},  {8, true, true, false, false, true, "h"},
  };
  for (const Case& c : cases) {
    FakeDesktop::Window w;
    w.visible = c.visible, w.minimised = c.minimised, w.cloaked = c.cloaked;
    w.off_monitors = c.off_monitors, w.hung = c.hung;
    desktop.Add(c.handle, w);
  }
  const std::vector<Row> rows =
      ListRows(desktop, desktop.TopLevelWindows(), {{9, kTopRecord}}, false);
  ASSERT_EQ(rows.size(), 9u);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string state = std::string(rows[i].cloaked ? "c" : "") +
                              (rows[i].offscreen ? "o" : "") + (rows[i].hung ? "h" : "");
    EXPECT_EQ(state, cases[i].state) << cases[i].handle;
  }
  EXPECT_TRUE(rows[8].gone && !rows[8].cloaked && !rows[8].offscreen && !rows[8].hung);
  EXPECT_EQ(desktop.asked["CloakedAttribute"], (Handles{1, 2, 3, 4, 5, 8}));
  EXPECT_EQ(desktop.asked["OnSomeMonitor"], (Handles{1, 2, 3, 4}));
  EXPECT_EQ(desktop.asked["IsHungAppWindow"], (Handles{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(desktop.asked["ChildOfClass"].empty());
  EXPECT_TRUE(desktop.asked["Owner"].empty() && desktop.asked["ShellWindow"].empty());
}

// Any failure of the DWM call leaves a window in sight: Wine answers E_NOTIMPL, Vista and 7
// know no such attribute, and a system may have no dwmapi at all. A success that is not S_OK
// still gives the attribute.
TEST_F(ListRowsTest, DwmFailureIsNotCloaked) {
  struct Case {
    std::uint32_t result;
    bool cloaked;
  };
  const Case cases[] = {
      {0, true},            // S_OK
      {1, true},            // S_FALSE
      {0x80004001, false},  // E_NOTIMPL
      {0x80070057, false},  // E_INVALIDARG
      {0x8007007E, false},  // ERROR_MOD_NOT_FOUND from the load
      {0x8007007F, false},  // ERROR_PROC_NOT_FOUND from the load
  };
  FakeDesktop::Window w;
  w.cloaked = true;
  desktop.Add(1, w);
  for (const Case& c : cases) {
    desktop.dwm_result = c.result;
    const std::vector<Row> rows = ListRows(desktop, desktop.TopLevelWindows(), {}, false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cloaked, c.cloaked) << std::hex << c.result;
    EXPECT_EQ(StateText(rows[0]), c.cloaked ? "visible cloaked" : "visible")
        << std::hex << c.result;
  }
}

// A window's program runs with more rights than this run when its integrity level is above this
// run's or its token cannot be read; each process is asked once, whatever number of windows it
// has, and a frame is judged by its own process, which takes or refuses a change of it, not by
// its app's. Rows of records alone are asked nothing.
TEST_F(ListRowsTest, ElevatedWhereTheProgramHasMoreRights) {
  desktop.own_integrity = 0x2000;  // medium, as a program that a user starts
  desktop.integrity = {{1, 0x2000}, {2, 0x3000}, {3, 0x1000}, {4, std::nullopt}, {6, 0x4000}};
  auto window = [](std::uint32_t pid, const char* class_name, WindowHandle parent) {
    FakeDesktop::Window w;
    w.pid = pid, w.class_name = class_name, w.parent = parent;
    return w;
  };
  desktop.Add(10, window(1, "Same", 0));
  desktop.Add(11, window(2, "Administrator", 0));
  desktop.Add(12, window(3, "Low", 0));
  desktop.Add(13, window(4, "Service", 0));
  desktop.Add(14, window(2, "Administrator", 0));
  desktop.Add(15, window(5, "ApplicationFrameWindow", 0));  // 5: no level named, as ours
  desktop.AddChild(16, window(6, "Windows.UI.Core.CoreWindow", 15));
  desktop.Add(17, window(6, "ApplicationFrameWindow", 0));
  desktop.AddChild(18, window(1, "Windows.UI.Core.CoreWindow", 17));
  const std::vector<Row> rows =
      ListRows(desktop, desktop.TopLevelWindows(), {{99, kHideRecord}}, false);
  ASSERT_EQ(rows.size(), 8u);
  const bool elevated[] = {false, true, false, true, true, false, true, false};
  for (std::size_t i = 0; i < std::size(elevated); ++i)
    EXPECT_EQ(rows[i].elevated, elevated[i]) << rows[i].handle;
  EXPECT_EQ(rows[5].pid, 6u);  // the frame shows its app's process, and is judged by its own
  EXPECT_EQ(rows[6].pid, 1u);
  EXPECT_EQ(StateText(rows[1]), "visible elevated");
  EXPECT_EQ(StateText(rows[7]), "gone");
  EXPECT_EQ(desktop.asked["OwnIntegrityLevel"].size(), 1u);
  EXPECT_EQ(desktop.asked["IntegrityLevel"], (Handles{1, 2, 3, 4, 5, 6}));

  // This run's own level unknown: nothing to compare with, and nothing claimed.
  desktop.asked.clear();
  desktop.own_integrity = std::nullopt;
  for (const Row& row : ListRows(desktop, desktop.TopLevelWindows(), {}, false))
    EXPECT_FALSE(row.elevated) << row.handle;
  EXPECT_EQ(desktop.asked["OwnIntegrityLevel"].size(), 1u);
  EXPECT_TRUE(desktop.asked["IntegrityLevel"].empty());

  // No window: no token is asked.
  desktop.asked.clear();
  ListRows(desktop, {}, {{99, kHideRecord}}, false);
  EXPECT_TRUE(desktop.asked["OwnIntegrityLevel"].empty());
}

// A store app's frame belongs to the frame host; the app's own process owns the window inside
// it. The frame takes that process where there is one; its class stays the frame's.
TEST_F(ListRowsTest, StoreAppFrameShowsTheAppsProcess) {
  desktop.processes = {
      {10, "ApplicationFrameHost.exe"}, {20, "CalculatorApp.exe"}, {30, "Other.exe"}};
  auto window = [](std::uint32_t pid, const char* class_name, WindowHandle parent) {
    FakeDesktop::Window w;
    w.pid = pid, w.class_name = class_name, w.parent = parent;
    return w;
  };
  desktop.Add(1, window(10, "ApplicationFrameWindow", 0));
  desktop.AddChild(11, window(10, "Windows.UI.Core.CoreWindow", 1));  // the host's own first
  desktop.AddChild(12, window(20, "windows.ui.core.corewindow", 1));
  desktop.Add(2, window(10, "ApplicationFrameWindow", 0));  // a suspended app
  desktop.Add(3, window(10, "ApplicationFrameWindow", 0));
  desktop.AddChild(31, window(10, "Windows.UI.Core.CoreWindow", 3));
  desktop.AddChild(32, window(30, "Other", 3));
  desktop.Add(4, window(30, "Other", 0));  // not a frame: its children are not asked
  desktop.AddChild(41, window(20, "Windows.UI.Core.CoreWindow", 4));
  desktop.Add(5, window(30, "ApplicationFrameWindowX", 0));

  const std::vector<Row> rows = ListRows(desktop, desktop.TopLevelWindows(), {}, false);
  ASSERT_EQ(rows.size(), 5u);
  const std::uint32_t pids[] = {20, 10, 10, 30, 30};
  const char* const images[] = {"CalculatorApp.exe", "ApplicationFrameHost.exe",
                                "ApplicationFrameHost.exe", "Other.exe", "Other.exe"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].pid, pids[i]) << i;
    EXPECT_EQ(rows[i].process, images[i]) << i;
  }
  EXPECT_EQ(rows[0].class_name, "ApplicationFrameWindow");
  EXPECT_EQ(desktop.asked["ChildOfClass"], (Handles{1, 1, 2, 3, 3}));
}

// /apps: a program's own window, as the taskbar counts them. The owner is asked only of a
// window that passes the rest, and nothing is asked without /apps.
TEST_F(ListRowsTest, ProgramWindowsForApps) {
  constexpr std::uint32_t kTool = 0x80, kApp = 0x40000;
  struct Case {
    const char* what;
    WindowHandle owner;
    std::uint32_t ex_style;
    const char* class_name;
    const char* title;
    bool app;
    bool owner_asked;
  };
  const Case cases[] = {
      {"unowned", 0, 0, "Notepad", "a.txt - Notepad", true, true},
      {"owned", 1, 0, "#32770", "Find", false, true},
      {"owned, app window", 1, kApp, "Child", "Panel", true, false},
      {"tool window", 0, kTool, "Tool", "Palette", false, false},
      {"tool and app window", 0, kTool | kApp, "Tool", "Palette", false, false},
      {"untitled", 0, 0, "Helper", "", false, false},
      {"input method", 0, 0, "IME", "Default IME", false, false},
      {"the shell's desktop", 0, 0, "Progman", "Program Manager", false, false},
      {"hidden, unowned", 0, 0, "Notepad", "b.txt - Notepad", true, true},
  };
  desktop.shell_window = 8;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    FakeDesktop::Window w;
    w.visible = i != 8;
    w.owner = cases[i].owner, w.ex_style = cases[i].ex_style;
    w.class_name = cases[i].class_name, w.title = cases[i].title;
    desktop.Add(static_cast<WindowHandle>(i + 1), w);
  }
  std::vector<Row> rows = ListRows(desktop, desktop.TopLevelWindows(), {{70, kHideRecord}}, true);
  ASSERT_EQ(rows.size(), std::size(cases) + 1);
  Handles asked;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(rows[i].app, cases[i].app) << cases[i].what;
    if (cases[i].owner_asked) asked.push_back(static_cast<WindowHandle>(i + 1));
  }
  EXPECT_FALSE(rows.back().app);  // gone
  EXPECT_EQ(desktop.asked["Owner"], asked);
  EXPECT_EQ(desktop.asked["ShellWindow"].size(), 1u);

  desktop.asked.clear();
  rows = ListRows(desktop, desktop.TopLevelWindows(), {}, false);
  for (const Row& row : rows) EXPECT_FALSE(row.app);
  EXPECT_TRUE(desktop.asked["Owner"].empty() && desktop.asked["ShellWindow"].empty());
}

// One tools folder, two machines: this desktop (A) has windows 7 and 9; machine B recorded
// handle 7 too, and so did bob in session 2 of A. A's own record of 9 was of a window of class
// Fixture that was closed: the handle names another class now.
TEST_F(ListRowsTest, RecordsOfOtherPlacesAndClosedWindowsHaveRowsOfTheirOwn) {
  desktop.Add(7, {true, true, false, false, 4242, "Fixture", "mine"});
  desktop.Add(9, {true, false, false, false, 4242, "Other", "new"});
  desktop.processes = {{4242, "now.exe"}};
  FakePlace here, machine_b, session_2;
  machine_b.machine_guid = "99999999-0000-1111-2222-333333333333";
  machine_b.computer_name = "MACHINE-B";
  machine_b.user_name = "bob";
  session_2.session_id = 2;
  session_2.user_name = "bob";
  std::vector<RecordEntry> made;
  const char* const lines[] = {"Top=7", "Hide=8", "Hide=9", "Hide=7", "Top=7", "Top=7"};
  FakePlace* const makers[] = {&here, &here, &here, &machine_b, &machine_b, &session_2};
  for (int i = 0; i < 6; ++i) {
    PlaceFacts facts;
    AskPlace(*makers[i], facts);
    made.push_back({lines[i], std::make_shared<const RecordMade>(
                                  MadeNow(facts, 4242, "fixture.exe", "Fixture"))});
  }
  FakeFileSystem files;
  files.AddFile("C:\\Tools\\HandleList.txt",
                JoinLines(HandleList(std::begin(lines), std::end(lines))));
  files.AddFile("C:\\Tools\\HandleList.txt.made", MadeFileText(made, {}));
  PlaceFacts facts;
  const std::vector<Row> rows =
      ListRows(desktop, desktop.TopLevelWindows(),
               ListRecords(ReadRecordList(files, here, "C:\\Tools\\HandleList.txt", facts)), false);
  ListOptions options;
  options.form = OutputForm::kCsv;
  options.header = false;
  EXPECT_EQ(FormatRows(rows, options),
            "7,0x00000007,visible topmost,Top,4242,now.exe,Fixture,mine,\r\n"
            "9,0x00000009,visible,,4242,now.exe,Other,new,\r\n"
            "8,0x00000008,gone,Hide,4242,fixture.exe,Fixture,,\r\n"
            "9,0x00000009,gone,Hide,4242,fixture.exe,Fixture,,\r\n"
            "7,0x00000007,elsewhere,Hide Top,4242,fixture.exe,Fixture,,MACHINE-B\\bob\r\n"
            "7,0x00000007,elsewhere,Top,4242,fixture.exe,Fixture,,MACHINE-A\\bob (session 2)\r\n");
  // Only handles that name this desktop's windows reach a batch file.
  options.form = OutputForm::kHandles;
  EXPECT_EQ(FormatRows(rows, options), "7\r\n9\r\n");
  options.form = OutputForm::kCsv;
  options.visible = true;
  FakeTextCompare text;
  EXPECT_EQ(SelectRows(text, rows, options).size(), 2u);
}

// Records made here of one handle: Tolvane.exe acts on the window that has the handle through
// each record that still names it (one without facts names whichever window has it) and drops
// the others unacted. A row tells the same: the window's row has the kinds of the records that
// name it, the handle's gone row those of the records that do not.
TEST_F(ListRowsTest, RecordsMadeHereOfOneHandleGoWithTheWindowThatEachNames) {
  desktop.Add(7, {true, false, false, false, 4242, "Fixture", "mine"});
  desktop.Add(9, {true, false, false, false, 4242, "Other", "new"});
  desktop.AddChild(50, {true, false, false, false, 100, "Edit", "child"});
  desktop.processes = {{4242, "now.exe"}, {100, "notepad.exe"}};
  FakePlace here;
  PlaceFacts session;
  AskPlace(here, session);
  auto facts = [&](std::uint32_t pid, const char* class_name) {
    return std::make_shared<const RecordMade>(MadeNow(session, pid, "fixture.exe", class_name));
  };
  // 9: the newest record has no facts, the other is of a closed window of class Fixture. 7: the
  // newest is of a closed window of class Closed, the other of the window that has 7 now. 8: no
  // window has it. 50: a window that is not top-level, named by both.
  const std::vector<std::pair<const char*, Made>> records = {
      {"Hide=9", nullptr},           {"Top=9", facts(4242, "Fixture")},
      {"Hide=7", facts(4242, "Closed")}, {"Top=7", facts(4242, "Fixture")},
      {"Hide=8", nullptr},           {"Top=8", facts(4242, "Fixture")},
      {"Hide=50", nullptr},          {"Top=50", facts(100, "Edit")}};
  RecordList list;
  for (const auto& [line, made] : records) list.entries.push_back({line, made, Origin::kHere});
  const std::vector<Row> rows =
      ListRows(desktop, desktop.TopLevelWindows(), ListRecords(list), false);
  ListOptions options;
  options.form = OutputForm::kCsv;
  options.header = false;
  EXPECT_EQ(FormatRows(rows, options),
            "7,0x00000007,visible,Top,4242,now.exe,Fixture,mine,\r\n"
            "9,0x00000009,visible,Hide,4242,now.exe,Other,new,\r\n"
            "9,0x00000009,gone,Top,4242,fixture.exe,Fixture,,\r\n"
            "7,0x00000007,gone,Hide,4242,fixture.exe,Closed,,\r\n"
            "8,0x00000008,gone,Hide Top,4242,fixture.exe,Fixture,,\r\n"
            "50,0x00000032,visible,Hide Top,100,notepad.exe,Edit,child,\r\n");
}

struct CollectRowsTest : ::testing::Test {
  CollectRowsTest() {
    desktop.also_log = &log;
    files.also_log = &log;
    place.also_log = &log;
    desktop.Add(7);
  }

  // The EFOpenError message that CollectRows raises, or "none".
  std::string OpenFailure(const std::string& path, bool must_exist) {
    try {
      CollectRows(desktop, files, place, path, must_exist, false);
    } catch (const EFOpenError& e) {
      EXPECT_NE(e.Address(), 0u);
      return e.Message();
    }
    return "none";
  }

  std::vector<std::string> log;
  FakeDesktop desktop;
  FakeFileSystem files;
  FakePlace place;
};

// The guard covers the file and the states that its records speak of; the desktop is connected
// and its windows walked before it, and the rest of each window's facts are read after it.
TEST_F(CollectRowsTest, ReadsTheFileAndTheWindowsStatesUnderTheGuard) {
  files.AddFile("C:\\Tools\\HandleList.txt", "Hide=7\r\nTop=8\r\n");
  desktop.window_log = &log;
  std::vector<Row> rows =
      CollectRows(desktop, files, place, "C:\\Tools\\HandleList.txt", false, false);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].records, kHideRecord);
  EXPECT_TRUE(rows[1].gone);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "Connect",
                     "FileAttributes(C:\\Tools\\HandleList.txt)",
                     "MachineText SOFTWARE\\Microsoft\\Cryptography MachineGuid",
                     "ThisSession",
                     "SessionLogonTime(1)",
                     "TopLevelWindows",
                     "LockRun(C:\\Tools\\HandleList.txt)",
                     "LockFolder(C:\\Tools\\HandleList.txt.lock,read)",
                     "FileAttributes(C:\\Tools\\HandleList.txt)",
                     "OpenForReading(C:\\Tools\\HandleList.txt)",
                     "Read(C:\\Tools\\HandleList.txt)",
                     "Read(C:\\Tools\\HandleList.txt)",
                     "Close(C:\\Tools\\HandleList.txt)",
                     "OpenForReading(C:\\Tools\\HandleList.txt.made)",
                     "FindFiles(C:\\Tools\\HandleList.txt.made.)",
                     "IsWindowVisible(7)",
                     "ExtendedStyle(7)",
                     "UnlockFolder(C:\\Tools\\HandleList.txt.lock)",
                     "Unlock(C:\\Tools\\HandleList.txt)",
                     "WindowProcess(7)",
                     "Title(7)",
                     "WindowProcess(8)",
                 }));
  EXPECT_EQ(files.guards_held, 0);
  EXPECT_EQ(files.open_files, 0);
}

TEST_F(CollectRowsTest, MissingFileOrDirectoryIsNoRecordsUnlessTheFileWasNamed) {
  files.AddDirectory("C:\\Tools\\HandleList.txt");
  for (const char* path : {"C:\\Tools\\HandleList.txt", "C:\\Tools\\Missing.txt"}) {
    std::vector<Row> rows = CollectRows(desktop, files, place, path, false, false);
    ASSERT_EQ(rows.size(), 1u) << path;
    EXPECT_EQ(rows[0].handle, 7);
  }
  EXPECT_EQ(OpenFailure("lists\\Missing.txt", true),
            "Cannot open file \"C:\\Work\\lists\\Missing.txt\". The system cannot find the file "
            "specified");
  EXPECT_EQ(OpenFailure("C:\\Tools\\HandleList.txt", true),
            "Cannot open file \"C:\\Tools\\HandleList.txt\". Access is denied");
  EXPECT_EQ(files.guards_held, 0);
}

// The records of a file from before the system's start, which the tool's next run drops, are
// listed as stale, each handle once, and none on the window that has its handle now.
TEST_F(CollectRowsTest, FileFromBeforeTheSystemStartListsItsRecordsAsStale) {
  for (bool named : {false, true}) {
    files.AddFile("C:\\Tools\\HandleList.txt", "Hide=7\r\nTop=8\r\n9\r\ntop=8\r\n");
    files.nodes["C:\\Tools\\HandleList.txt"].last_write = place.system_start - 1;
    std::vector<Row> rows =
        CollectRows(desktop, files, place, "C:\\Tools\\HandleList.txt", named, false);
    ASSERT_EQ(rows.size(), 4u) << named;
    EXPECT_EQ(rows[0].handle, 7);
    EXPECT_EQ(rows[0].records, 0u);
    for (std::size_t i = 1; i < 4; ++i) {
      EXPECT_TRUE(rows[i].stale);
      EXPECT_EQ(rows[i].handle, static_cast<WindowHandle>(6 + i));
      EXPECT_EQ(rows[i].records, i == 2 ? kTopRecord : kHideRecord);
    }
  }
  EXPECT_EQ(files.Bytes("C:\\Tools\\HandleList.txt"), "Hide=7\r\nTop=8\r\n9\r\ntop=8\r\n");
}

TEST_F(CollectRowsTest, FileHeldOpenByAnotherProcess) {
  files.AddFile("C:\\Tools\\HandleList.txt", "Hide=7\r\n");
  files.nodes["C:\\Tools\\HandleList.txt"].held_open = true;
  const std::string message =
      "Cannot open file \"C:\\Tools\\HandleList.txt\". The process cannot access the file "
      "because it is being used by another process";
  EXPECT_EQ(OpenFailure("C:\\Tools\\HandleList.txt", false), message);
  EXPECT_EQ(OpenFailure("C:\\Tools\\HandleList.txt", true), message);
  EXPECT_EQ(files.guards_held, 0);
}

}  // namespace
}  // namespace tolvane
