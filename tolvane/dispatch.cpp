#include "tolvane/dispatch.h"

#include <utility>

#include "runtime/command_line.h"
#include "tolvane/remembered_commands.h"
#include "tolvane/stateless_commands.h"
#include "tolvane/usage.h"

namespace tolvane {

const Command kCommands[12] = {
    {"max", MaxCommand},           {"min", MinCommand},           {"hide", HideCommand},
    {"unhide", UnhideCommand},     {"showonly", ShowOnlyCommand}, {"minall", MinAllCommand},
    {"unminall", UnMinAllCommand}, {"cas", CascadeCommand},       {"th", TileHorizontallyCommand},
    {"tv", TileVerticallyCommand}, {"top", TopCommand},           {"untop", UntopCommand},
};

void SetUpRun(Run& run, const std::string& module_file_name, std::vector<std::string> words) {
  std::vector<std::string> wide_words = words;
  SetUpRun(run, module_file_name, std::move(words), std::move(wide_words));
}

void SetUpRun(Run& run, const std::string& module_file_name, std::vector<std::string> words,
              std::vector<std::string> wide_words) {
  run.args = Arguments(module_file_name, std::move(words));
  run.wide_args = Arguments(module_file_name, std::move(wide_words));
  if (run.args.Count() >= 1) {
    run.ListFilePath = DirectoryOf(run.args[0]) + "HandleList.txt";
    run.CommandWord = AsciiLower(run.args[1]);
  }
  if (run.args.Count() >= 2) run.TargetHandle = NumberArgument(run, 2, 0);
}

void Dispatch(Run& run) { Dispatch(run, kCommands, sizeof kCommands / sizeof kCommands[0]); }

void Dispatch(Run& run, const Command* commands, std::size_t count) {
  // With no argument CommandWord is empty and matches no word.
  for (std::size_t i = 0; i < count; ++i) {
    if (run.CommandWord == commands[i].word) {
      commands[i].handler(run);
      return;
    }
  }
  ShowUsage(run.platform.out);
}

}  // namespace tolvane
