#include "lister/filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lister/switches.h"
#include "tests/fakes/fake_text_compare.h"

namespace tolvane {
namespace {

TEST(TitleContainsTest, AnyStretchIgnoringLetterCase) {
  FakeTextCompare compare;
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
      {"Caf\xE9 menu", "\xE9 M", true},
      {"aaab", "aab", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TitleContains(compare, c.title, c.text), c.contains) << c.title << " / " << c.text;
}

TEST(TitleContainsTest, ComparesEachStretchByTheLocale) {
  // A comparison that counts its calls and finds nothing equal.
  struct Counting : FakeTextCompare {
    int CompareIgnoringCase(const std::string& a, const std::string& b) override {
      stretches.push_back(a);
      EXPECT_EQ(b, "xyz");
      return kCstrLessThan;
    }
    std::vector<std::string> stretches;
  } compare;
  EXPECT_FALSE(TitleContains(compare, "abcde", "xyz"));
  EXPECT_EQ(compare.stretches, (std::vector<std::string>{"abc", "bcd", "cde"}));
}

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

Row Gone() {
  Row row;
  row.handle = 11;
  row.gone = true;
  row.records = kHideRecord;
  return row;
}

TEST(RowMatchesTest, FiltersCombineWithAnd) {
  FakeTextCompare compare;
  const Row notepad = Window(true, 0, 100, "notepad.exe", "Notepad", "a.txt - Notepad");
  const Row hidden = Window(false, kHideRecord, 100, "notepad.exe", "Notepad", "b.txt - Notepad");
  const Row ime = Window(false, 0, 100, "notepad.exe", "IME", "Default IME");
  const Row nameless = Window(false, kTopRecord, 200, "", "", "");
  const Row gone = Gone();
  const std::vector<const Row*> rows = {&notepad, &hidden, &ime, &nameless, &gone};

  struct Case {
    const char* what;
    ListOptions options;
    std::vector<bool> matches;  // for notepad, hidden, ime, nameless, gone
  };
  auto options = [](auto set) {
    ListOptions o;
    set(o);
    return o;
  };
  const Case cases[] = {
      {"nothing", ListOptions(), {true, true, true, true, true}},
      {"/hidden",
       options([](ListOptions& o) { o.hidden = true; }),
       {false, true, true, true, false}},
      {"/visible",
       options([](ListOptions& o) { o.visible = true; }),
       {true, false, false, false, false}},
      {"/hidden /visible",
       options([](ListOptions& o) { o.hidden = o.visible = true; }),
       {false, false, false, false, false}},
      {"/recorded",
       options([](ListOptions& o) { o.recorded = true; }),
       {false, true, false, true, true}},
      {"/recorded /hidden",
       options([](ListOptions& o) { o.recorded = o.hidden = true; }),
       {false, true, false, true, false}},
      {"/pid 100",
       options([](ListOptions& o) { o.by_pid = true, o.pid = 100; }),
       {true, true, true, false, false}},
      {"/process NOTEPAD.EXE",
       options([](ListOptions& o) { o.by_process = true, o.process = "NOTEPAD.EXE"; }),
       {true, true, true, false, false}},
      {"/process notepad",
       options([](ListOptions& o) { o.by_process = true, o.process = "notepad"; }),
       {false, false, false, false, false}},
      {"/class notepad",
       options([](ListOptions& o) { o.by_class = true, o.class_name = "notepad"; }),
       {true, true, false, false, false}},
      {"/class Note",
       options([](ListOptions& o) { o.by_class = true, o.class_name = "Note"; }),
       {false, false, false, false, false}},
      {"/title b.TXT",
       options([](ListOptions& o) { o.by_title = true, o.title = "b.TXT"; }),
       {false, true, false, false, false}},
      {"/hidden /process notepad.exe /class notepad",
       options([](ListOptions& o) {
         o.hidden = true;
         o.by_process = true, o.process = "notepad.exe";
         o.by_class = true, o.class_name = "notepad";
       }),
       {false, true, false, false, false}},
  };
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ(RowMatches(compare, *rows[i], c.options), c.matches[i]) << c.what << ", row " << i;
  }
}

TEST(SelectRowsTest, KeepsTheOrder) {
  FakeTextCompare compare;
  std::vector<Row> rows = {Window(true, 0, 1, "a", "A", "one"),
                           Window(false, 0, 1, "a", "A", "two"),
                           Window(true, 0, 1, "a", "A", "three"), Gone()};
  ListOptions visible;
  visible.visible = true;
  std::vector<Row> selected = SelectRows(compare, rows, visible);
  ASSERT_EQ(selected.size(), 2u);
  EXPECT_EQ(selected[0].title, "one");
  EXPECT_EQ(selected[1].title, "three");
}

}  // namespace
}  // namespace tolvane
