#include "window/window_changes.h"

#include "runtime/command_line.h"

namespace tolvane {
namespace {

bool Reached(WindowOps& windows, WindowHandle window, Aim aim) {
  switch (aim) {
    case Aim::kHidden:
      return windows.IsWindowVisible(window) == 0;
    case Aim::kShown:
      return windows.IsWindowVisible(window) != 0;
    case Aim::kTopmost:
      return windows.IsTopmost(window) != 0;
    case Aim::kReleased:
      return windows.IsTopmost(window) == 0;
    case Aim::kReleasedShown:
      return windows.IsTopmost(window) == 0 && windows.IsWindowVisible(window) != 0;
    case Aim::kMaximised:
      return windows.IsZoomed(window) != 0;
    case Aim::kMinimised:
      return windows.IsIconic(window) != 0;
    case Aim::kRestored:
      return windows.IsIconic(window) == 0;
  }
  return false;
}

// Why the change did not take. IsWindow first: a closed window's handle has no process.
Refusal Why(WindowOps& windows, WindowHandle window) {
  if (windows.IsWindow(window) == 0) return Refusal::kClosed;
  if (windows.LastError() == kWindowAccessDenied) return Refusal::kMoreRights;
  const std::uint32_t pid = windows.WindowProcess(window);
  if (pid == 0) return Refusal::kClosed;
  const std::uint32_t theirs = windows.ProcessIntegrity(pid);
  if (theirs == 0) return Refusal::kMoreRights;  // a service's, the system's
  const std::uint32_t ours = windows.OwnIntegrity();
  return ours != 0 && theirs > ours ? Refusal::kMoreRights : Refusal::kTakenBack;
}

// The command's change, with "%s" where the window or windows stand.
const char* ActionOf(Aim aim) {
  switch (aim) {
    case Aim::kHidden:
      return "hide %s";
    case Aim::kShown:
      return "show %s";
    case Aim::kTopmost:
      return "make %s topmost";
    case Aim::kReleased:
      return "release %s";
    case Aim::kReleasedShown:
      return "release and show %s";
    case Aim::kMaximised:
      return "maximise %s";
    case Aim::kMinimised:
      return "minimise %s";
    case Aim::kRestored:
      return "restore %s";
  }
  return "change %s";
}

const char* ReasonOf(Refusal refusal) {
  switch (refusal) {
    case Refusal::kClosed:
      return "it was closed meanwhile";
    case Refusal::kMoreRights:
      return "its program runs with more rights than this run";
    case Refusal::kTakenBack:
    case Refusal::kNone:
      break;
  }
  return "its program took the change back";
}

}  // namespace

Refusal Confirm(WindowOps& windows, WindowHandle window, Aim aim, bool handed_over) {
  if (windows.ChangesQueued(window)) return handed_over ? Refusal::kNone : Why(windows, window);
  return Reached(windows, window, aim) ? Refusal::kNone : Why(windows, window);
}

bool Refusals::Add(WindowHandle window, Refusal refusal) {
  if (refusal == Refusal::kNone) return true;
  windows_.push_back(window);
  refusals_.push_back(refusal);
  return false;
}

std::string Refusals::Message() const {
  const std::size_t count = windows_.size();
  std::string subject = count == 1 ? "window " : "windows ";
  bool more_rights = false;
  std::string reasons;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string handle = SignedDecimalText(windows_[i]);
    if (i > 0) subject += i + 1 == count ? " and " : ", ";
    subject += handle;
    if (i > 0) reasons += "; ";
    reasons += handle + ": " + ReasonOf(refusals_[i]);
    more_rights = more_rights || refusals_[i] == Refusal::kMoreRights;
  }
  const std::string action = ActionOf(aim_);
  const std::size_t at = action.find("%s");
  std::string text = "Cannot " + action.substr(0, at) + subject + action.substr(at + 2);
  if (count == 1) {
    text += ": ";
    text += ReasonOf(refusals_[0]);
  } else {
    text += " (" + reasons + ")";
  }
  if (more_rights) text += count == 1 ? ". Run Tolvane.exe as administrator to change it"
                                      : ". Run Tolvane.exe as administrator to change them";
  return text;
}

void Refusals::RaiseIfAny() const {
  if (!Empty()) Raise(EWindowError(Message()));
}

bool NamesNoWindow(WindowOps& windows, WindowHandle window) {
  return IsBroadcastHandle(window) || windows.IsWindow(window) == 0;
}

void Confirmed(WindowOps& windows, WindowHandle window, Aim aim, bool handed_over) {
  Refusals refusals(aim);
  refusals.Add(window, Confirm(windows, window, aim, handed_over));
  refusals.RaiseIfAny();
}

}  // namespace tolvane
