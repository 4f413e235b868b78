#include "cli/dispatch.h"

#include "handlelist/commands.h"
#include "window/stateless_commands.h"

namespace tolvane {

const Command kCommands[12] = {
    {"max", MaxCommand},       {"min", MinCommand},           {"hide", HideCommand},
    {"unhide", UnhideCommand}, {"showonly", ShowOnlyCommand}, {"minall", MinAllCommand},
    {"unminall", UnMinAllCommand}, {"cas", CascadeCommand},   {"th", TileHorizontallyCommand},
    {"tv", TileVerticallyCommand}, {"top", TopCommand},       {"untop", UntopCommand},
};

void SetUpRun(Run&, const std::string&, std::vector<std::string>) {}
void Dispatch(Run&) {}

}  // namespace tolvane
