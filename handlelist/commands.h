// The commands that remember windows in the handle list file and bring them back.
#pragma once

#include "cli/run.h"

namespace tolvane {

void HideCommand(Run& run);
void UnhideCommand(Run& run);
void TopCommand(Run& run);
void UntopCommand(Run& run);

}  // namespace tolvane
