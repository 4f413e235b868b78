#include "window/stateless_commands.h"

namespace tolvane {

void MaxCommand(Run&) {}
void MinCommand(Run&) {}
void ShowOnlyCommand(Run&) {}
void MinAllCommand(Run&) {}
void UnMinAllCommand(Run&) {}
void CascadeCommand(Run&) {}
void TileHorizontallyCommand(Run&) {}
void TileVerticallyCommand(Run&) {}

}  // namespace tolvane
