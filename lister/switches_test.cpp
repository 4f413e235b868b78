#include "lister/switches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lister/state_words.h"

namespace tolvane {
namespace {

using Words = std::vector<std::string>;

// The options as one line of text, so that a table of cases can name all of them at once.
std::string Describe(const ListOptions& o) {
  std::string text;
  auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
  if (o.hidden) add("hidden");
  if (o.visible) add("visible");
  if (o.recorded) add("recorded");
  if (o.apps) add("apps");
  if (o.foreground) add("foreground");
  if (o.by_title) add("title=" + o.title);
  if (o.by_class) add("class=" + o.class_name);
  if (o.by_process) add("process=" + o.process);
  if (o.by_pid) add("pid=" + std::to_string(o.pid));
  std::string states;
  for (int i = 0; i < kStateWordCount; ++i)
    if (o.states & (1u << i)) states += std::string(states.empty() ? "" : ",") + StateWordName(i);
  if (!states.empty()) add("state=" + states);
  if (o.from_file) add("file=" + o.file);
  if (o.form == OutputForm::kCsv) add("csv");
  if (o.form == OutputForm::kHandles) add("handles");
  if (!o.header) add("nh");
  if (o.pos) add("pos");
  if (o.utf8) add("utf8");
  return text;
}

TEST(ParseSwitchesTest, SwitchesAndTheirValues) {
  struct Case {
    Words words;
    const char* options;
  };
  const Case cases[] = {
      {{}, ""},
      {{"/hidden"}, "hidden"},
      {{"/HIDDEN", "/Visible"}, "hidden visible"},
      {{"/recorded", "/csv", "/nh"}, "recorded csv nh"},
      {{"/Handles", "/recorded"}, "recorded handles"},
      {{"/NH"}, "nh"},
      {{"/Apps", "/hidden", "/process", "notepad.exe"}, "hidden apps process=notepad.exe"},
      {{"/UTF8", "/handles"}, "handles utf8"},
      {{"/Foreground", "/handles"}, "foreground handles"},
      {{"/POS", "/foreground", "/csv"}, "foreground csv pos"},
      {{"/csv", "/nh", "/utf8", "/title", "\u65E5\u672C"}, "title=\u65E5\u672C csv nh utf8"},
      {{"/title", "Untitled - Notepad"}, "title=Untitled - Notepad"},
      {{"/TITLE", "/csv"}, "title=/csv"},  // a value, whatever it holds
      {{"/title", "/?"}, "title=/?"},
      {{"/class", "Notepad", "/process", "NOTEPAD.EXE"}, "class=Notepad process=NOTEPAD.EXE"},
      {{"/pid", "1"}, "pid=1"},
      {{"/pid", "4294967295"}, "pid=4294967295"},
      {{"/pid", "0000000042"}, "pid=42"},
      {{"/file", "..\\lists\\HandleList.txt"}, "file=..\\lists\\HandleList.txt"},
      {{"/title", "\xC4\xE9", "/hidden"}, "hidden title=\xC4\xE9"},
      // /state as often as wanted, its words added up, in any letter case.
      {{"/state", "offscreen"}, "state=offscreen"},
      {{"/STATE", "Elevated", "/state", "VISIBLE", "/handles"}, "state=visible,elevated handles"},
      {{"/state", "gone", "/recorded", "/State", "gone"}, "recorded state=gone"},
      {{"/state", "hung", "/state", "foreground", "/state", "minimised", "/csv"},
       "state=minimised,hung,foreground csv"},
      {{"/handles", "/state", "hidden"}, "state=hidden handles"},
  };
  for (const Case& c : cases) {
    ParsedSwitches parsed = ParseSwitches(c.words);
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    EXPECT_EQ(parsed.outcome, ParsedSwitches::kList) << line << parsed.problem;
    EXPECT_EQ(Describe(parsed.options), c.options) << line;
  }
}

TEST(ParseSwitchesTest, ProblemsFirstFromLeftToRight) {
  struct Case {
    Words words;
    const char* problem;
  };
  const Case cases[] = {
      {{"notepad"}, "Unknown switch: notepad"},
      {{"-csv"}, "Unknown switch: -csv"},
      {{"/title:x"}, "Unknown switch: /title:x"},
      {{"/hid"}, "Unknown switch: /hid"},
      {{"/csv", "/CSV"}, "Switch given twice: /CSV"},
      {{"/title", "a", "/Title", "b"}, "Switch given twice: /Title"},
      {{"/title"}, "Switch without its value: /title"},
      {{"/hidden", "/pid"}, "Switch without its value: /pid"},
      {{"/pid", "0"}, "Not a process id from 1 to 4294967295: 0"},
      {{"/pid", "4294967296"}, "Not a process id from 1 to 4294967295: 4294967296"},
      {{"/pid", "00000000001"}, "Not a process id from 1 to 4294967295: 00000000001"},
      {{"/pid", "+5"}, "Not a process id from 1 to 4294967295: +5"},
      {{"/pid", "0x10"}, "Not a process id from 1 to 4294967295: 0x10"},
      {{"/pid", "12 "}, "Not a process id from 1 to 4294967295: 12 "},
      // A word that no row can have would select nothing, silently.
      {{"/state", "offscren"}, "Unknown State word: offscren"},
      {{"/state", "visible offscreen"}, "Unknown State word: visible offscreen"},
      {{"/state", "minimized"}, "Unknown State word: minimized"},
      {{"/state", ""}, "Unknown State word: "},
      {{"/state", "/csv"}, "Unknown State word: /csv"},
      {{"/csv", "/state"}, "Switch without its value: /state"},
      {{"/handles", "/csv"}, "Switches that cannot go together: /handles /csv"},
      {{"/NH", "/Handles"}, "Switches that cannot go together: /Handles /NH"},
      {{"/handles", "/nh", "/csv"}, "Switches that cannot go together: /handles /csv"},
      {{"/Pos", "/handles"}, "Switches that cannot go together: /handles /Pos"},
      // /handles gives no row of records alone, so it has none of their words to give.
      {{"/handles", "/state", "gone"}, "Switches that cannot go together: /handles /state gone"},
      {{"/State", "Stale", "/state", "elsewhere", "/Handles"},
       "Switches that cannot go together: /Handles /State Stale"},
      {{"/handles", "/csv", "/state", "elsewhere"},
       "Switches that cannot go together: /handles /csv"},
      {{"/state", "gone", "/handles", "/state", "x"}, "Unknown State word: x"},
      // A problem met on the way comes before the pairs.
      {{"/handles", "/csv", "/x"}, "Unknown switch: /x"},
      {{"/x", "/title"}, "Unknown switch: /x"},
      // Line breaks inside a word do not break the problem's line.
      {{"/csv\r\n/x"}, "Unknown switch: /csv  /x"},
      {{"/pid", "7\n"}, "Not a process id from 1 to 4294967295: 7 "},
  };
  for (const Case& c : cases) {
    ParsedSwitches parsed = ParseSwitches(c.words);
    EXPECT_EQ(parsed.outcome, ParsedSwitches::kUsageError) << c.problem;
    EXPECT_EQ(parsed.problem, c.problem);
  }
}

TEST(ParseSwitchesTest, HelpAnywhereWinsOverProblems) {
  for (const Words& words : std::vector<Words>{{"/?"},
                                               {"/hidden", "/?"},
                                               {"/bogus", "/?"},
                                               {"/?", "/csv", "/csv"},
                                               {"/handles", "/csv", "/?"},
                                               {"/title", "a", "/?"}}) {
    EXPECT_EQ(ParseSwitches(words).outcome, ParsedSwitches::kHelp) << words.back();
  }
  // As the value of a valued switch it is that value.
  EXPECT_EQ(ParseSwitches({"/class", "/?"}).outcome, ParsedSwitches::kList);
  EXPECT_EQ(ParseSwitches({"/pid", "/?"}).problem, "Not a process id from 1 to 4294967295: /?");
}

}  // namespace
}  // namespace tolvane
