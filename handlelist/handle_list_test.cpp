#include "handlelist/handle_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <map>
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
const std::string kTemporary = "C:\\Tools\\HandleList.txt.4242-0.tmp";
const std::string kComplete = "C:\\Tools\\HandleList.txt.4242-0.new";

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
        LineCase{"HighBytesUntouched",
                 "\xA0\xFFHide=5\r\n\xEF\xBB",
                 {"\xA0\xFFHide=5", "\xEF\xBB"},
                 "\xA0\xFFHide=5\r\n\xEF\xBB\r\n"},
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

// What Notepad and PowerShell save is read as the text it holds, in the ANSI code page, and saved
// back in the tool's own form; what is no list of lines is refused, the file left whole. The
// fake's ANSI code page holds U+0000 to U+00FF.
TEST(LoadHandleList, ReadsTheTextOfEveryFormAndRefusesWhatIsNoList) {
  const std::string no_list = "Cannot open file \"C:\\Tools\\HandleList.txt\". ";
  const std::string not_utf16 =
      no_list + "It begins with the byte-order mark of UTF-16, and what follows is no UTF-16 text";
  const std::string zero_character =
      no_list + "It holds a zero character, which no list of text lines holds";
  auto le = [](std::u16string text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) bytes += {char(unit & 0xFF), char(unit >> 8)};
    return bytes;
  };
  auto be = [](std::u16string text) {
    std::string bytes = "\xFE\xFF";
    for (char16_t unit : text) bytes += {char(unit >> 8), char(unit & 0xFF)};
    return bytes;
  };
  const struct {
    const char* name;
    std::string content;
    std::vector<std::string> lines;  // empty with a failure
    std::string failure;
  } cases[] = {
      {"UTF-16 LE, as Notepad's Unicode and PowerShell 5 write it",
       le(u"Hide=65950\r\nHide=65898\r\nnot\u00E9\r\n"),
       {"Hide=65950", "Hide=65898", "not\xE9"},
       ""},
      {"UTF-16 BE", be(u"Top=7\nx"), {"Top=7", "x"}, ""},
      {"UTF-8 with its mark", "\xEF\xBB\xBFHide=5\r\nn\xC3\xA9\r\n", {"Hide=5", "n\xE9"}, ""},
      {"the mark alone", "\xFF\xFE", {}, ""},
      {"a character the code page lacks",
       le(u"Hide=5\r\n\u65E5\r\n"),
       {},
       no_list + "It holds a character that the ANSI code page lacks, which the list could not "
                 "keep"},
      {"a zero byte",
       std::string("Hide=1\r\nHi\0de=2\r\n", 17),
       {},
       no_list + "It holds a zero byte, which no list of text lines holds"},
      {"a zero byte first",
       std::string("\0Hide=1\r\n", 9),
       {},
       no_list + "It holds a zero byte, which no list of text lines holds"},
      {"a zero character", le(std::u16string(u"Hide=1\0x", 8)), {}, zero_character},
      {"a zero after the UTF-8 mark", std::string("\xEF\xBB\xBF\0", 4), {}, zero_character},
      {"an odd count of bytes", le(u"Hide=1") + "x", {}, not_utf16},
      {"a lone surrogate", be(u"Hide=1\r\n") + "\xD8\x00", {}, not_utf16},
      {"a low surrogate first", le(u"\xDC00"), {}, not_utf16},
      {"no UTF-8 after its mark",
       "\xEF\xBB\xBFHide=5\r\n\xE9\r\n",
       {},
       no_list + "It begins with the byte-order mark of UTF-8, and what follows is no UTF-8 text"},
      {"a surrogate in UTF-8",
       "\xEF\xBB\xBF\xED\xA0\x80",
       {},
       no_list + "It begins with the byte-order mark of UTF-8, and what follows is no UTF-8 text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem files;
    files.AddFile(kList, c.content);
    try {
      const HandleList list = LoadHandleList(files, kList);
      EXPECT_EQ(c.failure, "");
      EXPECT_EQ(list, c.lines);
      SaveHandleList(files, kList, list);
      EXPECT_EQ(files.Bytes(kList), JoinLines(c.lines));
    } catch (const EFOpenError& failure) {
      EXPECT_EQ(failure.Message(), c.failure);
      EXPECT_EQ(files.Bytes(kList), c.content);
    }
    EXPECT_EQ(files.open_files, 0);
  }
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
  const std::string find = "FindFiles(" + kList + ".)";
  EXPECT_THAT(files.calls,
              ElementsAre("FileAttributes(" + kList + ")", find, "FileAttributes(" + kList + ")",
                          find, "FileAttributes(" + kList + ")", "FileAttributes(" + kList + ")"));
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
                        "Cannot open file \"C:\\\u0141\u00F3d\u017A \U0001F642\\HandleList.txt\". "
                        "Access is denied"},
        LoadFailureCase{"NoSystemText", kList, 999, 0,
                        "Cannot open file \"C:\\Tools\\HandleList.txt\". "},
        LoadFailureCase{"ReadFails", kList, 0, kErrorLockViolation,
                        "Cannot open file \"C:\\Tools\\HandleList.txt\". The process cannot "
                        "access the file because another process has locked a portion of the "
                        "file"}),
    [](const ::testing::TestParamInfo<LoadFailureCase>& info) { return info.param.name; });

TEST(SaveHandleList, WritesAFileOfItsOwnMarksItCompleteThenReplacesTheListInOneStep) {
  FakeFileSystem files;
  files.AddFile(kList, "old\r\n");
  SaveHandleList(files, kList, {"Hide=1", "Top=2"});
  EXPECT_EQ(files.Bytes(kList), "Hide=1\r\nTop=2\r\n");
  EXPECT_FALSE(files.Exists(kTemporary));
  EXPECT_FALSE(files.Exists(kComplete));
  EXPECT_THAT(
      files.calls,
      ElementsAre("OpenForReplacing(" + kList + ")", "Close(" + kList + ")",
                  "FileAttributes(" + kList + ")", "CreateNew(" + kTemporary + ")",
                  "Write(" + kTemporary + ",15)", "Flush(" + kTemporary + ")",
                  "Close(" + kTemporary + ")", "Rename(" + kTemporary + "," + kComplete + ")",
                  "Replace(" + kComplete + "," + kList + ")"));
}

// No two writers share a temporary file: a name that is taken, whoever took it (a run of another
// computer with the same process id, a leftover), is passed over, and so is left as it is.
TEST(SaveHandleList, PassesOverANameThatIsTaken) {
  FakeFileSystem files;
  files.AddFile(kTemporary, "another run's");
  SaveHandleList(files, kList, {"Hide=1"});
  EXPECT_EQ(files.Bytes(kList), "Hide=1\r\n");
  EXPECT_EQ(files.Bytes(kTemporary), "another run's");
  EXPECT_THAT(files.calls, ::testing::Contains("Rename(C:\\Tools\\HandleList.txt.4242-1.tmp,"
                                               "C:\\Tools\\HandleList.txt.4242-1.new)"));
}

// The list's attributes survive a save: the new file is made with them, and a rename keeps them.
TEST(SaveHandleList, KeepsTheAttributesOfTheList) {
  FakeFileSystem files;
  files.AddFile(kList, "old\r\n");
  files.nodes[kList].attributes = kFileAttributeHidden | kFileAttributeSystem;
  SaveHandleList(files, kList, {"Hide=1"});
  EXPECT_EQ(files.FileAttributes(kList), kFileAttributeHidden | kFileAttributeSystem | 0x20);
  EXPECT_THAT(files.calls, ::testing::Contains("CreateNew(" + kTemporary + ",6)"));
}

TEST(SaveHandleList, EmptyListGivesAFileOfLengthZeroWithoutAWrite) {
  FakeFileSystem files;
  SaveHandleList(files, kList, {});
  EXPECT_EQ(files.Bytes(kList), "");
  for (const std::string& call : files.calls) EXPECT_EQ(call.rfind("Write(", 0), std::string::npos);
}

// A save cut short at any instant, on any file system: the files as each step of a save left
// them, and what the next writer (which recovers under the guard) and a reader (which renames
// nothing) make of them. Always the old list or the new one, never neither, and no leftover after
// the writer.
TEST(SaveHandleList, ASaveCutShortAtAnyStepLeavesTheOldListOrTheNew) {
  const std::string old_list = "Hide=1\r\n";
  const HandleList new_lines = {"Hide=2", "Hide=1"};
  const std::string made = "C:\\Tools\\HandleList.txt.made";
  // Every state a save passes through, taken after each of its calls; the last is the whole save.
  FakeFileSystem saving;
  saving.AddFile(kList, old_list);
  std::vector<std::map<std::string, FakeFileSystem::Node>> states = {saving.nodes};
  // The files as they stand before each call, and after the last.
  saving.on_call = [&]() { states.push_back(saving.nodes); };
  SaveHandleList(saving, kList, new_lines);
  saving.on_call = nullptr;
  states.push_back(saving.nodes);
  EXPECT_EQ(states.size(), 11u);
  const std::string text = JoinLines(new_lines);
  // Beside them, the states that no call of this fake makes: what a file system without a
  // journal can leave of the last step, and leftovers of several saves and of the companion.
  auto node = [](std::string bytes) {
    FakeFileSystem::Node n;
    n.bytes = std::move(bytes);
    return n;
  };
  const std::string half = text.substr(0, 5);
  states.push_back({{kComplete, node(text)}});
  states.push_back({{kTemporary, node(half)}});
  states.push_back({{kList, node(old_list)}, {kTemporary, node(half)}, {kComplete, node(text)}});
  FakeFileSystem::Node older = node("Hide=9\r\n");
  older.last_write = FakeFileSystem::kNow - 5;
  states.push_back({{"C:\\Tools\\HandleList.txt.77-0.new", older},
                    {kComplete, node(text)},
                    {made + ".4242-0.new", node("facts")},
                    {made + ".4242-1.tmp", node("fa")}});

  for (std::size_t i = 0; i < states.size(); ++i) {
    SCOPED_TRACE("state " + std::to_string(i));
    const bool has_list = states[i].count(kList) != 0;
    for (bool writer : {true, false}) {
      FakeFileSystem files;
      files.nodes = states[i];
      for (auto& entry : files.nodes) entry.second.open_count = 0;
      HandleList loaded;
      {
        std::unique_ptr<RunGuard> guard =
            writer ? LockHandleList(files, kList) : LockHandleListToRead(files, kList);
        loaded = LoadHandleList(files, kList);
      }
      const bool old_one = loaded == HandleList{"Hide=1"};
      const bool new_one = loaded == new_lines;
      // Neither only where no complete file stands: a temporary file alone, which no save
      // leaves without the list it was replacing.
      const bool only_temporary =
          !has_list && states[i].count(kComplete) == 0 && states[i].size() == 1;
      EXPECT_TRUE(old_one || new_one || (only_temporary && loaded.empty())) << JoinLines(loaded);
      if (!has_list && states[i].count(kComplete) != 0) {
        EXPECT_TRUE(new_one) << JoinLines(loaded);
      }
      if (writer) {
        for (const auto& entry : files.nodes)
          EXPECT_TRUE(entry.first == kList || entry.first == made) << entry.first;
        if (states[i].count(made + ".4242-0.new") != 0) {
          EXPECT_EQ(files.Bytes(made), "facts");
        }
      } else {
        EXPECT_EQ(files.nodes.size(), states[i].size());
      }
    }
  }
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
  EXPECT_FALSE(files.Exists(kComplete));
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
        SaveFailureCase{"RenameFails",
                        [](FakeFileSystem& f) { f.rename_fails = kErrorAccessDenied; },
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

TEST(LockHandleList, TakesTheQueueThenTheFolderAndReleasesBothInTurn) {
  FakeFileSystem files;
  {
    std::unique_ptr<RunGuard> guard = LockHandleList(files, "HandleList.txt");
    EXPECT_EQ(files.guards_held, 1);
  }
  EXPECT_EQ(files.guards_held, 0);
  EXPECT_THAT(
      files.calls,
      ElementsAre("LockRun(C:\\Work\\HandleList.txt)", "LockFolder(C:\\Work\\HandleList.txt.lock)",
                  "FindFiles(HandleList.txt.)", "UnlockFolder(C:\\Work\\HandleList.txt.lock)",
                  "Unlock(C:\\Work\\HandleList.txt)"));
  EXPECT_EQ(files.folder_turns_ended, 1u);
  // A reader takes the folder's lock without making or counting in the lock file, and recovers
  // nothing.
  files.calls.clear();
  LockHandleListToRead(files, "HandleList.txt");
  EXPECT_THAT(files.calls, ElementsAre("LockRun(C:\\Work\\HandleList.txt)",
                                       "LockFolder(C:\\Work\\HandleList.txt.lock,read)",
                                       "UnlockFolder(C:\\Work\\HandleList.txt.lock)",
                                       "Unlock(C:\\Work\\HandleList.txt)"));
  EXPECT_EQ(files.folder_turns_ended, 1u);
}

// The waiting rule. A run waits as long as the runs ahead of it end their turns, at this
// session's queue or, for other sessions and computers, at the folder's lock, however long the
// queue takes and however slow one turn is, and while the holder waits on a window's program; it
// gives up on one that keeps the guard for kRunGuardTimeoutMs without a turn ending (telling a
// holder blocked in a call to the folder from one that is stopped), on a queue that takes longer
// than kRunQueueTimeoutMs, and on a wait that fails.
TEST(LockHandleList, WaitsWhileTheRunsAheadMoveOnAndGivesUpOnAHolderThatKeepsIt) {
  const std::string stopped =
      "Another run of the tool held it for 90 seconds without moving on (stopped in a debugger, "
      "or suspended)";
  const std::string blocked =
      "Another run of the tool held it for 90 seconds in a call to the folder that did not "
      "return (a share or a drive that went away)";
  const std::string elsewhere =
      "A run of the tool on this computer or another held it for 90 seconds without moving on "
      "(stopped in a debugger or suspended, or cut off from the folder)";
  using Ahead = FakeFileSystem::TurnAhead;
  const std::vector<Ahead> endless(kRunQueueTimeoutMs / 1000 + 10, Ahead{1000});
  const std::uint32_t t = kRunGuardTimeoutMs;
  const struct {
    const char* name;
    std::vector<Ahead> ahead, ahead_at_folder;  // how long each run ahead keeps the guard
    std::uint32_t wait_fails, folder_wait_fails;
    std::string failure;  // after "Cannot lock file "...". "; empty: the guard is taken
    std::uint64_t waited_ms, or_up_to_ms;
  } cases[] = {
      {"free", {}, {}, 0, 0, "", 0, 0},
      {"a queue that takes four minutes",
       std::vector<Ahead>(240, Ahead{1000}),
       {},
       0,
       0,
       "",
       240000,
       240000},
      {"a turn of 80 seconds on a loaded machine", {{300}, {80000}}, {}, 0, 0, "", 80300, 80300},
      {"a holder that ends its turn just in time",
       {{300}, {t - 100}},
       {},
       0,
       0,
       "",
       t + 200,
       t + 200},
      {"a holder that waits long on a window's program",
       {{300}, {400000, true}},
       {},
       0,
       0,
       "",
       400300,
       400300},
      {"runs, then a holder that keeps it",
       {{800}, {800}, {600000}},
       {},
       0,
       0,
       stopped,
       1600 + t,
       1600 + t + kRunGuardSliceMs},
      {"a holder that keeps it from the start", {{600000}}, {}, 0, 0, stopped, t, t},
      {"a holder blocked in a call to the folder",
       {{600000, false, true}},
       {},
       0,
       0,
       blocked,
       t,
       t},
      {"a queue that does not end",
       endless,
       {},
       0,
       0,
       "Other runs of the tool held it in turn for 600 seconds",
       kRunQueueTimeoutMs,
       kRunQueueTimeoutMs},
      {"a wait that fails", {}, {}, kErrorAccessDenied, 0, "Access is denied", 0, 0},
      {"the runs of other computers in turn",
       {},
       std::vector<Ahead>(200, Ahead{1500}),
       0,
       0,
       "",
       300000,
       300000},
      {"a run of this session, then one elsewhere that keeps it",
       {{3000}},
       {{600000}},
       0,
       0,
       elsewhere,
       3000 + t,
       3000 + t},
      {"a slow turn here, then a run elsewhere that keeps it",
       {{t - 1000}},
       {{600000}},
       0,
       0,
       elsewhere,
       2 * t - 1000,
       2 * t - 1000 + kRunGuardSliceMs},
      {"a lock file that cannot be made", {}, {}, 0, kErrorAccessDenied, "Access is denied", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem files;
    files.turns_ahead = c.ahead;
    files.folder_turns_ahead = c.ahead_at_folder;
    files.lock_fails = c.wait_fails;
    files.folder_lock_fails = c.folder_wait_fails;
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
    // The turns seen at the folder's lock are passed on to this session's waiters.
    if (!c.ahead_at_folder.empty() && c.failure.empty()) {
      EXPECT_GE(files.progress_noted, c.ahead_at_folder.size() - 1);
    }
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
    std::vector<std::string> queue;
    for (const std::string& call : files.calls)
      if (call.rfind("LockRun(", 0) == 0 || call.rfind("Unlock(", 0) == 0) queue.push_back(call);
    EXPECT_THAT(queue, ElementsAre("LockRun(" + c.key + ")", "Unlock(" + c.key + ")"));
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
