#include "lister/filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lister/state_words.h"
#include "lister/switches.h"
#include "tests/fakes/fake_text_compare.h"

namespace tolvane {
namespace {

Row Window(bool visible, unsigned records, std::uint32_t pid, const char* process,
           const char* class_name, const char* title) {
  Row row;
  row.handle = 10;
  row.visible = visible;
  row.records = records;
  row.pid = pid;
  row.process = process;
  row.class_name = class_name;
  row.title = title;
  return row;
}

bool TitleMatches(const char* title, const char* text) {
  FakeTextCompare cases;
  ListOptions options;
  options.by_title = true;
  options.title = text;
  return RowFilter(cases, options).Matches(Window(true, 0, 1, "a.exe", "A", title));
}

// Titles are compared as the system's UTF-16 text, letter case mapped alike on both sides: a
// character that an 8-bit code page lacks is never a "?" that matches any other.
TEST(RowFilterTest, TitleContainsTheTextIgnoringLetterCase) {
  struct Case {
    const char* title;
    const char* text;
    bool contains;
  };
  const Case cases[] = {
      {"Untitled - Notepad", "notepad", true},
      {"Untitled - Notepad", "UNTITLED", true},
      {"Untitled - Notepad", "d - N", true},
      {"Untitled - Notepad", "Untitled - Notepad", true},
      {"Untitled - Notepad", "Notepads", false},
      {"Untitled - Notepad", "d  - N", false},
      {"abc", "abcd", false},
      {"", "a", false},
      {"aaab", "aab", true},
      {"caf\u00E9.txt - Notepad", "CAF\u00C9", true},
      {"caf\u00E9.txt - Notepad", "cafe", false},
      {"\u65E5\u672C\u8A9E.txt - Notepad", "\u65E5\u672C", true},
      {"\u0420\u0443\u0441\u0441\u043A\u0438\u0439 - Notepad", "\u65E5\u672C", false},
      {"\u0420\u0443\u0441\u0441\u043A\u0438\u0439 - Notepad", "\u0420\u0423\u0421", true},
      {"Chat \U0001F642\U0001F642 - App", "\u65E5\u672C", false},
      {"Chat \U0001F642 - App", "\U0001F642 -", true},
      {"\u65E5\u672C\u8A9E.txt - Notepad", "?", false},
      {"\u65E5\u672C\u8A9E.txt - Notepad", "??", false},
      {"Save changes? - Notepad", "?", true},
      {"Microsoft\u200B Edge", "Edge", true},
      {"Microsoft\u200B Edge", "Microsoft Edge", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TitleMatches(c.title, c.text), c.contains) << c.title << " / " << c.text;
}

// A letter and its combining mark match the precomposed letter, either way round and in every
// text filter; a text that cannot be normalised (a lone surrogate) is compared as it stands.
TEST(RowFilterTest, ComposedAndDecomposedLettersAreTheSame) {
  struct Case {
    const char* title;
    const char* text;
    bool contains;
  };
  const Case cases[] = {
      {"Cafe\u0301 - Notepad", "caf\u00E9", true},
      {"Cafe\u0301 - Notepad", "CAF\u00C9 -", true},
      {"Caf\u00E9 - Notepad", "cafe\u0301", true},
      {"Cafe\u0301 - Notepad", "cafe", false},
      {"Cafe\u0301 - Notepad", "\u0301", false},
      {"Ba\u0308r", "B\u00C4R", true},
      // The title stays decomposed; the filter's text is composed.
      {"x\xED\xA0\xBD Cafe\u0301", "cafe", true},
      {"x\xED\xA0\xBD Cafe\u0301", "caf\u00E9", false},
      {"x\xED\xA0\xBD Cafe\u0301", "cafe\u0301", false},
      {"x\xED\xA0\xBD Caf\u00E9", "cafe\u0301", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TitleMatches(c.title, c.text), c.contains) << c.title << " / " << c.text;

  FakeTextCompare text;
  ListOptions options;
  options.by_class = options.by_process = true;
  options.class_name = "Cafe\u0301";
  options.process = "n\u0303.exe";
  EXPECT_TRUE(RowFilter(text, options).Matches(Window(true, 0, 1, "\u00F1.EXE", "CAF\u00C9", "")));
}

Row Gone() {
  Row row;
  row.handle = 11;
  row.gone = true;
  row.records = kHideRecord;
  return row;
}

TEST(RowFilterTest, FiltersCombineWithAnd) {
  FakeTextCompare mapping;
  Row notepad = Window(true, 0, 100, "notepad.exe", "Notepad", "a.txt - Notepad");
  Row hidden = Window(false, kHideRecord, 100, "notepad.exe", "Notepad", "b.txt - Notepad");
  notepad.app = hidden.app = true;
  notepad.foreground = notepad.topmost = true;
  hidden.minimised = true;
  const Row ime = Window(false, 0, 100, "notepad.exe", "IME", "Default IME");
  const Row nameless = Window(false, kTopRecord, 200, "", "", "");
  const Row gone = Gone();
  Row russian =
      Window(true, 0, 300, "\u0411\u043B\u043E\u043A.exe", "\u0411\u043B\u043E\u043A", "\u0431");
  russian.elevated = true;
  const std::vector<const Row*> rows = {&notepad, &hidden, &ime, &nameless, &gone, &russian};

  struct Case {
    const char* what;
    ListOptions options;
    std::vector<bool> matches;  // for notepad, hidden, ime, nameless, gone, russian
  };
  auto options = [](auto set) {
    ListOptions o;
    set(o);
    return o;
  };
  const Case cases[] = {
      {"nothing", ListOptions(), {true, true, true, true, true, true}},
      {"/hidden",
       options([](ListOptions& o) { o.hidden = true; }),
       {false, true, true, true, false, false}},
      {"/visible",
       options([](ListOptions& o) { o.visible = true; }),
       {true, false, false, false, false, true}},
      {"/hidden /visible",
       options([](ListOptions& o) { o.hidden = o.visible = true; }),
       {false, false, false, false, false, false}},
      {"/recorded",
       options([](ListOptions& o) { o.recorded = true; }),
       {false, true, false, true, true, false}},
      {"/recorded /hidden",
       options([](ListOptions& o) { o.recorded = o.hidden = true; }),
       {false, true, false, true, false, false}},
      {"/pid 100",
       options([](ListOptions& o) { o.by_pid = true, o.pid = 100; }),
       {true, true, true, false, false, false}},
      {"/process NOTEPAD.EXE",
       options([](ListOptions& o) { o.by_process = true, o.process = "NOTEPAD.EXE"; }),
       {true, true, true, false, false, false}},
      // A name without an extension is also the name of the program's file.
      {"/process Notepad",
       options([](ListOptions& o) { o.by_process = true, o.process = "Notepad"; }),
       {true, true, true, false, false, false}},
      {"/process notepad.",
       options([](ListOptions& o) { o.by_process = true, o.process = "notepad."; }),
       {false, false, false, false, false, false}},
      {"/process notepad.com",
       options([](ListOptions& o) { o.by_process = true, o.process = "notepad.com"; }),
       {false, false, false, false, false, false}},
      {"/process note",
       options([](ListOptions& o) { o.by_process = true, o.process = "note"; }),
       {false, false, false, false, false, false}},
      {"/process \u0411\u041B\u041E\u041A",
       options([](ListOptions& o) { o.by_process = true, o.process = "\u0411\u041B\u041E\u041A"; }),
       {false, false, false, false, false, true}},
      {"/foreground",
       options([](ListOptions& o) { o.foreground = true; }),
       {true, false, false, false, false, false}},
      {"/foreground /hidden",
       options([](ListOptions& o) { o.foreground = o.hidden = true; }),
       {false, false, false, false, false, false}},
      {"/class notepad",
       options([](ListOptions& o) { o.by_class = true, o.class_name = "notepad"; }),
       {true, true, false, false, false, false}},
      {"/class Note",
       options([](ListOptions& o) { o.by_class = true, o.class_name = "Note"; }),
       {false, false, false, false, false, false}},
      {"/title b.TXT",
       options([](ListOptions& o) { o.by_title = true, o.title = "b.TXT"; }),
       {false, true, false, false, false, false}},
      {"/process \u0431\u043B\u043E\u043A.EXE",
       options(
           [](ListOptions& o) { o.by_process = true, o.process = "\u0431\u043B\u043E\u043A.EXE"; }),
       {false, false, false, false, false, true}},
      {"/class \u0411\u041B\u041E\u041A",
       options(
           [](ListOptions& o) { o.by_class = true, o.class_name = "\u0411\u041B\u041E\u041A"; }),
       {false, false, false, false, false, true}},
      {"/class ????",
       options([](ListOptions& o) { o.by_class = true, o.class_name = "????"; }),
       {false, false, false, false, false, false}},
      {"/hidden /process notepad.exe /class notepad",
       options([](ListOptions& o) {
         o.hidden = true;
         o.by_process = true, o.process = "notepad.exe";
         o.by_class = true, o.class_name = "notepad";
       }),
       {false, true, false, false, false, false}},
      {"/apps",
       options([](ListOptions& o) { o.apps = true; }),
       {true, true, false, false, false, false}},
      {"/hidden /apps /process notepad.exe",
       options([](ListOptions& o) {
         o.hidden = o.apps = true;
         o.by_process = true, o.process = "notepad.exe";
       }),
       {false, true, false, false, false, false}},
      {"/recorded /apps",
       options([](ListOptions& o) { o.recorded = o.apps = true; }),
       {false, true, false, false, false, false}},
      // /state: every word given is in the row's State.
      {"/state visible",
       options([](ListOptions& o) { o.states = kStateVisible; }),
       {true, false, false, false, false, true}},
      {"/state hidden",
       options([](ListOptions& o) { o.states = kStateHidden; }),
       {false, true, true, true, false, false}},
      {"/state topmost",
       options([](ListOptions& o) { o.states = kStateTopmost; }),
       {true, false, false, false, false, false}},
      {"/state elevated",
       options([](ListOptions& o) { o.states = kStateElevated; }),
       {false, false, false, false, false, true}},
      {"/state gone",
       options([](ListOptions& o) { o.states = kStateGone; }),
       {false, false, false, false, true, false}},
      {"/state gone /recorded",
       options([](ListOptions& o) { o.states = kStateGone, o.recorded = true; }),
       {false, false, false, false, true, false}},
      {"/state gone /hidden",
       options([](ListOptions& o) { o.states = kStateGone, o.hidden = true; }),
       {false, false, false, false, false, false}},
      {"/state visible /state foreground",
       options([](ListOptions& o) { o.states = kStateVisible | kStateForeground; }),
       {true, false, false, false, false, false}},
      {"/state elevated /state foreground",
       options([](ListOptions& o) { o.states = kStateElevated | kStateForeground; }),
       {false, false, false, false, false, false}},
      {"/state minimised /recorded",
       options([](ListOptions& o) { o.states = kStateMinimised, o.recorded = true; }),
       {false, true, false, false, false, false}},
      {"/state hidden /pid 200",
       options([](ListOptions& o) { o.states = kStateHidden, o.by_pid = true, o.pid = 200; }),
       {false, false, false, true, false, false}},
  };
  for (const Case& c : cases) {
    const RowFilter filter(mapping, c.options);
    for (std::size_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ(filter.Matches(*rows[i]), c.matches[i]) << c.what << ", row " << i;
    EXPECT_EQ(HasFilter(c.options), std::string(c.what) != "nothing") << c.what;
  }
}

TEST(SelectRowsTest, KeepsTheOrder) {
  FakeTextCompare cases;
  std::vector<Row> rows = {Window(true, 0, 1, "a", "A", "one"),
                           Window(false, 0, 1, "a", "A", "two"),
                           Window(true, 0, 1, "a", "A", "three"), Gone()};
  ListOptions visible;
  visible.visible = true;
  std::vector<Row> selected = SelectRows(cases, rows, visible);
  ASSERT_EQ(selected.size(), 2u);
  EXPECT_EQ(selected[0].title, "one");
  EXPECT_EQ(selected[1].title, "three");
}

}  // namespace
}  // namespace tolvane
