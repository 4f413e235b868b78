// The command table and the order of one run.
#pragma once

#include <string>
#include <vector>

#include "cli/run.h"

namespace tolvane {

struct Command {
  const char* word;
  CommandHandler handler;
};

// The command words in the order of comparison.
extern const Command kCommands[12];

// Sets the arguments and the values derived from them: ListFilePath, then CommandWord, then
// TargetHandle, each only when there are arguments enough.
void SetUpRun(Run& run, const std::string& module_file_name, std::vector<std::string> words);

// Runs the first handler whose word equals CommandWord exactly, or prints the usage text.
// Failures pass through.
void Dispatch(Run& run);

}  // namespace tolvane
