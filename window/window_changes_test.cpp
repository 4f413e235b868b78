#include "window/window_changes.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/fake_window_ops.h"
#include "window/bounded_window_ops.h"

namespace tolvane {
namespace {

constexpr std::uint32_t kKeep = kSwpNoSize | kSwpNoMove;

// The change is judged by the window's state afterwards, never by the call's result: the fake's
// refusing window and its program of more rights give the results that Wine and Windows give.
TEST(Confirm, ReadsTheStateAndTellsWhy) {
  const struct {
    const char* name;
    void (*set_up)(FakeWindowOps& windows);
    Refusal refusal;
  } cases[] = {
      {"made", [](FakeWindowOps&) {}, Refusal::kNone},
      // SetWindowPos gives non-zero, and the window stays where it was.
      {"taken back", [](FakeWindowOps& w) { w.windows[7].refuses = true; }, Refusal::kTakenBack},
      // UIPI: SetWindowPos fails with ERROR_ACCESS_DENIED.
      {"access denied",
       [](FakeWindowOps& w) {
         w.integrity[4242] = 0x3000;
         w.own_integrity = 0x2000;
       },
       Refusal::kMoreRights},
      // A program of a higher integrity level whose refusal leaves no error code.
      {"higher integrity level",
       [](FakeWindowOps& w) {
         w.windows[7].refuses = true;
         w.integrity[4242] = 0x4000;
         w.own_integrity = 0x3000;
       },
       Refusal::kMoreRights},
      // A service's or the system's process, whose token cannot be opened.
      {"token cannot be read",
       [](FakeWindowOps& w) {
         w.windows[7].refuses = true;
         w.integrity[4242] = 0;
       },
       Refusal::kMoreRights},
      {"same level, refused",
       [](FakeWindowOps& w) {
         w.windows[7].refuses = true;
         w.integrity[4242] = 0x3000;
         w.own_integrity = 0x3000;
       },
       Refusal::kTakenBack},
      {"closed meanwhile", [](FakeWindowOps& w) { w.windows[7].closes = true; }, Refusal::kClosed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindowOps windows;
    windows.Add(7);
    c.set_up(windows);
    const bool result = windows.SetWindowPos(7, kHwndTopmost, 0, 0, 0, 0, kKeep) != 0;
    EXPECT_EQ(Confirm(windows, 7, Aim::kTopmost, result), c.refusal);
  }
}

// A change handed to a program that does not answer counts as made once handed over; its state
// is not read, since the change waits in the program's queue.
TEST(Confirm, AChangeQueuedToASilentProgramCountsAsMade) {
  FakeWindowOps system;
  system.Add(8);
  system.windows[8].silent = true;
  system.windows[8].refuses = true;  // the change would not show yet
  BoundedWindowOps windows(system);
  const bool handed_over = windows.ShowWindow(8, kSwHide) != 0;
  system.calls.clear();
  EXPECT_EQ(Confirm(windows, 8, Aim::kHidden, handed_over), Refusal::kNone);
  EXPECT_EQ(system.calls, std::vector<std::string>{"WindowThread(8)"});
  EXPECT_EQ(Confirm(windows, 8, Aim::kHidden, false), Refusal::kTakenBack);
}

TEST(Refusals, NameTheWindowsAndWhy) {
  Refusals one(Aim::kTopmost);
  EXPECT_TRUE(one.Add(5, Refusal::kNone));
  EXPECT_TRUE(one.Empty());
  EXPECT_FALSE(one.Add(65602, Refusal::kMoreRights));
  EXPECT_EQ(one.Message(),
            "Cannot make window 65602 topmost: its program runs with more rights than this run. "
            "Run Tolvane.exe as administrator to change it");

  Refusals several(Aim::kShown);
  several.Add(65602, Refusal::kTakenBack);
  several.Add(65610, Refusal::kClosed);
  several.Add(65620, Refusal::kMoreRights);
  EXPECT_EQ(several.Message(),
            "Cannot show windows 65602, 65610 and 65620 (65602: its program took the change "
            "back; 65610: it was closed meanwhile; 65620: its program runs with more rights "
            "than this run). Run Tolvane.exe as administrator to change them");

  Refusals two(Aim::kReleasedShown);
  two.Add(-5, Refusal::kTakenBack);
  two.Add(7, Refusal::kTakenBack);
  EXPECT_EQ(two.Message(),
            "Cannot release and show windows -5 and 7 (-5: its program took the change back; 7: "
            "its program took the change back)");
  EXPECT_THROW(two.RaiseIfAny(), EWindowError);
  EXPECT_NO_THROW(Refusals(Aim::kHidden).RaiseIfAny());
}

}  // namespace
}  // namespace tolvane
