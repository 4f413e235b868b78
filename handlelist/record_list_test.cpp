#include "handlelist/record_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/fake_file_system.h"
#include "tests/fakes/fake_text_compare.h"

namespace tolvane {
namespace {

using ::testing::ElementsAre;

const std::string kList = "C:\\Tools\\HandleList.txt";
const std::string kMade = "C:\\Tools\\HandleList.txt.made";

// The facts of a record made by the run that `files` describes.
RecordMade MadeBy(FakeFileSystem& files, std::uint32_t pid = 4242) {
  SessionFacts session;
  AskPlace(files, session);
  return MadeNow(session, pid, "fixture.exe", "Fixture");
}

// Machine A's run, as the fake has it: user alice, logon session 7 of 3, 7 and 9.
struct Here {
  FakeFileSystem files;
  SessionFacts session;
  Origin Of(const RecordMade& made) { return OriginOf(files, session, &made); }
};

TEST(RecordOriginTest, HereElsewhereOrStale) {
  const struct {
    const char* name;
    void (*change)(FakeFileSystem& maker);
    Origin origin;
  } cases[] = {
      {"ThisRun", [](FakeFileSystem&) {}, Origin::kHere},
      // Same computer name, another MachineGuid: two machines made from one image.
      {"AnotherMachine",
       [](FakeFileSystem& m) { m.machine_guid = "99999999-0000-1111-2222-333333333333"; },
       Origin::kElsewhere},
      {"AnotherUser",
       [](FakeFileSystem& m) {
         m.account.sid = "0105000000000005150000000b0b0b0b";
         m.account.logon_id = 9;
       },
       Origin::kElsewhere},
      {"AnotherLiveSession", [](FakeFileSystem& m) { m.account.logon_id = 3; }, Origin::kElsewhere},
      {"AnEndedSession", [](FakeFileSystem& m) { m.account.logon_id = 5; }, Origin::kStale},
      {"BeforeTheSystemStart",
       [](FakeFileSystem& m) {
         m.account.logon_id = 3;
         m.logon_time = m.system_start - 10;
       },
       Origin::kStale},
      // Logon ids are given out again after a restart.
      {"OurLogonIdOfAnEarlierStart", [](FakeFileSystem& m) { m.logon_time = 17; }, Origin::kStale},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem maker;
    maker.logon_time = 1500000;
    c.change(maker);
    Here here;
    here.files.logon_time = 1500000;
    EXPECT_EQ(here.Of(MadeBy(maker)), c.origin);
  }
}

// Where the system cannot list its logon sessions, or gives a list without this run's own (Wine
// gives none), a session of this machine is not judged ended: its records are kept for a run
// that can tell.
TEST(RecordOriginTest, UnknownSessionsKeepTheRecord) {
  for (int unknown = 0; unknown < 2; ++unknown) {
    FakeFileSystem maker;
    maker.account.logon_id = 5;
    Here here;
    if (unknown == 0) here.files.logon_sessions_known = false;
    if (unknown == 1) here.files.logon_sessions = {3, 9};
    EXPECT_EQ(here.Of(MadeBy(maker)), Origin::kElsewhere) << unknown;
  }
}

// MachineGuid is read from the registry's 64-bit view: the 32-bit view that a 32-bit program
// gets by default lacks it on 64-bit Windows, and the computer's name alone would take two
// machines of one name for one.
TEST(RecordOriginTest, MachineGuidFromThe64BitView) {
  FakeFileSystem maker;
  maker.machine_guid = "99999999-0000-1111-2222-333333333333";
  Here here;
  EXPECT_EQ(here.Of(MadeBy(maker)), Origin::kElsewhere);
}

// Where MachineGuid cannot be read, the computer's name decides, in any letter case.
TEST(RecordOriginTest, WithoutMachineGuidTheComputersName) {
  for (const char* name : {"MACHINE-B", "machine-a"}) {
    SCOPED_TRACE(name);
    FakeFileSystem maker;
    maker.machine_guid.clear();
    Here here;
    here.files.machine_guid.clear();
    here.files.computer_name = name;
    EXPECT_EQ(here.Of(MadeBy(maker)),
              std::string(name) == "machine-a" ? Origin::kHere : Origin::kElsewhere);
  }
}

// A text keeps no control character and is cut between characters, so that a window's class
// compares equal with the one recorded for it, and the companion keeps one line per record.
TEST(RecordListTest, FactTextsHoldNoControlAndWholeCharacters) {
  EXPECT_EQ(FactText("a\tb\r\nc\x7F"), "a?b??c?");
  const std::string long_text = std::string(255, 'x') + "\xC3\xA9" + "tail";
  EXPECT_EQ(FactText(long_text), std::string(255, 'x'));
  EXPECT_EQ(FactText(std::string(300, 'y')), std::string(256, 'y'));
}

// The companion holds digests, never the identifiers themselves, and no title.
TEST(RecordListTest, SavesTheListThenItsCompanion) {
  FakeFileSystem files;
  files.logon_time = 1500000;
  RecordList list;
  SessionFacts session;
  list.lines = {"note"};
  list.made = {nullptr};
  list.origin = {Origin::kHere};
  AddNewestRecord(list, kTopPrefix, 22, MadeBy(files, 31));
  AddNewestRecord(list, kHidePrefix, 11, MadeBy(files));
  files.calls.clear();
  SaveRecordList(files, kList, list);
  EXPECT_EQ(files.Bytes(kList), "Hide=11\r\nTop=22\r\nnote\r\n");
  const std::string made = files.Bytes(kMade);
  EXPECT_EQ(made.rfind("Tolvane record facts 1\r\nHide=11\t", 0), 0u) << made;
  for (const std::string& secret :
       {files.machine_guid, files.account.sid, std::string("alice\t\t")})
    EXPECT_EQ(made.find(secret), std::string::npos) << secret;
  EXPECT_NE(made.find("\t1500000\t31\tMACHINE-A\talice\tfixture.exe\tFixture\r\n"),
            std::string::npos)
      << made;
  std::vector<std::string> replaces;
  for (const std::string& call : files.calls)
    if (call.rfind("Replace(", 0) == 0) replaces.push_back(call);
  EXPECT_THAT(
      replaces,
      ElementsAre(
          "Replace(C:\\Tools\\HandleList.txt.4242-0.new,C:\\Tools\\HandleList.txt)",
          "Replace(C:\\Tools\\HandleList.txt.made.4242-0.new,C:\\Tools\\HandleList.txt.made)"));

  RecordList read = ReadRecordList(files, kList, session);
  ASSERT_EQ(read.made.size(), 3u);
  ASSERT_NE(read.made[0], nullptr);
  ASSERT_NE(read.made[1], nullptr);
  EXPECT_EQ(read.made[1]->pid, 31u);
  EXPECT_EQ(read.made[0]->class_name, "Fixture");
  EXPECT_EQ(read.made[2], nullptr);
}

// Whatever the companion holds, each record it cannot vouch for is taken as made here, and the
// list itself loads as without it.
TEST(RecordListTest, ACompanionThatCannotVouchGivesNoFacts) {
  FakeFileSystem maker;
  maker.machine_guid = "99999999-0000-1111-2222-333333333333";
  RecordList made;
  AddNewestRecord(made, kHidePrefix, 5, MadeBy(maker));
  AddNewestRecord(made, kHidePrefix, 6, MadeBy(maker));
  const std::string good = MadeFileText(made);  // Hide=6, Hide=5, both of machine B
  const std::string five = good.substr(good.find("Hide=5"));
  const struct {
    const char* name;
    std::string list;
    std::string companion;
    std::vector<Origin> origins;
  } cases[] = {
      {"InStep", "Hide=6\r\nHide=5\r\n", good, {Origin::kElsewhere, Origin::kElsewhere}},
      {"OrderOfOtherLinesFree",
       "x\r\nHide=5\r\ny\r\nHide=6\r\n",
       good,
       {Origin::kHere, Origin::kElsewhere, Origin::kHere, Origin::kElsewhere}},
      // A second Hide=5 added by hand: neither can be told from the other.
      {"ARecordAddedByHand",
       "Hide=6\r\nHide=5\r\nHide=5\r\n",
       good,
       {Origin::kElsewhere, Origin::kHere, Origin::kHere}},
      {"ARecordRemovedByHand",
       "Hide=6\r\n",
       "Tolvane record facts 1\r\n" + five + five,
       {Origin::kHere}},
      {"OnlyWrittenFormsPaired", " Hide=6\r\nhide=5\r\n", good, {Origin::kHere, Origin::kHere}},
      {"AnotherVersion",
       "Hide=6\r\nHide=5\r\n",
       "Tolvane record facts 2" + good.substr(22),
       {Origin::kHere, Origin::kHere}},
      {"Truncated",
       "Hide=6\r\nHide=5\r\n",
       good.substr(0, good.size() - 30),
       {Origin::kElsewhere, Origin::kHere}},
      {"Garbage",
       "Hide=6\r\nHide=5\r\n",
       std::string("\0\xff\t\t\r\n\n", 7),
       {Origin::kHere, Origin::kHere}},
      {"BadField",
       "Hide=6\r\nHide=5\r\n",
       "Tolvane record facts 1\r\nHide=6\tzz\r\n" + five,
       {Origin::kHere, Origin::kElsewhere}},
      {"Huge",
       "Hide=6\r\nHide=5\r\n",
       good + std::string(kMadeFileLimit, 'x'),
       {Origin::kHere, Origin::kHere}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem files;
    files.AddFile(kList, c.list);
    files.AddFile(kMade, c.companion);
    SessionFacts session;
    RecordList list = ReadRecordList(files, kList, session);
    EXPECT_EQ(list.origin, c.origins);
  }
}

// Records of other machines stay in their places with their facts; the steps see only this
// run's, and an ended session's records are left out.
TEST(RecordListTest, TakesOnlyTheRecordsMadeHere) {
  FakeFileSystem files;
  FakeFileSystem other_machine;
  other_machine.machine_guid = "99999999-0000-1111-2222-333333333333";
  FakeFileSystem ended;
  ended.account.logon_id = 5;
  RecordList made;
  AddNewestRecord(made, kHidePrefix, 4, MadeBy(ended));
  AddNewestRecord(made, kHidePrefix, 3, MadeBy(files));
  AddNewestRecord(made, kHidePrefix, 2, MadeBy(other_machine));
  AddNewestRecord(made, kHidePrefix, 1, MadeBy(files));
  files.AddFile(kList, "Hide=1\r\nHide=2\r\nHide=3\r\nHide=4\r\nHide=9\r\n");
  files.AddFile(kMade, MadeFileText(made));
  SessionFacts session;
  RecordList list = LoadRecordList(files, kList, session);
  std::vector<std::int32_t> taken;
  TakeRecords(list, kHidePrefix, [&](std::int32_t handle, const RecordMade* facts) {
    taken.push_back(handle);
    EXPECT_EQ(facts == nullptr, handle == 9);
    return Walk::kGoOn;
  });
  EXPECT_THAT(taken, ElementsAre(1, 3, 9));
  SaveRecordList(files, kList, list);
  EXPECT_EQ(files.Bytes(kList), "Hide=2\r\n");
  RecordList again = ReadRecordList(files, kList, session);
  EXPECT_THAT(again.origin, ElementsAre(Origin::kElsewhere));
  EXPECT_NE(again.made[0], nullptr);
}

// The rule for a whole file written before this session holds for records without facts only:
// a list last written on another machine may well be older than this machine's start.
TEST(RecordListTest, AStaleFileDropsOnlyRecordsWithoutFacts) {
  FakeFileSystem files;
  FakeFileSystem other_machine;
  other_machine.machine_guid = "99999999-0000-1111-2222-333333333333";
  RecordList made;
  AddNewestRecord(made, kTopPrefix, 2, MadeBy(other_machine));
  files.AddFile(kList, "Hide=1\r\nTop=2\r\nnote\r\n");
  files.AddFile(kMade, MadeFileText(made));
  files.nodes[kList].last_write = files.system_start - 1;
  SessionFacts session;
  EXPECT_THAT(ReadRecordList(files, kList, session).origin,
              ElementsAre(Origin::kStale, Origin::kElsewhere, Origin::kHere));
  EXPECT_THAT(LoadRecordList(files, kList, session).lines, ElementsAre("Top=2", "note"));
}

TEST(RecordListTest, FindsOnlyARecordMadeHere) {
  FakeFileSystem files;
  FakeFileSystem other_machine;
  other_machine.machine_guid = "99999999-0000-1111-2222-333333333333";
  FakeTextCompare text;
  RecordList list;
  AddNewestRecord(list, kTopPrefix, 12, MadeBy(files));
  AddNewestRecord(list, kTopPrefix, 12, MadeBy(other_machine));
  list.origin[0] = Origin::kElsewhere;
  EXPECT_EQ(FindRecordMadeHere(text, list, kTopPrefix, 12), 1);
  list.origin[1] = Origin::kElsewhere;
  EXPECT_EQ(FindRecordMadeHere(text, list, kTopPrefix, 12), -1);
}

}  // namespace
}  // namespace tolvane
