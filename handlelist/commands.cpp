#include "handlelist/commands.h"

namespace tolvane {

void HideCommand(Run&) {}
void UnhideCommand(Run&) {}
void TopCommand(Run&) {}
void UntopCommand(Run&) {}

}  // namespace tolvane
