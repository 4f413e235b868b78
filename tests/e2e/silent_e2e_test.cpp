// Windows whose program has stopped reading its messages, as a busy or frozen program does: no
// command waits for such a window, runs in the same folder behind it are not held up, and each
// change takes place once the program reads its messages again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/bench.h"

namespace tolvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The runs start this long into the silence: before the five seconds after which the system
// calls a window hung, and from which SendMessageTimeout with SMTO_ABORTIFHUNG gives up on it
// at once, so that each run's question waits its whole time.
constexpr auto kRunsStartAfter = std::chrono::milliseconds(1500);
std::string N(int32_t handle) { return std::to_string(handle); }

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Every command that changes one window, on windows of one silent program, started together
// 1.5 s into its silence with "top" and "untop" of another program's windows in the same
// folder and "unhide all" over a list of both programs' windows in another folder. Each ends
// with exit 0 while the silent program is still silent (the test alone ends the silence, so a
// run that waited for it would meet the bench's time-out),
// the answering program's windows change at once, and the silent program's windows change as
// asked once it reads its messages again, with the records that "hide" and "top" make.
TEST(SilentWindows, NoCommandWaitsForThemAndEachChangeTakesPlaceWhenTheyAnswer) {
  TestDir t;
  TestDir all;
  FixtureWindows silent(std::vector<bool>{true, true, false, true, true, true, false, false});
  FixtureWindows answering(std::vector<bool>{true, true, false});
  ASSERT_EQ(silent.handles().size(), 8u);
  ASSERT_EQ(answering.handles().size(), 3u);
  const std::string hide = N(silent[0]), top = N(silent[1]), unhide = N(silent[2]),
                    untop = N(silent[3]), max = N(silent[4]), min = N(silent[5]),
                    all1 = N(silent[6]), all2 = N(silent[7]);
  const std::string other_top = N(answering[0]), other_untop = N(answering[1]),
                    other_all = N(answering[2]);

  // Before the silence: the two windows to release are made topmost.
  for (const RunResult& r : t.RunTogether({"top " + untop, "top " + other_untop}))
    EXPECT_EQ(r.exit_code, 0) << r.err;
  t.WriteList("Hide=" + unhide + "\r\nTop=" + untop + "\r\nTop=" + other_untop + "\r\n");
  all.WriteList("Hide=" + all1 + "\r\nHide=" + other_all + "\r\nHide=" + all2 + "\r\n");

  const std::vector<std::string> args = {
      "hide " + hide, "top " + top,       "unhide " + unhide,     "untop " + untop, "max " + max,
      "min " + min,   "top " + other_top, "untop " + other_untop, "unhide all"};
  std::vector<std::string> lines;
  for (const std::string& a : args)
    lines.push_back((a == "unhide all" ? all.QuotedExe() : t.QuotedExe()) + " " + a);

  silent.FallSilent(kSilentUntilAnswered);
  const Clock::time_point silence = Clock::now();
  std::this_thread::sleep_for(kRunsStartAfter);
  const double started = Since(silence);
  std::vector<RunResult> results = t.RunRawTogether(lines);
  const double ended = Since(silence);
  ASSERT_EQ(results.size(), args.size());
  std::printf("runs started %.2f s into the silence and ended %.2f s into it; each took:", started,
              ended);
  for (size_t i = 0; i < args.size(); ++i)
    std::printf(" %s %.2f s;", args[i].c_str(), results[i].seconds);
  std::printf("\n");
  for (size_t i = 0; i < args.size(); ++i) {
    EXPECT_EQ(results[i].exit_code, 0) << args[i];
    EXPECT_EQ(results[i].out, "") << args[i];
    EXPECT_EQ(results[i].err, "") << args[i];
  }

  // Meanwhile: the answering program's windows have changed, the silent program's not yet.
  ExpectStates(QueryWindows({answering[0], answering[1], answering[2], silent[0], silent[6]}),
               {Is("vt"), Is("v"), Is("v"), Is("v"), Is("")}, "while silent");

  silent.Answer();
  ASSERT_TRUE(silent.AnswersAgain(60)) << "the program did not answer";
  ExpectStates(QueryWindows(silent.handles()),
               {Is(""), Is("vt"), Is("v"), Is("v"), Is("vx"), Is("vn"), Is("v"), Is("v")},
               "once the program answers");
  EXPECT_EQ(SortedLines(t.ReadList().value_or("")),
            SortedLines("Hide=" + hide + "\r\nTop=" + top + "\r\nTop=" + other_top + "\r\n"));
  EXPECT_EQ(all.ReadList(), "");
}

}  // namespace
}  // namespace tolvane::e2e
