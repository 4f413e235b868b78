#include "handlelist/handle_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/fakes/fake_file_system.h"
#include "tests/fakes/fake_text_compare.h"

namespace tolvane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

const std::string kList = "C:\\Tools\\HandleList.txt";
const std::string kTemporary = "C:\\Tools\\HandleList.txt.tmp";

struct LineCase {
  const char* name;
  std::string content;
  std::vector<std::string> entries;
  std::string saved;  // the file after a load and a save
};

class LineHandling : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineHandling, LoadsEntriesAndSavesThemWithCrLf) {
  const LineCase& c = GetParam();
  FakeFileSystem files;
  files.AddFile(kList, c.content);
  HandleList list = LoadHandleList(files, kList);
  EXPECT_THAT(list, ElementsAreArray(c.entries));
  SaveHandleList(files, kList, list);
  EXPECT_EQ(files.Bytes(kList), c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    HandleList, LineHandling,
    ::testing::Values(
        LineCase{"LoneLfNoFinalEnd", "Hide=1\nTop=2", {"Hide=1", "Top=2"}, "Hide=1\r\nTop=2\r\n"},
        LineCase{"CrCrIsTwoEnds", "a\r\rb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
        LineCase{"CrCrLf", "a\r\r\nb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
        LineCase{"LfCrIsTwoEmptyLines", "\n\r", {"", ""}, "\r\n\r\n"},
        LineCase{"CrLfAloneStays", "\r\n", {""}, "\r\n"},
        LineCase{"LoneCrs", "a\rb\r", {"a", "b"}, "a\r\nb\r\n"},
        LineCase{"EmptyLinesKept", "a\n\nb\n", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
        LineCase{"Empty", "", {}, ""},
        LineCase{"ZeroFirst", std::string("\0Hide=1\r\n", 9), {}, ""},
        LineCase{"ZeroEndsContent",
                 std::string("Hide=1\r\nHi\0de=2\r\n", 17),
                 {"Hide=1", "Hi"},
                 "Hide=1\r\nHi\r\n"},
        LineCase{"HighBytesUntouched",
                 "\xEF\xBB\xBFHide=5\r\n\xA0\xFF",
                 {"\xEF\xBB\xBFHide=5", "\xA0\xFF"},
                 "\xEF\xBB\xBFHide=5\r\n\xA0\xFF\r\n"},
        LineCase{"BlanksKept", " Top=7 \t\r\n", {" Top=7 \t"}, " Top=7 \t\r\n"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(LoadHandleList, ReadsOnWhenReadsFallShort) {
  FakeFileSystem files;
  files.AddFile(kList, "Hide=1\r\nHide=2\r\nTop=3\r\n");
  files.read_chunk = 5;
  files.size_understated = true;
  EXPECT_THAT(LoadHandleList(files, kList), ElementsAre("Hide=1", "Hide=2", "Top=3"));
  EXPECT_EQ(files.open_files, 0);
}

// Which session wrote the file: the logon time where the system knows it, the system's start
// where it does not, and neither where neither can be had or the file's time cannot be read.
struct SessionCase {
  const char* name;
  std::uint64_t last_write, logon, start;
  std::uint32_t last_write_error;
  bool stale;
};

class Staleness : public ::testing::TestWithParam<SessionCase> {};

TEST_P(Staleness, AStaleFileLoadsWithoutItsRecordLines) {
  const SessionCase& c = GetParam();
  FakeFileSystem files;
  files.AddFile(kList,
                "Hide=5\r\n x \r\n  42 \r\nhide=6\r\nxTOP=7\r\n\r\n-4\r\n0\r\nTop:8\r\n"
                "Top= \r\n\xE9\r\n");
  files.nodes[kList].last_write = c.last_write;
  SessionFacts session;
  session.asked = true;
  session.logon_time = c.logon;
  session.system_start = c.start;
  files.last_write_fails = c.last_write_error;
  const HandleList all = {"Hide=5", " x ", "  42 ", "hide=6", "xTOP=7", "",
                          "-4",     "0",   "Top:8", "Top= ",  "\xE9"};
  const HandleList others = {" x ", "", "-4", "0", "Top:8", "\xE9"};
  EXPECT_EQ(LoadHandleList(files, kList, session), c.stale ? others : all);
  EXPECT_EQ(files.open_files, 0);
  // A run that has not asked for the session's times judges no file by its time.
  EXPECT_EQ(LoadHandleList(files, kList), all);
}

INSTANTIATE_TEST_SUITE_P(
    LoadHandleList, Staleness,
    ::testing::Values(SessionCase{"BeforeTheLogon", 1500, 1600, 1000, 0, true},
                      SessionCase{"AfterTheLogon", 1700, 1600, 1000, 0, false},
                      SessionCase{"LogonUnknownBeforeTheStart", 900, 0, 1000, 0, true},
                      SessionCase{"LogonUnknownAfterTheStart", 1100, 0, 1000, 0, false},
                      SessionCase{"BeforeTheStartWhateverTheLogon", 900, 1600, 1000, 0, true},
                      SessionCase{"NeitherTimeKnown", 5, 0, 0, 0, false},
                      SessionCase{"FileTimeUnreadable", 5, 1600, 1000, kErrorAccessDenied, false}),
    [](const ::testing::TestParamInfo<SessionCase>& info) { return info.param.name; });

TEST(LoadHandleList, MissingFileOrDirectoryIsAnEmptyListAndNotOpened) {
  FakeFileSystem files;
  EXPECT_FALSE(ListFileExists(files, kList));
  EXPECT_THAT(LoadHandleList(files, kList), IsEmpty());
  files.AddDirectory(kList);
  EXPECT_FALSE(ListFileExists(files, kList));
  EXPECT_THAT(LoadHandleList(files, kList), IsEmpty());
  EXPECT_THAT(files.calls,
              ElementsAre("FileAttributes(" + kList + ")", "FileAttributes(" + kList + ")",
                          "FileAttributes(" + kList + ")", "FileAttributes(" + kList + ")"));
  files.AddFile("C:\\Tools\\Other.txt", "");
  EXPECT_TRUE(ListFileExists(files, "C:\\Tools\\Other.txt"));
}

struct LoadFailureCase {
  const char* name;
  std::string path;
  std::uint32_t open_error;
  std::uint32_t read_error;
  std::string message;
};

class LoadFailure : public ::testing::TestWithParam<LoadFailureCase> {};

TEST_P(LoadFailure, RaisesEFOpenErrorWithFullPathAndSystemText) {
  const LoadFailureCase& c = GetParam();
  FakeFileSystem files;
  files.AddFile(c.path, "Hide=1\r\n");
  files.open_fails[c.path] = c.open_error;
  files.read_fails = c.read_error;
  files.error_texts[999] = "";
  try {
    LoadHandleList(files, c.path);
    FAIL() << "no failure";
  } catch (const EFOpenError& failure) {
    EXPECT_STREQ(failure.KindName(), "EFOpenError");
    EXPECT_EQ(failure.Message(), c.message);
    EXPECT_NE(failure.Address(), 0u);
  }
  EXPECT_EQ(files.open_files, 0);
}

INSTANTIATE_TEST_SUITE_P(
    HandleList, LoadFailure,
    ::testing::Values(
        LoadFailureCase{"HeldOpen", kList, kErrorSharingViolation, 0,
                        "Cannot open file \"C:\\Tools\\HandleList.txt\". The process cannot "
                        "access the file because it is being used by another process"},
        LoadFailureCase{"RelativePathMadeFull", "HandleList.txt", kErrorAccessDenied, 0,
                        "Cannot open file \"C:\\Work\\HandleList.txt\". Access is denied"},
        // The path is UTF-8; the message shows it in the ANSI code page (none beyond ASCII in
        // the fake), as the rest of the report is.
        LoadFailureCase{"PathBeyondTheAnsiCodePage",
                        "C:\\\u0141\u00F3d\u017A \U0001F642\\HandleList.txt", kErrorAccessDenied, 0,
                        "Cannot open file \"C:\\??d? ?\\HandleList.txt\". Access is denied"},
        LoadFailureCase{"NoSystemText", kList, 999, 0,
                        "Cannot open file \"C:\\Tools\\HandleList.txt\". "},
        LoadFailureCase{"ReadFails", kList, 0, kErrorLockViolation,
                        "Cannot open file \"C:\\Tools\\HandleList.txt\". The process cannot "
                        "access the file because another process has locked a portion of the "
                        "file"}),
    [](const ::testing::TestParamInfo<LoadFailureCase>& info) { return info.param.name; });

TEST(SaveHandleList, WritesBesideTheFileThenReplacesItInOneStep) {
  FakeFileSystem files;
  files.AddFile(kList, "old\r\n");
  SaveHandleList(files, kList, {"Hide=1", "Top=2"});
  EXPECT_EQ(files.Bytes(kList), "Hide=1\r\nTop=2\r\n");
  EXPECT_FALSE(files.Exists(kTemporary));
  EXPECT_THAT(files.calls, ElementsAre("OpenForReplacing(" + kList + ")", "Close(" + kList + ")",
                                       "Create(" + kTemporary + ")", "Write(" + kTemporary + ",15)",
                                       "Flush(" + kTemporary + ")", "Close(" + kTemporary + ")",
                                       "Replace(" + kTemporary + "," + kList + ")"));
}

TEST(SaveHandleList, EmptyListGivesAFileOfLengthZeroWithoutAWrite) {
  FakeFileSystem files;
  SaveHandleList(files, kList, {});
  EXPECT_EQ(files.Bytes(kList), "");
  for (const std::string& call : files.calls) EXPECT_EQ(call.rfind("Write(", 0), std::string::npos);
}

struct SaveFailureCase {
  const char* name;
  void (*provoke)(FakeFileSystem&);
  const char* kind;
  std::string message;
};

class SaveFailure : public ::testing::TestWithParam<SaveFailureCase> {};

TEST_P(SaveFailure, LeavesTheOldFileWholeAndNoTemporaryFile) {
  const SaveFailureCase& c = GetParam();
  FakeFileSystem files;
  files.AddFile(kList, "Hide=1\r\n");
  c.provoke(files);
  const FakeFileSystem::Node before = files.nodes.at(kList);
  try {
    SaveHandleList(files, kList, {"Hide=2", "Hide=1"});
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.KindName(), c.kind);
    EXPECT_EQ(failure.Message(), c.message);
  }
  EXPECT_EQ(files.nodes.at(kList).bytes, before.bytes);
  EXPECT_EQ(files.nodes.at(kList).directory, before.directory);
  EXPECT_FALSE(files.Exists(kTemporary));
  EXPECT_EQ(files.open_files, 0);
}

const std::string kCreateFailed = "Cannot create file \"C:\\Tools\\HandleList.txt\". ";

INSTANTIATE_TEST_SUITE_P(
    HandleList, SaveFailure,
    ::testing::Values(
        SaveFailureCase{"ReadOnlyFile", [](FakeFileSystem& f) { f.nodes[kList].read_only = true; },
                        "EFCreateError", kCreateFailed + "Access is denied"},
        SaveFailureCase{"DirectoryOfThatName",
                        [](FakeFileSystem& f) {
                          f.nodes[kList].bytes.clear();
                          f.nodes[kList].directory = true;
                        },
                        "EFCreateError", kCreateFailed + "Access is denied"},
        SaveFailureCase{"HeldOpenWithoutSharing",
                        [](FakeFileSystem& f) { f.nodes[kList].held_open = true; }, "EFCreateError",
                        kCreateFailed + "The process cannot access the file because it is being "
                                        "used by another process"},
        SaveFailureCase{"DirectoryWithoutWriteAccess",
                        [](FakeFileSystem& f) { f.create_fails[kTemporary] = kErrorAccessDenied; },
                        "EFCreateError", kCreateFailed + "Access is denied"},
        SaveFailureCase{"ReplaceFails",
                        [](FakeFileSystem& f) { f.replace_fails = kErrorAccessDenied; },
                        "EFCreateError", kCreateFailed + "Access is denied"},
        SaveFailureCase{"ShortWrite", [](FakeFileSystem& f) { f.disk_room = 5; }, "EWriteError",
                        "Stream write error"},
        SaveFailureCase{"WriteFails", [](FakeFileSystem& f) { f.write_fails = kErrorDiskFull; },
                        "EWriteError", "Stream write error"},
        SaveFailureCase{"FlushFails", [](FakeFileSystem& f) { f.flush_fails = kErrorDiskFull; },
                        "EWriteError", "Stream write error"}),
    [](const ::testing::TestParamInfo<SaveFailureCase>& info) { return info.param.name; });

TEST(TrimmedSystemText, DropsTrailingControlBytesBlanksAndFullStops) {
  EXPECT_EQ(TrimmedSystemText("Access is denied.\r\n"), "Access is denied");
  EXPECT_EQ(TrimmedSystemText("A. b . .\t\r\n"), "A. b");
  EXPECT_EQ(TrimmedSystemText(" \xE9.\r\n"), " \xE9");
  EXPECT_EQ(TrimmedSystemText(". \r\n"), "");
}

TEST(LockHandleList, TakesTheGuardOfTheFullPathAndReleasesIt) {
  FakeFileSystem files;
  {
    std::unique_ptr<RunGuard> guard = LockHandleList(files, "HandleList.txt");
    EXPECT_EQ(files.guards_held, 1);
  }
  EXPECT_EQ(files.guards_held, 0);
  EXPECT_THAT(files.calls,
              ElementsAre("LockRun(C:\\Work\\HandleList.txt)", "Unlock(C:\\Work\\HandleList.txt)"));
}

// A run waits as long as the runs ahead of it end their turns, however long the queue takes,
// and while the holder waits on a window's program; it gives up on one that keeps the guard
// for kRunGuardTimeoutMs otherwise, on a queue that takes longer than kRunQueueTimeoutMs, and
// on a wait that fails.
TEST(LockHandleList, WaitsWhileTheQueueMovesAndGivesUpOnAHolderThatKeepsIt) {
  const std::string held = "Another run of the tool held it for 10 seconds";
  using Ahead = FakeFileSystem::TurnAhead;
  const std::vector<Ahead> endless(kRunQueueTimeoutMs / 1000 + 10, Ahead{1000});
  const struct {
    const char* name;
    std::vector<Ahead> ahead;  // how long each run ahead keeps the guard
    std::uint32_t wait_fails;
    std::string failure;  // after "Cannot lock file "...". "; empty: the guard is taken
    std::uint64_t waited_ms, or_up_to_ms;
  } cases[] = {
      {"free", {}, 0, "", 0, 0},
      {"a queue that takes a minute", std::vector<Ahead>(60, Ahead{1000}), 0, "", 60000, 60000},
      {"a holder that ends its turn just in time",
       {{300}, {kRunGuardTimeoutMs - 100}},
       0,
       "",
       kRunGuardTimeoutMs + 200,
       kRunGuardTimeoutMs + 200},
      {"a holder that waits long on a window's program",
       {{300}, {40000, true}},
       0,
       "",
       40300,
       40300},
      {"runs, then a holder that keeps it",
       {{800}, {800}, {600000}},
       0,
       held,
       1600 + kRunGuardTimeoutMs,
       1600 + kRunGuardTimeoutMs + kRunGuardSliceMs},
      {"a holder that keeps it from the start",
       {{600000}},
       0,
       held,
       kRunGuardTimeoutMs,
       kRunGuardTimeoutMs},
      {"a queue that does not end", endless, 0,
       "Other runs of the tool held it in turn for 300 seconds", kRunQueueTimeoutMs,
       kRunQueueTimeoutMs},
      {"a wait that fails", {}, kErrorAccessDenied, "Access is denied", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem files;
    files.turns_ahead = c.ahead;
    files.lock_fails = c.wait_fails;
    try {
      std::unique_ptr<RunGuard> guard = LockHandleList(files, kList);
      EXPECT_EQ(c.failure, "");
      EXPECT_EQ(files.guards_held, 1);
    } catch (const EFLockError& failure) {
      EXPECT_STREQ(failure.KindName(), "EFLockError");
      EXPECT_EQ(failure.Message(), "Cannot lock file \"C:\\Tools\\HandleList.txt\". " + c.failure);
    }
    EXPECT_EQ(files.guards_held, 0);
    EXPECT_GE(files.guard_waited_ms, c.waited_ms);
    EXPECT_LE(files.guard_waited_ms, c.or_up_to_ms);
  }
}

// The guard is named by the folder as the file system names it, so every spelling of one
// folder takes one guard; where the folder cannot be named, by the full path as before.
TEST(LockHandleList, NamesTheGuardByTheFolderWhateverItsSpelling) {
  FakeFileSystem files;
  const std::string tools = "\\\\?\\Volume{5e1c}\\Tools";
  for (const char* spelling :
       {"C:\\Tools\\", "Z:\\prefix\\drive_c\\Tools\\", "\\\\?\\C:\\Tools\\", "C:\\TOOLS~1\\"})
    files.final_paths[spelling] = tools;
  files.final_paths["D:\\"] = "\\\\?\\Volume{77a0}\\";
  const struct {
    const char* path;
    std::string key;
  } cases[] = {
      {"C:\\Tools\\HandleList.txt", tools + "\\HandleList.txt"},
      {"Z:\\prefix\\drive_c\\Tools\\HandleList.txt", tools + "\\HandleList.txt"},
      {"\\\\?\\C:\\Tools\\HandleList.txt", tools + "\\HandleList.txt"},
      {"C:\\TOOLS~1\\HandleList.txt", tools + "\\HandleList.txt"},
      // A drive's root.
      {"D:\\HandleList.txt", "\\\\?\\Volume{77a0}\\HandleList.txt"},
      // Folders that cannot be named: a share, and the current folder of a relative path.
      {"\\\\server\\share\\HandleList.txt", "\\\\server\\share\\HandleList.txt"},
      {"HandleList.txt", "C:\\Work\\HandleList.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    files.calls.clear();
    LockHandleList(files, c.path);
    EXPECT_THAT(files.calls, ElementsAre("LockRun(" + c.key + ")", "Unlock(" + c.key + ")"));
  }
}

TEST(NormaliseHideRecords, TrimsEveryEntryAndMakesBareHandlesHideRecords) {
  HandleList list = {"  265182 ",
                     "007",
                     "0",
                     "-4",
                     "abc",
                     " Top=9 ",
                     "\x01$1A\x1F",
                     "\xA0"
                     "12",
                     "\t12",
                     ""};
  NormaliseHideRecords(list);
  EXPECT_THAT(list, ElementsAre("Hide=265182", "Hide=007", "0", "-4", "abc", "Top=9", "Hide=$1A",
                                "\xA0"
                                "12",
                                "Hide=12", ""));
}

TEST(RecordText, IsThePrefixAndTheHandleInDecimal) {
  EXPECT_EQ(RecordText(kHidePrefix, 265182), "Hide=265182");
  EXPECT_EQ(RecordText(kTopPrefix, -5), "Top=-5");
  EXPECT_EQ(RecordText(kHidePrefix, 0), "Hide=0");
  EXPECT_EQ(RecordText(kTopPrefix, INT_MIN), "Top=-2147483648");
}

TEST(AddNewestRecord, InsertsInFrontOfAllLines) {
  HandleList list = {"Top=1", "x"};
  AddNewestRecord(list, kHidePrefix, 2);
  EXPECT_THAT(list, ElementsAre("Hide=2", "Top=1", "x"));
}

TEST(FindRecord, ComparesWholeUntrimmedLinesIgnoringLetterCase) {
  FakeTextCompare text;
  struct {
    HandleList list;
    std::int32_t expected;
  } cases[] = {
      {{"Hide=012", "Hide=+12", "Hide=12 ", " Hide=12", "hide=12", "HIDE=12"}, 4},
      {{"Top=12", "HIDE=12"}, 1},
      {{"Hide=12", "Hide=12"}, 0},
      {{"\xEF\xBB\xBFHide=12", "Hide=123"}, -1},
      {{}, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindRecord(text, c.list, kHidePrefix, 12), c.expected) << c.list.size();
}

TEST(RecordHandle, ReadsTheTextAfterThePrefixLengthWhereverThePrefixStands) {
  struct {
    const char* line;
    std::string_view prefix;
    const char* value;
    std::int32_t handle;
  } cases[] = {
      {"Hide=265182", kHidePrefix, "265182", 265182},
      {"Top=$1A", kTopPrefix, "$1A", 26},
      {"xHide=6", kHidePrefix, "=6", 0},
      {"\xEF\xBB\xBFHide=5", kHidePrefix, "de=5", 0},
      {"Hide=", kHidePrefix, "", 0},
      {"Top", kTopPrefix, "", 0},
      {"Top=-5", kTopPrefix, "-5", -5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValueAfterPrefix(c.line, c.prefix), c.value) << c.line;
    EXPECT_EQ(RecordHandle(c.line, c.prefix), c.handle) << c.line;
  }
}

struct TakeCase {
  const char* name;
  HandleList list;
  std::string_view prefix;
  int stop_after;  // the step answers stop at this call (1 for the first); 0: never
  std::vector<std::int32_t> handed;
  HandleList left;
};

class TakeRecordsTest : public ::testing::TestWithParam<TakeCase> {};

TEST_P(TakeRecordsTest, RemovesTheRecordsWalkedAndKeepsTheRest) {
  const TakeCase& c = GetParam();
  HandleList list = c.list;
  std::vector<std::int32_t> handed;
  TakeRecords(list, c.prefix, [&](std::int32_t handle) {
    handed.push_back(handle);
    return static_cast<int>(handed.size()) == c.stop_after ? Walk::kStop : Walk::kGoOn;
  });
  EXPECT_THAT(handed, ElementsAreArray(c.handed));
  EXPECT_THAT(list, ElementsAreArray(c.left));
}

INSTANTIATE_TEST_SUITE_P(
    HandleList, TakeRecordsTest,
    ::testing::Values(TakeCase{"PrefixTestHeedsCase",
                               {"Top=3", "hide=4", "Hide=5", "xHide=6"},
                               kHidePrefix,
                               0,
                               {5, 0},
                               {"Top=3", "hide=4"}},
                      TakeCase{"StopKeepsEverythingBehind",
                               {"Hide=1", "Top=2", "Hide=3", "x", "Hide=4", "Top=5"},
                               kHidePrefix,
                               2,
                               {1, 3},
                               {"Top=2", "x", "Hide=4", "Top=5"}},
                      TakeCase{"TrimmedCopyIsTested",
                               {" Top=222 ", "Hide=1", "\tTop=7"},
                               kTopPrefix,
                               0,
                               {222, 7},
                               {"Hide=1"}},
                      TakeCase{"ByteOrderMarkGivesHandleZero",
                               {"\xEF\xBB\xBFHide=5", "Hide=6"},
                               kHidePrefix,
                               1,
                               {0},
                               {"Hide=6"}},
                      TakeCase{"NoRecord", {"Top=1", ""}, kHidePrefix, 0, {}, {"Top=1", ""}},
                      TakeCase{"Empty", {}, kTopPrefix, 0, {}, {}}),
    [](const ::testing::TestParamInfo<TakeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tolvane
