// Two computers that use one tools folder: each has its own prefix, wineserver, MachineGuid and
// computer name, and both run the same Tolvane.exe, TolvaneList.exe and HandleList.txt from a
// host folder through Z:. Window handles repeat from one to the other, so a record made on one
// names a window of the other; each must act only on the records it made itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/bench.h"

namespace tolvane::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::MatchesRegex;

constexpr const char* kClass = "TolvaneMachine";
constexpr const char* kFactsHeader = "Tolvane record facts 2";

std::string N(int32_t handle) { return std::to_string(handle); }

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string::npos;
       start = end + separator.size())
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  return parts;
}

// Windows of the class TolvaneMachine in one fixture process of a machine, titled
// "<title> N" (N from 1); `flags` per window as the scene fixture takes them (v visible, t
// topmost, "-" hidden).
class MachineWindows {
 public:
  MachineWindows(WinePrefix& machine, const std::vector<std::string>& flags,
                 const std::string& title)
      : process_(machine.Start({FixtureExe("windows.exe"), "--scene"})) {
    std::string input;
    for (size_t i = 0; i < flags.size(); ++i)
      input += flags[i] + " " + kClass + " " + HexBytes(title + " " + N(int32_t(i + 1))) + "\n";
    process_->Write(input + "\n");
    auto pid = process_->ReadLine();
    if (!pid || pid->rfind("pid ", 0) != 0) {
      ADD_FAILURE() << "scene fixture: " << pid.value_or("") << process_->Wait(10).err;
      return;
    }
    pid_ = pid->substr(4);
    for (size_t i = 0; i < flags.size(); ++i) {
      auto line = process_->ReadLine();
      if (!line) {
        ADD_FAILURE() << "scene fixture gave " << handles_.size() << " handles";
        return;
      }
      handles_.push_back(int32_t(std::stoll(*line)));
    }
  }
  ~MachineWindows() {
    process_->Write("quit\n");
    process_->CloseStdin();
    process_->Wait(90);
  }
  const std::vector<int32_t>& handles() const { return handles_; }
  int32_t operator[](size_t i) const { return handles_.at(i); }
  const std::string& pid() const { return pid_; }  // decimal, as the lister shows it

 private:
  std::unique_ptr<WineProcess> process_;
  std::string pid_;
  std::vector<int32_t> handles_;
};

// exists, visible, topmost (not maximised or minimised).
WindowState State(bool visible, bool topmost) { return {true, visible, topmost, false, false}; }

std::optional<std::string> ReadFacts(const TestDir& t) { return ReadFile(t.list_path() + ".made"); }

// The entry lines that a companion holds for the list it was written for (the lines after its
// "list" line, up to its "before" line); a line "?" where it is no companion of this form.
std::vector<std::string> ListEntries(const std::string& companion) {
  const std::vector<std::string> lines = Split(companion, "\r\n");
  if (lines.size() < 3 || lines[0] != kFactsHeader || lines[1].rfind("list ", 0) != 0) return {"?"};
  std::vector<std::string> entries;
  for (size_t i = 2; i < lines.size() && lines[i].rfind("before ", 0) != 0; ++i)
    entries.push_back(lines[i]);
  return entries;
}

// What a line of HandleList.txt.made holds for `record`, made by the fixture process `pid` on
// the machine of `facts`: the record, the machine's and the boot's digests, the session's
// number and digest, then what is readable.
std::string FactsPattern(const std::string& record, const std::string& pid,
                         const MachineFacts& facts) {
  const std::string digest = "[0-9a-f]{32}\t";
  return record + "\t" + digest + digest + "[0-9]+\t" + digest + pid + "\t" + facts.computer +
         "\t" + facts.user + "\twindows\\.exe\t" + kClass;
}

// Two fresh machines and their fixture windows: A's two, and B's three, whose first two carry
// A's handles (a window shown takes handles of its own, so B's first is made visible as A's
// was). Fresh prefixes that make the same windows in the same order give them the same
// handles; but each prefix's desktop, which starts beside its first programs, makes windows of
// its own, and on a loaded machine it takes handles between the fixture's windows in one
// prefix and not in the other (A's first window 65620, B's 65616; in another pair the first
// two the same, the second ones not; under twice as many CPU burners as cores, the third pair
// of one run matched). Such a pair proves nothing, so another is made, up to five pairs.
struct TwoMachines {
  std::unique_ptr<WinePrefix> a, b;
  std::unique_ptr<MachineWindows> wa, wb;
};
TwoMachines MachinesWithTheSameHandles() {
  for (int pair = 1;; ++pair) {
    TwoMachines m;
    m.a = WinePrefix::Machine("machine-a");
    m.b = WinePrefix::Machine("machine-b");
    m.wa = std::make_unique<MachineWindows>(*m.a, std::vector<std::string>{"v", "v"}, "A window");
    m.wb = std::make_unique<MachineWindows>(*m.b, std::vector<std::string>{"v", "vt", "v"},
                                            "B window");
    const bool same = m.wa->handles().size() == 2 && m.wb->handles().size() == 3 &&
                      (*m.wa)[0] == (*m.wb)[0] && (*m.wa)[1] == (*m.wb)[1];
    if (same || pair == 5) return m;
    std::printf("fresh prefixes gave other handles (A %s, B %s): another pair\n",
                N(m.wa->handles().empty() ? 0 : (*m.wa)[0]).c_str(),
                N(m.wb->handles().empty() ? 0 : (*m.wb)[0]).c_str());
  }
}

TEST(MachinesE2e, EachMachineActsOnlyOnTheRecordsItMade) {
  TwoMachines m = MachinesWithTheSameHandles();
  const std::unique_ptr<WinePrefix>& a = m.a;
  const std::unique_ptr<WinePrefix>& b = m.b;
  MachineWindows& wa = *m.wa;
  MachineWindows& wb = *m.wb;
  ASSERT_EQ(wa.handles().size(), 2u);
  ASSERT_EQ(wb.handles().size(), 3u);
  ASSERT_EQ(wb[0], wa[0]) << "fresh prefixes gave other handles: the test proves nothing";
  ASSERT_EQ(wb[1], wa[1]) << "fresh prefixes gave other handles: the test proves nothing";
  const MachineFacts fa = AskMachine(*a), fb = AskMachine(*b);
  // Two computers by name and by GUID, the same user name on both.
  EXPECT_EQ(fa.computer, "MACHINE-A");
  EXPECT_EQ(fb.computer, "MACHINE-B");
  EXPECT_THAT(fa.guid, MatchesRegex("[0-9a-f-]{36}"));
  EXPECT_THAT(fb.guid, MatchesRegex("[0-9a-f-]{36}"));
  EXPECT_NE(fa.guid, fb.guid);
  ASSERT_FALSE(fa.user.empty());
  EXPECT_EQ(fa.user, fb.user);
  const std::string made_a = fa.computer + "\\" + fa.user;

  // One tools folder, reached by both machines.
  const TestDir on_a(*a);
  const TestDir on_b(on_a, *b);

  // A hides its first window and pins its second.
  for (const RunResult& r : on_a.RunTogether({"hide " + N(wa[0]), "top " + N(wa[1])})) {
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
  ExpectStates(QueryWindows(wa.handles(), *a), {State(false, false), State(true, true)},
               "on A after hide and top");
  const std::string list_a = on_a.ReadList().value_or("");
  ASSERT_EQ(SortedLines(list_a), (std::vector<std::string>{"Hide=" + N(wa[0]), "Top=" + N(wa[1])}));
  const std::vector<std::string> records_a = Split(list_a.substr(0, list_a.size() - 2), "\r\n");
  const std::string facts_a = ReadFacts(on_a).value_or("");
  const std::vector<std::string> lines_a = ListEntries(facts_a);
  EXPECT_EQ(lines_a.size(), 2u) << facts_a;
  if (lines_a.size() == 2) {
    for (size_t i = 0; i < 2; ++i)
      EXPECT_THAT(lines_a[i], MatchesRegex(FactsPattern(records_a[i], wa.pid(), fa)));
  }

  // B's windows carry A's handles. B hides its first with a copy of the tools of its own, so
  // that the shared list has no record of it, and its second is topmost; the third it hides
  // with the shared tools.
  const TestDir own_b(*b);
  for (const RunResult& r : on_b.RunRawTogether(
           {own_b.QuotedExe() + " hide " + N(wb[0]), on_b.QuotedExe() + " hide " + N(wb[2])}))
    EXPECT_EQ(r.exit_code, 0) << r.err;
  // B's record comes first, as the newest does, in the companion file too, made on another
  // machine.
  EXPECT_EQ(on_b.ReadList(), "Hide=" + N(wb[2]) + "\r\n" + list_a);
  const std::string facts_b = ReadFacts(on_b).value_or("");
  const std::vector<std::string> lines_b = ListEntries(facts_b);
  EXPECT_EQ(lines_b.size(), 3u) << facts_b;
  if (lines_a.size() == 2 && lines_b.size() == 3) {
    EXPECT_THAT(lines_b[0], MatchesRegex(FactsPattern("Hide=" + N(wb[2]), wb.pid(), fb)));
    EXPECT_EQ(std::vector<std::string>(lines_b.begin() + 1, lines_b.end()), lines_a);
    EXPECT_NE(Split(lines_b[0], "\t")[1], Split(lines_a[0], "\t")[1])
        << "one machine digest on both machines";
  }

  // B lists its own record on its window, and A's records as rows of their own, in the order
  // of the file, with what they named on A and where they were made; the handles that a batch
  // file would hand on to Tolvane.exe are B's own only.
  const std::vector<RunResult> listed = on_b.RunRawTogether(
      {on_b.QuotedListExe() + " /csv /nh /recorded", on_b.QuotedListExe() + " /handles /recorded"});
  ASSERT_EQ(listed.size(), 2u);
  std::string rows = N(wb[2]) + "," + HexOf(wb[2]) + ",hidden,Hide," + wb.pid() + ",windows.exe," +
                     kClass + ",B window 3,\r\n";
  for (const std::string& record : records_a) {
    const std::string kind = record.substr(0, record.find('='));
    const int32_t handle = int32_t(std::stoll(record.substr(kind.size() + 1)));
    rows += N(handle) + "," + HexOf(handle) + ",elsewhere," + kind + "," + wa.pid() +
            ",windows.exe," + kClass + ",," + made_a + "\r\n";
  }
  EXPECT_EQ(listed[0].out, rows);
  EXPECT_EQ(listed[1].out, N(wb[2]) + "\r\n");
  for (const RunResult& r : listed) {
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
  }

  // A sees it the other way round: its own records on its windows, B's as a row of its own.
  RunResult listed_a = on_a.RunList("/csv /nh /recorded");
  EXPECT_EQ(listed_a.exit_code, 0);
  EXPECT_EQ(listed_a.err, "");
  // Which window is the foreground one is the window manager's choice: left out here.
  std::vector<std::string> rows_a = Split(listed_a.out, "\r\n");
  for (std::string& row : rows_a)
    if (size_t at = row.find(" foreground,"); at != std::string::npos) row.erase(at, 11);
  ASSERT_EQ(rows_a.size(), 4u) << listed_a.out;
  auto own_row = [&](size_t i, const std::string& state, const std::string& kind) {
    return N(wa[i]) + "," + HexOf(wa[i]) + "," + state + "," + kind + "," + wa.pid() +
           ",windows.exe," + kClass + ",A window " + N(int32_t(i + 1)) + ",";
  };
  EXPECT_THAT(std::vector<std::string>(rows_a.begin(), rows_a.begin() + 2),
              ::testing::UnorderedElementsAre(own_row(0, "hidden", "Hide"),
                                              own_row(1, "visible topmost", "Top")));
  EXPECT_EQ(rows_a[2], N(wb[2]) + "," + HexOf(wb[2]) + ",elsewhere,Hide," + wb.pid() +
                           ",windows.exe," + kClass + ",," + fb.computer + "\\" + fb.user);
  EXPECT_EQ(rows_a[3], "");

  // The all-forms bring back B's own window only; A's records name B's first two windows and
  // change neither, and stay in both files as they were.
  for (const RunResult& r : on_b.RunTogether({"unhide all", "untop all"}))
    EXPECT_EQ(r.exit_code, 0) << r.err;
  ExpectStates(QueryWindows(wb.handles(), *b),
               {State(false, false), State(true, true), State(true, false)},
               "on B after unhide all and untop all");
  EXPECT_EQ(on_b.ReadList(), list_a);
  EXPECT_EQ(ListEntries(ReadFacts(on_b).value_or("")), lines_a);

  // By handle, B changes its own windows of those numbers and keeps A's records.
  for (const RunResult& r : on_b.RunTogether({"unhide " + N(wa[0]), "untop " + N(wa[1])}))
    EXPECT_EQ(r.exit_code, 0) << r.err;
  ExpectStates(QueryWindows(wb.handles(), *b),
               {State(true, false), State(true, false), State(true, false)},
               "on B after unhide and untop by A's handles");
  EXPECT_EQ(on_b.ReadList(), list_a);
  EXPECT_EQ(ListEntries(ReadFacts(on_b).value_or("")), lines_a);

  // B hides its third window again. While a scanner or a sync client holds the companion open
  // without sharing on A, A's runs that read the list fail, naming it, and change nothing:
  // taking it for none would hand B's record to A. Then a companion that cannot be written
  // (immutable here) stops A's hide before the list and the window.
  ASSERT_EQ(on_b.Run("hide " + N(wb[2])).exit_code, 0);
  const std::string list_shared = on_b.ReadList().value_or("");
  const std::string facts_shared = ReadFacts(on_b).value_or("");
  ASSERT_EQ(list_shared, "Hide=" + N(wb[2]) + "\r\n" + list_a);
  const std::string made_path = on_a.list_path() + ".made";
  auto expect_failure = [](const RunResult& r, const std::string& kind) {
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Exception " + kind), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("HandleList.txt.made\""), std::string::npos) << r.err;
  };
  {
    FileLock held(made_path, false, *a);
    for (const RunResult& r : on_a.RunTogether({"untop all", "unhide", "hide " + N(wa[1])}))
      expect_failure(r, "EFOpenError");
  }
  EXPECT_EQ(on_a.ReadList(), list_shared);
  EXPECT_EQ(ReadFacts(on_a), facts_shared);
  ExpectStates(QueryWindows(wa.handles(), *a), {State(false, false), State(true, true)},
               "on A while its companion was held open");
  if (std::system(("chattr +i '" + made_path + "' 2>/dev/null").c_str()) == 0) {
    RunResult r = on_a.Run("hide " + N(wa[1]));
    std::system(("chattr -i '" + made_path + "'").c_str());
    expect_failure(r, "EFCreateError");
  } else {
    ADD_FAILURE() << "chattr +i does not work on " << made_path;
  }
  EXPECT_EQ(on_a.ReadList(), list_shared);
  EXPECT_EQ(ReadFacts(on_a), facts_shared);
  ExpectStates(QueryWindows(wa.handles(), *a), {State(false, false), State(true, true)},
               "on A after a companion that cannot be written");

  // Back on A, its records bring its windows back; B's record keeps its place and its facts.
  for (const RunResult& r : on_a.RunTogether({"unhide", "untop"}))
    EXPECT_EQ(r.exit_code, 0) << r.err;
  ExpectStates(QueryWindows(wa.handles(), *a), {State(true, false), State(true, false)},
               "on A after unhide and untop");
  const std::string list_b = "Hide=" + N(wb[2]) + "\r\n";
  EXPECT_EQ(on_a.ReadList(), list_b);
  const std::vector<std::string> left = ListEntries(ReadFacts(on_a).value_or(""));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_THAT(left[0], MatchesRegex(FactsPattern("Hide=" + N(wb[2]), wb.pid(), fb)));

  // Runs of both machines killed at random instants, a machine at a time (each machine's runs
  // take turns through a guard of its own), then each machine's unhide all and untop all: every
  // window of its own comes back, and the other's records keep their facts, whatever instant
  // each run was ended at.
  const std::vector<WindowState> back_a = {State(true, false), State(true, false)};
  const std::vector<Ended> whole =
      StartAndKill({{on_a.exe(), "top", N(wa[0])}}, {on_a.dir()}, {-1}, *a);
  ExpectStates(QueryWindows(wa.handles(), *a), {State(true, true), State(true, false)},
               "on A after a whole top");
  ASSERT_EQ(on_a.Run("untop all").exit_code, 0);
  const double longest = whole.at(0).seconds;
  std::mt19937 random(std::random_device{}());
  std::uniform_real_distribution<double> instant(0, longest);
  int killed = 0;
  for (int round = 0; round < 8; ++round) {
    for (WinePrefix* machine : {a.get(), b.get()}) {
      const bool on_machine_a = machine == a.get();
      const MachineWindows& w = on_machine_a ? wa : wb;
      const TestDir& t = on_machine_a ? on_a : on_b;
      const std::vector<Ended> ended =
          StartAndKill({{t.exe(), "hide", N(w[0])}, {t.exe(), "top", N(w[1])}}, {t.dir(), t.dir()},
                       {instant(random), instant(random)}, *machine);
      for (const Ended& e : ended) killed += e.killed;
    }
  }
  std::printf("killed %d of 32 runs on two machines; a whole run took %.3f s\n", killed, longest);
  for (WinePrefix* machine : {a.get(), b.get()}) {
    const bool on_machine_a = machine == a.get();
    const TestDir& t = on_machine_a ? on_a : on_b;
    const MachineWindows& other = on_machine_a ? wb : wa;
    const MachineFacts& other_facts = on_machine_a ? fb : fa;
    for (const RunResult& r : t.RunTogether({"unhide all", "untop all"}))
      EXPECT_EQ(r.exit_code, 0) << r.err;
    // Left: the other machine's records only, each with that machine's facts.
    const std::string list = t.ReadList().value_or("");
    const std::vector<std::string> entries = ListEntries(ReadFacts(t).value_or(""));
    const std::vector<std::string> lines =
        list.empty() ? std::vector<std::string>() : Split(list.substr(0, list.size() - 2), "\r\n");
    ASSERT_EQ(entries.size(), lines.size()) << list;
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_THAT(entries[i], MatchesRegex(FactsPattern(lines[i], other.pid(), other_facts)))
          << (on_machine_a ? "after A's unhide all and untop all" : "after B's");
  }
  ExpectStates(QueryWindows(wa.handles(), *a), back_a, "on A after the killed runs");
  // B's third window was hidden by its record of before the rounds, which B's unhide all took.
  ExpectStates(QueryWindows(wb.handles(), *b),
               {State(true, false), State(true, false), State(true, false)},
               "on B after the killed runs");
  EXPECT_EQ(on_a.ReadList(), "");
}

// Two computers run at once on one folder: the folder's lock (a byte-range lock on
// HandleList.txt.lock, which spans two wineservers as an SMB server spans its clients) lets one run
// of either at a time load, change and save the list, so no record is lost, and every temporary
// file is a run's own. Every run that ends with 0 has its record, or has taken it out; a run that
// fails leaves its window as it was; at the end no window is topmost without a record.
TEST(MachinesE2e, RunsOfTwoComputersAtOnceLoseNoRecord) {
  constexpr int kRuns = 16;
  std::unique_ptr<WinePrefix> a = WinePrefix::Machine("machine-a");
  std::unique_ptr<WinePrefix> b = WinePrefix::Machine("machine-b");
  const TestDir on_a(*a);
  const TestDir on_b(on_a, *b);
  MachineWindows wa(*a, std::vector<std::string>(kRuns, "v"), "A window");
  MachineWindows wb(*b, std::vector<std::string>(kRuns, "v"), "B window");
  ASSERT_EQ(wa.handles().size(), size_t(kRuns));
  ASSERT_EQ(wb.handles().size(), size_t(kRuns));

  // Runs `words` + each handle of `wa` on A and of `wb` on B, all at once.
  auto both = [&](const std::string& word, std::vector<RunResult>* ra, std::vector<RunResult>* rb) {
    std::vector<std::string> args_a, args_b;
    for (int32_t handle : wa.handles()) args_a.push_back(word + " " + N(handle));
    for (int32_t handle : wb.handles()) args_b.push_back(word + " " + N(handle));
    std::thread on_b_too([&] { *rb = on_b.RunTogether(args_b); });
    *ra = on_a.RunTogether(args_a);
    on_b_too.join();
    ASSERT_EQ(ra->size(), size_t(kRuns));
    ASSERT_EQ(rb->size(), size_t(kRuns));
  };
  // Every window that is topmost has its record; a record without a topmost window is only one
  // that a failed run may leave (an untop releases the window before its save); a run that ended
  // with 0 has changed its window, and one that failed has left a window that a top was to pin
  // as it was.
  auto check = [&](const std::string& when, const std::vector<RunResult>& ra,
                   const std::vector<RunResult>& rb, bool topping) {
    SCOPED_TRACE(when);
    const std::vector<WindowState> states_a = QueryWindows(wa.handles(), *a);
    const std::vector<WindowState> states_b = QueryWindows(wb.handles(), *b);
    const std::string list = on_a.ReadList().value_or("");
    std::multiset<std::string> left;
    for (const std::string& record : SortedLines(list)) left.insert(record);
    std::multiset<std::string> may_stay;
    int failed = 0;
    for (int m = 0; m < 2; ++m) {
      const MachineWindows& w = m == 0 ? wa : wb;
      const std::vector<RunResult>& results = m == 0 ? ra : rb;
      const std::vector<WindowState>& states = m == 0 ? states_a : states_b;
      for (size_t i = 0; i < size_t(kRuns); ++i) {
        const RunResult& r = results[i];
        const std::string record = "Top=" + N(w[i]);
        EXPECT_EQ(r.out, "") << r.err;
        if (r.exit_code != 0) {
          ++failed;
          ADD_FAILURE() << "run " << i << " on machine " << m << " exited " << r.exit_code << ": "
                        << r.err;
          if (topping) EXPECT_FALSE(states[i].topmost) << "window " << i << " of " << m;
          may_stay.insert(record);
        } else {
          EXPECT_EQ(states[i].topmost, topping) << "window " << i << " of " << m;
        }
        if (!states[i].topmost) continue;
        auto at = left.find(record);
        if (at == left.end()) {
          ADD_FAILURE() << "window " << i << " of " << m << " is topmost without its record";
          continue;
        }
        left.erase(at);
      }
    }
    for (const std::string& record : left) {
      auto at = may_stay.find(record);
      if (at == may_stay.end()) {
        ADD_FAILURE() << record << " is left without a topmost window or a failed run";
        continue;
      }
      may_stay.erase(at);
    }
    EXPECT_EQ(failed, 0);
    // Nothing is left beside the list but its companion and the lock file.
    for (const auto& entry : fs::directory_iterator(on_a.dir())) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
      EXPECT_EQ(name.find(".new"), std::string::npos) << name;
    }
  };
  std::vector<RunResult> ra, rb;
  both("top", &ra, &rb);
  check("after 2 x 16 top", ra, rb, true);
  both("untop", &ra, &rb);
  check("after 2 x 16 untop", ra, rb, false);
  EXPECT_EQ(on_a.ReadList(), "");
  EXPECT_TRUE(fs::exists(on_a.list_path() + ".lock"));
}

}  // namespace
}  // namespace tolvane::e2e
