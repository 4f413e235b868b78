#include "lister/listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handlelist/handle_list.h"
#include "tests/fakes/fake_desktop.h"
#include "tests/fakes/fake_file_system.h"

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

struct CollectRowsTest : ::testing::Test {
  CollectRowsTest() {
    desktop.also_log = &log;
    files.also_log = &log;
    desktop.Add(7);
  }

  // The EFOpenError message that CollectRows raises, or "none".
  std::string OpenFailure(const std::string& path, bool must_exist) {
    try {
      CollectRows(desktop, files, path, must_exist, false);
    } catch (const EFOpenError& e) {
      EXPECT_NE(e.Address(), 0u);
      return e.Message();
    }
    return "none";
  }

  std::vector<std::string> log;
  FakeDesktop desktop;
  FakeFileSystem files;
};

TEST_F(CollectRowsTest, ReadsTheDesktopAndTheFileUnderTheGuard) {
  files.AddFile("C:\\Tools\\HandleList.txt", "Hide=7\r\nTop=8\r\n");
  std::vector<Row> rows = CollectRows(desktop, files, "C:\\Tools\\HandleList.txt", false, false);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].records, kHideRecord);
  EXPECT_TRUE(rows[1].gone);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "LockRun(C:\\Tools\\HandleList.txt,10000)",
                     "FileAttributes(C:\\Tools\\HandleList.txt)",
                     "OpenForReading(C:\\Tools\\HandleList.txt)",
                     "Read(C:\\Tools\\HandleList.txt)",
                     "Read(C:\\Tools\\HandleList.txt)",
                     "Close(C:\\Tools\\HandleList.txt)",
                     "TopLevelWindows",
                     "Unlock(C:\\Tools\\HandleList.txt)",
                 }));
  EXPECT_EQ(files.guards_held, 0);
  EXPECT_EQ(files.open_files, 0);
}

TEST_F(CollectRowsTest, MissingFileOrDirectoryIsNoRecordsUnlessTheFileWasNamed) {
  files.AddDirectory("C:\\Tools\\HandleList.txt");
  for (const char* path : {"C:\\Tools\\HandleList.txt", "C:\\Tools\\Missing.txt"}) {
    std::vector<Row> rows = CollectRows(desktop, files, path, false, false);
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

TEST_F(CollectRowsTest, FileFromBeforeTheSystemStartHasNoRecords) {
  for (bool named : {false, true}) {
    files.AddFile("C:\\Tools\\HandleList.txt", "Hide=7\r\nTop=8\r\n9\r\n");
    files.nodes["C:\\Tools\\HandleList.txt"].last_write = files.system_start - 1;
    std::vector<Row> rows = CollectRows(desktop, files, "C:\\Tools\\HandleList.txt", named, false);
    ASSERT_EQ(rows.size(), 1u) << named;
    EXPECT_EQ(rows[0].handle, 7);
    EXPECT_EQ(rows[0].records, 0u);
  }
  EXPECT_EQ(files.Bytes("C:\\Tools\\HandleList.txt"), "Hide=7\r\nTop=8\r\n9\r\n");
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
