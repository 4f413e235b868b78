#include "handlelist/record_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handlelist/file_system.h"
#include "tests/fakes/fake_file_system.h"
#include "tests/fakes/fake_place.h"
#include "tests/fakes/fake_text_compare.h"

namespace tolvane {
namespace {

using ::testing::ElementsAre;

const std::string kList = "C:\\Tools\\HandleList.txt";
const std::string kMade = "C:\\Tools\\HandleList.txt.made";
const char* const kOtherGuid = "99999999-0000-1111-2222-333333333333";

// The facts of a record made by a run where `place` stands.
Made MadeBy(FakePlace& place, std::uint32_t pid = 4242) {
  PlaceFacts facts;
  AskPlace(place, facts);
  return std::make_shared<const RecordMade>(MadeNow(facts, pid, "fixture.exe", "Fixture"));
}

Origin OriginFor(FakePlace& here, const Made& made) {
  PlaceFacts facts;
  return OriginOf(here, facts, made.get());
}

// The cases of one desktop and of others. The run is machine A, boot 41, session 1 (logon time
// 5000) of live sessions 0, 1 and 2 (logon time 6000). Neither the user nor the token decides:
// an elevated prompt and a filtered one hold two logon sessions of one Terminal Services
// session, and so does a program started with runas; they are one place.
TEST(RecordOriginTest, HereElsewhereOrStale) {
  const struct {
    const char* name;
    void (*maker)(FakePlace& maker);
    void (*here)(FakePlace& here);
    Origin origin;
  } cases[] = {
      {"ThisRun", [](FakePlace&) {}, [](FakePlace&) {}, Origin::kHere},
      {"ElevatedAndFilteredTokensOfOneSession", [](FakePlace&) {},
       [](FakePlace& h) { h.user_name = "alice"; }, Origin::kHere},
      {"RunasAnotherUserOnTheSameDesktop", [](FakePlace& m) { m.user_name = "admin"; },
       [](FakePlace&) {}, Origin::kHere},
      {"AnotherLiveSession", [](FakePlace& m) { m.session_id = 2; }, [](FakePlace&) {},
       Origin::kElsewhere},
      {"AnEndedSession",
       [](FakePlace& m) {
         m.session_id = 3;
         m.logon_times[3] = 7000;
       },
       [](FakePlace&) {}, Origin::kStale},
      // Session 2 ended and a new one of that number began.
      {"ASessionNumberGivenOutAgain", [](FakePlace& m) { m.session_id = 2; },
       [](FakePlace& h) { h.logon_times[2] = 6500; }, Origin::kStale},
      {"OurNumberOfAnEarlierLogon", [](FakePlace& m) { m.logon_times[1] = 4000; },
       [](FakePlace&) {}, Origin::kStale},
      {"APassedBoot", [](FakePlace& m) { m.boot_id = 40; }, [](FakePlace&) {}, Origin::kStale},
      {"APassedBootWhoseNumbersAreLive", [](FakePlace& m) { m.boot_id = 40; }, [](FakePlace&) {},
       Origin::kStale},
      // The clock was set back or forward after the boot: no time is compared with another.
      {"TheClockMovedAfterTheBoot", [](FakePlace& m) { m.system_start = 900; },
       [](FakePlace& h) { h.system_start = 7000000; }, Origin::kHere},
      {"TheClockMovedAnotherLiveSession",
       [](FakePlace& m) {
         m.session_id = 2;
         m.system_start = 900;
       },
       [](FakePlace& h) { h.system_start = 7000000; }, Origin::kElsewhere},
      // Same computer name, another MachineGuid: two machines.
      {"AnotherMachine", [](FakePlace& m) { m.machine_guid = kOtherGuid; }, [](FakePlace&) {},
       Origin::kElsewhere},
      // A clone of one image made without sysprep: one MachineGuid, another name.
      {"ACloneWithAnotherName", [](FakePlace& m) { m.computer_name = "MACHINE-C"; },
       [](FakePlace&) {}, Origin::kElsewhere},
      {"TheNameInAnotherLetterCase", [](FakePlace& m) { m.computer_name = "machine-a"; },
       [](FakePlace&) {}, Origin::kHere},
      // Without MachineGuid, the system volume's serial number keys the digests.
      {"WithoutMachineGuid", [](FakePlace& m) { m.machine_guid.clear(); },
       [](FakePlace& h) { h.machine_guid.clear(); }, Origin::kHere},
      {"WithoutMachineGuidAnotherVolume",
       [](FakePlace& m) {
         m.machine_guid.clear();
         m.volume_serial = 7;
       },
       [](FakePlace& h) { h.machine_guid.clear(); }, Origin::kElsewhere},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlace maker, here;
    c.maker(maker);
    c.here(here);
    EXPECT_EQ(OriginFor(here, MadeBy(maker)), c.origin);
  }
}

// Where a fact cannot be had, no record is acted on that might be another place's, and none is
// dropped that might still be valid: such records are elsewhere. Two runs of one session that
// both cannot have its logon time (Wine has none) are one place; so are runs of one boot where
// the system keeps no boot count (Windows before 10).
TEST(RecordOriginTest, FactsThatCannotBeHad) {
  const struct {
    const char* name;
    void (*maker)(FakePlace& maker);
    void (*here)(FakePlace& here);
    Origin origin;
  } cases[] = {
      {"OurSessionUnknown", [](FakePlace&) {}, [](FakePlace& h) { h.session_known = false; },
       Origin::kElsewhere},
      {"MadeWhereTheSessionWasUnknown", [](FakePlace& m) { m.session_known = false; },
       [](FakePlace&) {}, Origin::kElsewhere},
      {"NoLogonTimeEitherTime", [](FakePlace& m) { m.logon_times.clear(); },
       [](FakePlace& h) { h.logon_times.clear(); }, Origin::kHere},
      {"NoLogonTimeNow", [](FakePlace&) {}, [](FakePlace& h) { h.logon_times.clear(); },
       Origin::kElsewhere},
      {"NoLogonTimeThen", [](FakePlace& m) { m.logon_times.clear(); }, [](FakePlace&) {},
       Origin::kElsewhere},
      {"NoBootCountEitherTime", [](FakePlace& m) { m.boot_id = 0; },
       [](FakePlace& h) { h.boot_id = 0; }, Origin::kHere},
      {"SessionsCannotBeListed", [](FakePlace& m) { m.session_id = 3; },
       [](FakePlace& h) { h.live_known = false; }, Origin::kElsewhere},
      {"AListWithoutOurOwnSession", [](FakePlace& m) { m.session_id = 3; },
       [](FakePlace& h) { h.live_sessions = {}; }, Origin::kElsewhere},
      {"ALiveSessionWithoutLogonTime", [](FakePlace& m) { m.session_id = 2; },
       [](FakePlace& h) { h.logon_times.erase(2); }, Origin::kElsewhere},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlace maker, here;
    c.maker(maker);
    c.here(here);
    EXPECT_EQ(OriginFor(here, MadeBy(maker)), c.origin);
  }
}

// MachineGuid is read from the registry's 64-bit view: the 32-bit view that a 32-bit program
// gets by default lacks it on 64-bit Windows, and two machines would then be told apart by
// nothing but the volume's serial number.
TEST(RecordOriginTest, MachineGuidFromThe64BitView) {
  FakePlace maker, here;
  maker.machine_guid = kOtherGuid;
  EXPECT_EQ(OriginFor(here, MadeBy(maker)), Origin::kElsewhere);
  EXPECT_THAT(here.calls, ::testing::Not(::testing::Contains("SystemVolumeSerial")));
}

// The sessions that live are asked once, and each session's logon time once, however many
// records of other sessions a list has.
TEST(RecordOriginTest, AsksTheSessionsOnce) {
  FakePlace here, two;
  two.session_id = 2;
  PlaceFacts facts;
  const Made made = MadeBy(two);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(OriginOf(here, facts, made.get()), Origin::kElsewhere);
  EXPECT_EQ(std::count(here.calls.begin(), here.calls.end(), "LiveSessions"), 1);
  EXPECT_EQ(std::count(here.calls.begin(), here.calls.end(), "SessionLogonTime(2)"), 1);
}

// A text keeps no control character and is cut between characters, so that a window's class
// compares equal with the one recorded for it, and the companion keeps one line per record.
TEST(RecordListTest, FactTextsHoldNoControlAndWholeCharacters) {
  EXPECT_EQ(FactText("a\tb\r\nc\x7F"), "a?b??c?");
  const std::string long_text = std::string(255, 'x') + "\xC3\xA9" + "tail";
  EXPECT_EQ(FactText(long_text), std::string(255, 'x'));
  EXPECT_EQ(FactText(std::string(300, 'y')), std::string(256, 'y'));
}

// The companion goes first, describing the new list and the one it replaces; it holds digests,
// never MachineGuid, the volume's serial or the logon time, and no title.
TEST(RecordListTest, SavesTheCompanionThenTheList) {
  FakeFileSystem files;
  FakePlace place;
  files.AddFile(kList, "note\r\n");
  PlaceFacts here;
  RecordList list = LoadRecordList(files, place, kList, here);
  AddNewestRecord(list, kTopPrefix, 22, RecordMade(*MadeBy(place, 31)));
  AddNewestRecord(list, kHidePrefix, 11, RecordMade(*MadeBy(place)));
  files.calls.clear();
  SaveRecordList(files, kList, list);
  EXPECT_EQ(files.Bytes(kList), "Hide=11\r\nTop=22\r\nnote\r\n");
  const std::string made = files.Bytes(kMade);
  const std::vector<std::string_view> lines = LineViews(made);
  ASSERT_EQ(lines.size(), 7u) << made;
  EXPECT_EQ(lines[0], "Tolvane record facts 2");
  EXPECT_EQ(lines[1], "list " + ListDigest({"Hide=11", "Top=22", "note"}) + " 3");
  EXPECT_EQ(lines[2].substr(0, 8), "Hide=11\t");
  // Top=22, machine, boot, session 1, session, pid 31, computer, user, image, class.
  const std::string_view top = lines[3];
  EXPECT_EQ(top.substr(0, 7), "Top=22\t");
  EXPECT_EQ(top.substr(7 + 2 * 33, 2), "1\t");
  EXPECT_EQ(top.substr(7 + 2 * 33 + 2 + 33), "31\tMACHINE-A\talice\tfixture.exe\tFixture");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "before " + ListDigest({"note"}) + " 1");
  EXPECT_EQ(lines[6], "");
  for (const std::string& secret :
       {place.machine_guid, std::string("5000"), std::to_string(place.volume_serial),
        std::string("1234abcd"), std::string("1234ABCD")})
    EXPECT_EQ(made.find(secret), std::string::npos) << secret;
  std::vector<std::string> replaces;
  for (const std::string& call : files.calls)
    if (call.rfind("Replace(", 0) == 0) replaces.push_back(call);
  EXPECT_THAT(
      replaces,
      ElementsAre(
          "Replace(C:\\Tools\\HandleList.txt.made.4242-0.new,C:\\Tools\\HandleList.txt.made)",
          "Replace(C:\\Tools\\HandleList.txt.4242-0.new,C:\\Tools\\HandleList.txt)"));

  RecordList read = ReadRecordList(files, place, kList, here);
  ASSERT_EQ(read.entries.size(), 3u);
  ASSERT_NE(read.entries[0].made, nullptr);
  ASSERT_NE(read.entries[1].made, nullptr);
  EXPECT_EQ(read.entries[1].made->pid, 31u);
  EXPECT_EQ(read.entries[0].made->class_name, "Fixture");
  EXPECT_EQ(read.entries[2].made, nullptr);
}

// The list is paired with the companion line by line where it is the list the companion was
// written for, or the one that stood before (a run ended between its two writes); a list
// edited by hand is aligned with them in order. Records of one text never lose their facts to
// a count: handles repeat from machine to machine.
TEST(RecordListTest, PairsByPositionOrByAlignmentNeverByCounts) {
  FakePlace here, machine_b;
  machine_b.machine_guid = kOtherGuid;
  const Made a = MadeBy(here), b = MadeBy(machine_b);
  // A's unhide of its own Hide=7 over B's Hide=7: the companion of N = {B's}, O = {B's, A's}.
  const std::string companion =
      MadeFileText({{"Hide=7", b}, {"x", nullptr}}, {{"Hide=7", b}, {"Hide=7", a}, {"x", nullptr}});
  const Origin E = Origin::kElsewhere, H = Origin::kHere;
  const struct {
    const char* name;
    std::string list;
    std::vector<Origin> origins;
    std::vector<bool> facts;
  } cases[] = {
      {"TheNewList", "Hide=7\r\nx\r\n", {E, H}, {true, false}},
      {"TheListBeforeLeftByAKill", "Hide=7\r\nHide=7\r\nx\r\n", {E, H, H}, {true, true, false}},
      {"LinesAddedByHand",
       "y\r\nHide=7\r\nz\r\nHide=7\r\nx\r\n",
       {H, E, H, H, H},
       {false, true, false, true, false}},
      {"ARecordAddedByHand", "Hide=9\r\nHide=7\r\nx\r\n", {H, E, H}, {false, true, false}},
      {"ARecordRemovedByHand", "x\r\n", {H}, {false}},
      {"OnlyWrittenFormsPaired", " Hide=7\r\nhide=7\r\nx\r\n", {H, H, H}, {false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem files;
    files.AddFile(kList, c.list);
    files.AddFile(kMade, companion);
    PlaceFacts facts;
    RecordList list = ReadRecordList(files, here, kList, facts);
    std::vector<Origin> origins;
    std::vector<bool> with_facts;
    for (const RecordEntry& entry : list.entries) {
      origins.push_back(entry.origin);
      with_facts.push_back(entry.made != nullptr);
    }
    EXPECT_EQ(origins, c.origins);
    EXPECT_EQ(with_facts, c.facts);
  }
}

// A companion that is there and cannot vouch for the list stops the read, naming it: taking it
// for none would hand every record of another place to this one.
TEST(RecordListTest, ACompanionThatCannotVouchStopsTheRead) {
  FakePlace here, machine_b;
  machine_b.machine_guid = kOtherGuid;
  const std::string good = MadeFileText({{"Hide=6", MadeBy(machine_b)}}, {});
  const std::string lead = "Cannot open file \"" + kMade + "\". ";
  const struct {
    const char* name;
    std::string companion;
    std::uint32_t open_error;
    std::string reason;
  } cases[] = {
      {"HeldOpen", good, kErrorSharingViolation,
       "The process cannot access the file because it is being used by another process"},
      {"AccessDenied", good, kErrorAccessDenied, "Access is denied"},
      {"AnOlderVersion", "Tolvane record facts 1\r\nHide=6\r\n", 0, "The data is invalid"},
      {"Empty", "", 0, "The data is invalid"},
      {"Truncated", good.substr(0, good.size() - 30), 0, "The data is invalid"},
      {"Garbage", std::string("\0\xff\t\t\r\n\n", 7), 0, "The data is invalid"},
      {"BadField",
       "Tolvane record facts 2\r\nlist " + ListDigest({"Hide=6"}) + " 1\r\nHide=6\tzz\r\nbefore " +
           ListDigest({}) + " 0\r\n",
       0, "The data is invalid"},
      {"AnEntryOfAnotherLine",
       "Tolvane record facts 2\r\nlist " + ListDigest({"Hide=6"}) + " 1\r\nHide=5\r\nbefore " +
           ListDigest({}) + " 0\r\n",
       0, "The data is invalid"},
      {"Huge", good + std::string(kMadeFileLimit, 'x'), 0,
       "The file size exceeds the limit allowed and cannot be saved"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem files;
    files.AddFile(kList, "Hide=6\r\n");
    files.AddFile(kMade, c.companion);
    if (c.open_error != 0) files.open_fails[kMade] = c.open_error;
    PlaceFacts facts;
    try {
      ReadRecordList(files, here, kList, facts);
      ADD_FAILURE() << "read";
    } catch (const EFOpenError& failure) {
      EXPECT_EQ(failure.Message(), lead + c.reason);
    }
    EXPECT_EQ(files.open_files, 0);
  }
}

// Records of other places stay in their places with their facts; the steps see only this
// run's, and an ended session's records are left out.
TEST(RecordListTest, TakesOnlyTheRecordsMadeHere) {
  FakeFileSystem files;
  FakePlace here, other_machine, ended;
  other_machine.machine_guid = kOtherGuid;
  ended.session_id = 3;
  files.AddFile(kList, "Hide=1\r\nHide=2\r\nHide=3\r\nHide=4\r\nHide=9\r\n");
  files.AddFile(kMade, MadeFileText({{"Hide=1", MadeBy(here)},
                                     {"Hide=2", MadeBy(other_machine)},
                                     {"Hide=3", MadeBy(here)},
                                     {"Hide=4", MadeBy(ended)},
                                     {"Hide=9", nullptr}},
                                    {}));
  PlaceFacts facts;
  RecordList list = LoadRecordList(files, here, kList, facts);
  std::vector<std::int32_t> taken;
  TakeRecords(list, kHidePrefix, [&](std::int32_t handle, const RecordMade* made) {
    taken.push_back(handle);
    EXPECT_EQ(made == nullptr, handle == 9);
    return Walk::kGoOn;
  });
  EXPECT_THAT(taken, ElementsAre(1, 3, 9));
  SaveRecordList(files, kList, list);
  EXPECT_EQ(files.Bytes(kList), "Hide=2\r\n");
  RecordList again = ReadRecordList(files, here, kList, facts);
  ASSERT_EQ(again.entries.size(), 1u);
  EXPECT_EQ(again.entries[0].origin, Origin::kElsewhere);
  EXPECT_NE(again.entries[0].made, nullptr);
}

// The rule for a whole file written before this session holds for records without facts only:
// a list last written on another machine may well be older than this machine's start.
TEST(RecordListTest, AStaleFileDropsOnlyRecordsWithoutFacts) {
  FakeFileSystem files;
  FakePlace here, other_machine;
  other_machine.machine_guid = kOtherGuid;
  files.AddFile(kList, "Hide=1\r\nTop=2\r\nnote\r\n");
  files.AddFile(
      kMade,
      MadeFileText({{"Hide=1", nullptr}, {"Top=2", MadeBy(other_machine)}, {"note", nullptr}}, {}));
  files.nodes[kList].last_write = here.system_start - 1;
  PlaceFacts facts;
  std::vector<Origin> origins;
  for (const RecordEntry& entry : ReadRecordList(files, here, kList, facts).entries)
    origins.push_back(entry.origin);
  EXPECT_THAT(origins, ElementsAre(Origin::kStale, Origin::kElsewhere, Origin::kHere));
  EXPECT_THAT(Lines(LoadRecordList(files, here, kList, facts)), ElementsAre("Top=2", "note"));
}

TEST(RecordListTest, FindsOnlyARecordMadeHere) {
  FakePlace here, other_machine;
  other_machine.machine_guid = kOtherGuid;
  FakeTextCompare text;
  RecordList list;
  AddNewestRecord(list, kTopPrefix, 12, RecordMade(*MadeBy(here)));
  AddNewestRecord(list, kTopPrefix, 12, RecordMade(*MadeBy(other_machine)));
  list.entries[0].origin = Origin::kElsewhere;
  EXPECT_EQ(FindRecordMadeHere(text, list, kTopPrefix, 12), 1);
  list.entries[1].origin = Origin::kElsewhere;
  EXPECT_EQ(FindRecordMadeHere(text, list, kTopPrefix, 12), -1);
}

}  // namespace
}  // namespace tolvane
