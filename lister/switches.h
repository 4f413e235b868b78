// The lister's command line: switches in the Windows style, matched without regard to ASCII
// letter case, each at most once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane {

enum class OutputForm { kTable, kCsv, kHandles };

// What a run is asked to list and how. Filters that are set must all match.
struct ListOptions {
  bool hidden = false;      // /hidden
  bool visible = false;     // /visible
  bool recorded = false;    // /recorded
  bool apps = false;        // /apps: a program's own windows only
  bool foreground = false;  // /foreground: the foreground window only
  bool by_title = false;    // /title TEXT: the title contains `title`
  std::string title;
  bool by_class = false;  // /class NAME: the class name is `class_name`
  std::string class_name;
  bool by_process = false;  // /process NAME: the image file name is `process`
  std::string process;
  bool by_pid = false;  // /pid N
  std::uint32_t pid = 0;
  std::uint32_t states = 0;  // /state WORD, once per word: the State holds each (state_words.h)
  bool from_file = false;    // /file PATH: the records come from `file`, which must exist
  std::string file;
  OutputForm form = OutputForm::kTable;  // /csv, /handles
  bool header = true;                    // /nh: false
  bool pos = false;                      // /pos: the columns of the window's place and monitor
  bool utf8 = false;  // /utf8: to a file or a pipe in UTF-8 rather than the console's code page
};

struct ParsedSwitches {
  enum Outcome { kList, kHelp, kUsageError };
  Outcome outcome = kList;
  ListOptions options;
  std::string problem;  // kUsageError: one line naming the problem, without line end
};

// Reads arguments 1 to n, in UTF-8. The argument after a valued switch is its value, whatever it
// holds. /state may be given any number of times, and the words it names add up; its word is
// matched without regard to ASCII letter case.
// "/?" in the place of a switch anywhere asks for the usage text, whatever else is wrong; else
// the first problem met from left to right is the one reported: an unknown switch, a switch
// other than /state given twice, a valued switch without its value, a /pid that is not 1 to 10
// decimal digits of a value from 1 to 4294967295, a /state word that no State holds; after
// those, /handles together with /csv, /nh or /pos, or with a /state word that only rows of
// records alone hold (gone, elsewhere, stale), whose handles /handles never gives.
ParsedSwitches ParseSwitches(const std::vector<std::string>& words);

}  // namespace tolvane
