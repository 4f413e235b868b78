#include "window/bounded_window_ops.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fakes/fake_window_ops.h"

namespace tolvane {
namespace {

using ::testing::ElementsAreArray;

// Window 7 answers, 8 and 9 are silent and share one thread, 10 is silent on a thread of its
// own; 99 names no window.
struct Desktop {
  FakeWindowOps system;
  BoundedWindowOps windows{system};

  Desktop() {
    system.Add(7);
    system.Add(8);
    system.Add(9);
    system.Add(10);
    for (WindowHandle silent : {8, 9, 10}) system.windows[silent].silent = true;
    system.windows[8].thread = system.windows[9].thread = 80;
  }
};

struct CallCase {
  const char* name;
  std::function<long long(WindowOps&)> call;
  std::vector<std::string> made;
  long long result;
};

void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

class BoundedCalls : public ::testing::TestWithParam<CallCase> {};

TEST_P(BoundedCalls, AskFirstAndWaitOnNoSilentWindow) {
  const CallCase& c = GetParam();
  Desktop d;
  EXPECT_EQ(c.call(d.windows), c.result);
  EXPECT_THAT(d.system.calls, ElementsAreArray(c.made));
}

const std::uint32_t kKeep = kSwpNoSize | kSwpNoMove;

INSTANTIATE_TEST_SUITE_P(
    Window, BoundedCalls,
    ::testing::Values(
        // A window that answers gets the call itself; a handle that names no window, none.
        CallCase{"ShowWindowAnswering",
                 [](WindowOps& w) { return w.ShowWindow(7, kSwHide); },
                 {"Answers(7)", "ShowWindow(7,0)"},
                 1},
        CallCase{"ShowWindowNoWindow",
                 [](WindowOps& w) { return w.ShowWindow(99, kSwHide); },
                 {"Answers(99)"},
                 0},
        CallCase{"SetWindowPosAnswering",
                 [](WindowOps& w) { return w.SetWindowPos(7, kHwndTopmost, 0, 0, 0, 0, kKeep); },
                 {"Answers(7)", "SetWindowPos(7,-1,0,0,0,0,3)"},
                 1},
        CallCase{"SendMessageAnswering",
                 [](WindowOps& w) { return w.SendMessageA(7, kWmSysCommand, kScMaximize, 0); },
                 {"Answers(7)", "SendMessageA(7,0x112,0xF030,0)"},
                 0},
        CallCase{"SendMessageNoWindow",
                 [](WindowOps& w) { return w.SendMessageA(99, kWmSysCommand, kScMinimize, 0); },
                 {"Answers(99)"},
                 0},
        // A number that a message call hands to every window is not even asked about.
        CallCase{"SendMessageBroadcast",
                 [](WindowOps& w) {
                   return w.SendMessageA(kHwndBroadcast, kWmSysCommand, kScMaximize, 0) +
                          w.SendMessageA(-1, kWmSysCommand, kScMaximize, 0) +
                          w.ShowWindow(kHwndBroadcast, kSwHide) +
                          w.SetWindowPos(-1, kHwndTopmost, 0, 0, 0, 0, kKeep);
                 },
                 {},
                 0},
        // What is queued to a silent program is known as queued, without a second question.
        CallCase{"ChangesQueued",
                 [](WindowOps& w) {
                   const bool before = w.ChangesQueued(8);
                   w.ShowWindow(8, kSwHide);
                   return (before ? 10 : 0) + (w.ChangesQueued(8) ? 1 : 0) +
                          (w.ChangesQueued(7) ? 100 : 0) + (w.Answers(9) == Reply::kSilent ? 2 : 0);
                 },
                 {"Answers(8)", "WindowThread(8)", "ShowWindowAsync(8,0)", "WindowThread(8)",
                  "WindowThread(7)", "WindowThread(9)"},
                 3},

        // A silent window gets the form that does not wait, and the run reads its result as
        // that of the call: non-zero, the change handed over.
        CallCase{"ShowWindowSilent",
                 [](WindowOps& w) { return w.ShowWindow(8, kSwShow); },
                 {"Answers(8)", "WindowThread(8)", "ShowWindowAsync(8,5)"},
                 1},
        CallCase{"SetWindowPosSilent",
                 [](WindowOps& w) { return w.SetWindowPos(8, kHwndNoTopmost, 0, 0, 0, 0, kKeep); },
                 {"Answers(8)", "WindowThread(8)", "SetWindowPos(8,-2,0,0,0,0,16387)"},
                 1},
        CallCase{"SendMessageSilent",
                 [](WindowOps& w) { return w.SendMessageA(8, kWmSysCommand, kScRestore, 0); },
                 {"Answers(8)", "WindowThread(8)", "PostMessageA(8,0x112,0xF120,0)"},
                 1},

        // Calls that do not wait on the window's thread are made without asking.
        CallCase{"OthersWithoutAsking",
                 [](WindowOps& w) {
                   return w.IsWindow(8) + w.IsWindowVisible(8) + w.SetForegroundWindow(8);
                 },
                 {"IsWindow(8)", "IsWindowVisible(8)", "SetForegroundWindow(8)"},
                 3},

        // A thread found silent is not asked again: its other windows, and the same window
        // again, go the way that does not wait at once. Other threads are still asked.
        CallCase{"OneWaitPerSilentThread",
                 [](WindowOps& w) {
                   w.ShowWindow(8, kSwShow);
                   w.ShowWindow(8, kSwShow);
                   w.SetWindowPos(9, kHwndNoTopmost, 0, 0, 0, 0, kKeep);
                   w.ShowWindow(7, kSwShow);
                   w.ShowWindow(10, kSwShow);
                   w.ShowWindow(10, kSwShow);
                   return 0;
                 },
                 {"Answers(8)", "WindowThread(8)", "ShowWindowAsync(8,5)",  // first wait
                  "WindowThread(8)", "ShowWindowAsync(8,5)",                // known silent
                  "WindowThread(9)", "SetWindowPos(9,-2,0,0,0,0,16387)",    // same thread
                  "WindowThread(7)", "Answers(7)", "ShowWindow(7,5)",       // another thread
                  "WindowThread(10)", "Answers(10)", "WindowThread(10)", "ShowWindowAsync(10,5)",
                  "WindowThread(10)", "ShowWindowAsync(10,5)"},
                 0}),
    [](const ::testing::TestParamInfo<CallCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tolvane
