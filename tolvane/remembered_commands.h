// The commands that remember windows in the handle list file and bring them back. Each holds
// the list file's guard (LockHandleList) from its first window call or file access to its
// save, and has what it needs besides (user32, the session's facts, where the run runs) before
// it takes the guard; failures of the file and the guard pass through.
//
// Each record is kept with where it was made and what window it named (handlelist/record_list.h).
// The forms without a handle act only on records made by this machine, user and logon session,
// and leave every other record in its place; a record made here whose handle names a window of
// another process or class now is a closed window's, and goes without a window call. The forms
// with a handle change the window named and remove a record of it made here, never another.
#pragma once

#include "tolvane/run.h"

namespace tolvane {

// hide HANDLE: records a visible window as the newest "Hide=" line, then hides it; the window
// is not touched when the record cannot be saved, and the record goes again when the window
// was no longer visible. The usage text when there is no handle or the window is not visible.
void HideCommand(Run& run);

// unhide: shows the window of the newest hide record that still exists, dropping the records
// taken on the way. unhide HANDLE: shows a hidden window and drops its first record; nothing
// for a visible one. unhide all: shows every recorded window that is hidden, drops every hide
// record. The usage text for any other argument 2. Lines are trimmed and bare handle lines
// become hide records in every file written back.
void UnhideCommand(Run& run);

// top HANDLE: records a visible window as the newest "Top=" line, then makes it topmost; the
// window is not touched when the record cannot be saved, and the record goes again when
// SetWindowPos fails. The usage text when there is no handle or the window is not visible.
void TopCommand(Run& run);

// untop: releases the window of the newest top record that still exists. untop HANDLE:
// releases the window, visible or hidden, and drops its first record; nothing where the
// release fails. untop all: releases and shows every recorded window that exists, drops every
// top record. The usage text for any other argument 2. Other lines are written back as loaded.
void UntopCommand(Run& run);

}  // namespace tolvane
