// The commands that change windows without remembering anything.
#pragma once

#include "tolvane/run.h"

namespace tolvane {

void MaxCommand(Run& run);
void MinCommand(Run& run);
void ShowOnlyCommand(Run& run);
void MinAllCommand(Run& run);
void UnMinAllCommand(Run& run);
void CascadeCommand(Run& run);
void TileHorizontallyCommand(Run& run);
void TileVerticallyCommand(Run& run);

}  // namespace tolvane
