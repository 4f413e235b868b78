// The command table and the order of one run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tolvane/run.h"

namespace tolvane {

struct Command {
  const char* word;
  CommandHandler handler;
};

// The command words in the order of comparison.
extern const Command kCommands[12];

// Sets the arguments (argument 0 is `module_file_name`, `words` are arguments 1 to n) and
// the values derived from them: with at least one argument ListFilePath (the directory of
// argument 0, then "HandleList.txt") and CommandWord (argument 1, ASCII lower-cased); with
// at least two TargetHandle (argument 2 as a handle number, default 0, by NumberArgument).
// Values whose arguments are missing keep what they started with. `wide_words` are the same
// arguments cut from the UTF-16 command line (SplitWideCommandLine); without them, `words`.
void SetUpRun(Run& run, const std::string& module_file_name, std::vector<std::string> words,
              std::vector<std::string> wide_words);
void SetUpRun(Run& run, const std::string& module_file_name, std::vector<std::string> words);

// Runs the first handler of kCommands whose word equals CommandWord exactly (same length,
// same bytes), or prints the usage text when none does. Failures pass through.
void Dispatch(Run& run);

// The same over another table, for tests of the matching rule.
void Dispatch(Run& run, const Command* commands, std::size_t count);

}  // namespace tolvane
