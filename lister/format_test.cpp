#include "lister/format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/console_cells.h"

namespace tolvane {
namespace {

Row MakeRow(WindowHandle handle, const char* state, unsigned records, std::uint32_t pid,
            const char* process, const char* class_name, const char* title) {
  Row row;
  row.handle = handle;
  const std::string s = state;
  row.gone = s == "gone";
  row.visible = s.find('v') != std::string::npos;
  row.topmost = s.find('t') != std::string::npos;
  row.minimised = s.find('n') != std::string::npos;
  row.maximised = s.find('x') != std::string::npos;
  row.cloaked = s.find('c') != std::string::npos;
  row.offscreen = s.find('o') != std::string::npos;
  row.hung = s.find('h') != std::string::npos;
  row.elevated = s.find('e') != std::string::npos;
  row.foreground = s.find('f') != std::string::npos;
  row.records = records;
  row.pid = pid;
  row.process = process;
  row.class_name = class_name;
  row.title = title;
  return row;
}

TEST(FormatTest, HexOfThe32Bits) {
  EXPECT_EQ(HexText(0), "0x00000000");
  EXPECT_EQ(HexText(265182), "0x00040BDE");
  EXPECT_EQ(HexText(-5), "0xFFFFFFFB");
  EXPECT_EQ(HexText(INT32_MIN), "0x80000000");
  EXPECT_EQ(HexText(INT32_MAX), "0x7FFFFFFF");
}

TEST(FormatTest, StatesAndRecords) {
  struct Case {
    // v visible, t topmost, n minimised, x maximised, c cloaked, o offscreen, h hung,
    // e elevated, f foreground; "gone"
    const char* letters;
    const char* state;
  };
  const Case cases[] = {
      {"v", "visible"},
      {"", "hidden"},
      {"vt", "visible topmost"},
      {"tn", "hidden topmost minimised"},
      {"vx", "visible maximised"},
      {"vtnx", "visible topmost minimised maximised"},
      {"vc", "visible cloaked"},
      {"vo", "visible offscreen"},
      {"h", "hidden hung"},
      {"vtxcoh", "visible topmost maximised cloaked offscreen hung"},
      {"vtf", "visible topmost foreground"},
      {"vohf", "visible offscreen hung foreground"},
      {"ve", "visible elevated"},
      {"tnhef", "hidden topmost minimised hung elevated foreground"},
      {"vtnxcohef",
       "visible topmost minimised maximised cloaked offscreen hung elevated foreground"},
      {"gone", "gone"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StateText(MakeRow(1, c.letters, 0, 0, "", "", "")), c.state) << c.letters;
  EXPECT_EQ(RecordKindsText(0), "");
  EXPECT_EQ(RecordKindsText(kHideRecord), "Hide");
  EXPECT_EQ(RecordKindsText(kTopRecord), "Top");
  EXPECT_EQ(RecordKindsText(kTopRecord | kHideRecord), "Hide Top");
}

TEST(FormatTest, CsvQuotesOnlyWhatNeedsIt) {
  struct Case {
    const char* title;
    const char* field;
  };
  const Case cases[] = {
      {"plain title", "plain title"},
      {"", ""},
      {"a, b", "\"a, b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"lone\rcr", "\"lone\rcr\""},
      {"lone\nlf", "\"lone\nlf\""},
      {"tab\there", "tab\there"},
      {"'single' ;", "'single' ;"},
      {"\x80\xE9\xFF caf\xE9", "\x80\xE9\xFF caf\xE9"},
  };
  for (const Case& c : cases) {
    const std::string text =
        FormatCsv({MakeRow(-5, "v", kHideRecord, 42, "a.exe", "C", c.title)}, false);
    EXPECT_EQ(text, std::string("-5,0xFFFFFFFB,visible,Hide,42,a.exe,C,") + c.field + ",\r\n")
        << c.title;
  }
}

const std::vector<Row> kRows = {
    MakeRow(265182, "vt", kTopRecord, 1234, "notepad.exe", "Notepad", "a, \"b\".txt - Notepad"),
    MakeRow(-5, "n", kHideRecord | kTopRecord, 7, "x.exe", "IME", "Default IME"),
    MakeRow(12, "", 0, 0, "", "Empty", ""),
    MakeRow(70000, "gone", kHideRecord, 0, "", "", ""),
};

TEST(FormatTest, CsvWithAndWithoutHeader) {
  const std::string rows =
      "265182,0x00040BDE,visible topmost,Top,1234,notepad.exe,Notepad,\"a, \"\"b\"\".txt - "
      "Notepad\",\r\n"
      "-5,0xFFFFFFFB,hidden minimised,Hide Top,7,x.exe,IME,Default IME,\r\n"
      "12,0x0000000C,hidden,,,,Empty,,\r\n"
      "70000,0x00011170,gone,Hide,,,,,\r\n";
  EXPECT_EQ(FormatCsv(kRows, true),
            "Handle,Hex,State,Record,Pid,Process,Class,Title,Made\r\n" + rows);
  EXPECT_EQ(FormatCsv(kRows, false), rows);
  EXPECT_EQ(FormatCsv({}, true), "Handle,Hex,State,Record,Pid,Process,Class,Title,Made\r\n");
  EXPECT_EQ(FormatCsv({}, false), "");
}

TEST(FormatTest, TableAlignsColumnsToTheWidestCell) {
  std::vector<Row> rows = kRows;
  rows[0].title = "tab\there, line\r\nend";
  rows.push_back(MakeRow(1, "v", 0, 3, "p.exe", "C", "\xC4hnlich \xE9t\xE9"));
  EXPECT_EQ(
      FormatTable(rows, true),
      "Handle  Hex         State             Record    Pid   Process      Class    Title      "
      "          Made\r\n"
      "265182  0x00040BDE  visible topmost   Top       1234  notepad.exe  Notepad  tab here, "
      "line  end\r\n"
      "-5      0xFFFFFFFB  hidden minimised  Hide Top  7     x.exe        IME      Default "
      "IME\r\n"
      "12      0x0000000C  hidden                                         Empty\r\n"
      "70000   0x00011170  gone              Hide\r\n"
      "1       0x00000001  visible                     3     p.exe        C        "
      "\xC4hnlich \xE9t\xE9\r\n");
  // Without the header its cells count for no width.
  EXPECT_EQ(FormatTable({MakeRow(7, "v", 0, 1, "a", "B", "t")}, false),
            "7  0x00000007  visible    1  a  B  t\r\n");
  EXPECT_EQ(FormatTable({}, true),
            "Handle  Hex  State  Record  Pid  Process  Class  Title  Made\r\n");
  EXPECT_EQ(FormatTable({}, false), "");
}

// A column is as wide as its widest cell in a console's cells, so that a console, which gives
// a CJK character two cells and a combining mark none, lines the columns up.
TEST(FormatTest, TableCountsConsoleCells) {
  const std::vector<Row> rows = {
      MakeRow(1, "v", 0, 3, "\u65E5\u672C.exe", "\u041A\u043B\u0430\u0441\u0441", "\U0001F642"),
      MakeRow(2, "v", 0, 3, "a.exe", "Notepad", "caf\u00E9"),
      MakeRow(3, "v", 0, 3, "e\u0301\u200B.exe", "\uFF2E\uFF4F\uFF54\uFF45", "x")};
  EXPECT_EQ(FormatTable(rows, false),
            "1  0x00000001  visible    3  \u65E5\u672C.exe  \u041A\u043B\u0430\u0441\u0441     "
            "\U0001F642\r\n"
            "2  0x00000002  visible    3  a.exe     Notepad   caf\u00E9\r\n"
            "3  0x00000003  visible    3  e\u0301\u200B.exe     \uFF2E\uFF4F\uFF54\uFF45  x\r\n");
}

// Every class of control that a window's text can hold, and the characters on either side of
// each class, which stay as they are: in an output that holds the control pictures and U+FFFD
// (a console, UTF-8), in one that holds neither (a code page such as 437), and in one that holds
// the pictures alone (as Big5 does).
TEST(FormatTest, ControlsShowAsStandInsForTheOutput) {
  struct Case {
    std::string text;
    std::string shown;  // pictures and U+FFFD
    std::string marks;  // neither
    std::string big5;   // the pictures alone
  };
  const Case cases[] = {
      {std::string("\0", 1), "\u2400", "?", "\u2400"},
      {"\x01\a\b", "\u2401\u2407\u2408", "???", "\u2401\u2407\u2408"},
      {"\t\n\r", "\u2409\u240A\u240D", "???", "\u2409\u240A\u240D"},
      {"\x1B[31m\x1B]52;c;QQ==\a", "\u241B[31m\u241B]52;c;QQ==\u2407", "?[31m?]52;c;QQ==?",
       "\u241B[31m\u241B]52;c;QQ==\u2407"},
      {"\x1F \x7F~", "\u241F \u2421~", "? ?~", "\u241F \u2421~"},
      {"\u0080\u009B2J\u009F", "\uFFFD\uFFFD2J\uFFFD", "??2J?", "??2J?"},
      // Not controls: ASCII, U+00A0 and U+00BF beside C1, the pictures and U+FFFD themselves,
      // other letters, a lone surrogate, a C2 byte that ends the text.
      {" ~\u00A0\u00BF", " ~\u00A0\u00BF", " ~\u00A0\u00BF", " ~\u00A0\u00BF"},
      {"\u2400\u241B\uFFFD", "\u2400\u241B\uFFFD", "\u2400\u241B\uFFFD", "\u2400\u241B\uFFFD"},
      {"caf\u00E9 \u65E5 \U0001F642", "caf\u00E9 \u65E5 \U0001F642", "caf\u00E9 \u65E5 \U0001F642",
       "caf\u00E9 \u65E5 \U0001F642"},
      {"\xED\xA0\x80 \xC2", "\xED\xA0\x80 \xC2", "\xED\xA0\x80 \xC2", "\xED\xA0\x80 \xC2"},
  };
  const StandIns all, neither{false, false}, pictures{true, false};
  for (const Case& c : cases) {
    EXPECT_EQ(ShownText(c.text, all, false), c.shown) << c.text;
    EXPECT_EQ(ShownText(c.text, neither, false), c.marks) << c.text;
    EXPECT_EQ(ShownText(c.text, pictures, false), c.big5) << c.text;
    // One cell shown for each: the text keeps its width on a console.
    EXPECT_EQ(ConsoleCells(ShownText(c.text, all, false)), ConsoleCells(c.text)) << c.text;
  }
  // The table's blanks: CR, LF and TAB alone.
  EXPECT_EQ(ShownText("a\tb\r\nc\x0B\x0C", all, true), "a b  c\u240B\u240C");
  EXPECT_EQ(ShownText("a\tb\r\nc\x0B\x0C", neither, true), "a b  c??");
}

// A title that forges a row: backspaces over the real one, then another handle. The table shows
// it after the window's own handle, in every output; CSV on a console too, where line breaks
// become pictures and the field needs no quotes; CSV elsewhere keeps the exact text.
TEST(FormatTest, ForgedRowStaysInItsCell) {
  const std::string forged =
      "innocent" + std::string(3, '\b') + "99999  0x0001869F  visible\a\x1B[31m";
  const std::vector<Row> rows = {MakeRow(7, "v", 0, 1, "a\x1B.exe", "C\u009B", forged.c_str()),
                                 MakeRow(8, "v", 0, 1, "b.exe", "D", "two\r\nlines")};
  const std::string shown =
      "innocent\u2408\u2408\u2408"
      "99999  0x0001869F  visible\u2407\u241B[31m";
  EXPECT_EQ(FormatTable(rows, false),
            "7  0x00000007  visible    1  a\u241B.exe  C\uFFFD  " + shown +
                "\r\n"
                "8  0x00000008  visible    1  b.exe   D   two  lines\r\n");
  EXPECT_EQ(
      FormatTable(rows, false, StandIns{false, false}),
      "7  0x00000007  visible    1  a?.exe  C?  innocent???99999  0x0001869F  visible??[31m\r\n"
      "8  0x00000008  visible    1  b.exe   D   two  lines\r\n");
  const std::string csv_shown = "7,0x00000007,visible,,1,a\u241B.exe,C\uFFFD," + shown +
                                ",\r\n"
                                "8,0x00000008,visible,,1,b.exe,D,two\u240D\u240Alines,\r\n";
  const std::string csv_exact = "7,0x00000007,visible,,1,a\x1B.exe,C\u009B," + forged +
                                ",\r\n"
                                "8,0x00000008,visible,,1,b.exe,D,\"two\r\nlines\",\r\n";
  EXPECT_EQ(FormatCsv(rows, false, StandIns{}), csv_shown);
  EXPECT_EQ(FormatCsv(rows, false), csv_exact);

  ListOptions options;
  options.header = false;
  options.form = OutputForm::kCsv;
  EXPECT_EQ(FormatRows(rows, options, RowsOutput{true, {}}), csv_shown);
  EXPECT_EQ(FormatRows(rows, options, RowsOutput{false, {}}), csv_exact);
  options.form = OutputForm::kTable;
  EXPECT_EQ(FormatRows(rows, options, RowsOutput{false, {false, false}}),
            FormatTable(rows, false, StandIns{false, false}));
  options.form = OutputForm::kHandles;
  EXPECT_EQ(FormatRows(rows, options, RowsOutput{true, {}}), "7\r\n8\r\n");
}

// With /pos the place of each window follows the standard columns: left, top, width, height and
// the monitor, empty for a window on none and all five for a row whose place is not known.
TEST(FormatTest, PlaceColumnsFollowTheStandardOnes) {
  std::vector<Row> rows = {MakeRow(7, "v", 0, 1, "a.exe", "A", "on 1"),
                           MakeRow(8, "v", 0, 1, "a.exe", "A", "far"),
                           MakeRow(9, "gone", kTopRecord, 0, "", "", "")};
  rows[0].placed = rows[1].placed = true;
  rows[0].place = Rect{-8, 10, 1032, 210};
  rows[0].monitor = 2;
  rows[1].place = Rect{5000, 5000, 5360, 5220};
  ListOptions options;
  options.pos = true;
  options.form = OutputForm::kCsv;
  EXPECT_EQ(FormatRows(rows, options),
            "Handle,Hex,State,Record,Pid,Process,Class,Title,Left,Top,Width,Height,Monitor,Made\r\n"
            "7,0x00000007,visible,,1,a.exe,A,on 1,-8,10,1040,200,2,\r\n"
            "8,0x00000008,visible,,1,a.exe,A,far,5000,5000,360,220,,\r\n"
            "9,0x00000009,gone,Top,,,,,,,,,,\r\n");
  options.form = OutputForm::kTable;
  EXPECT_EQ(FormatRows(rows, options),
            "Handle  Hex         State    Record  Pid  Process  Class  Title  Left  Top   Width  "
            "Height  Monitor  Made\r\n"
            "7       0x00000007  visible          1    a.exe    A      on 1   -8    10    1040   "
            "200     2\r\n"
            "8       0x00000008  visible          1    a.exe    A      far    5000  5000  360    "
            "220\r\n"
            "9       0x00000009  gone     Top\r\n");
  options.pos = false;
  EXPECT_EQ(FormatRows(rows, options), FormatTable(rows, true));
  EXPECT_EQ(ColumnsOf(options), StandardColumns());
  EXPECT_EQ(ColumnsOf(options).back(), Column::kMade);
}

// How a text reads once written decides the quotes and the padding: here a code page that
// would turn fullwidth forms into their ASCII look-alikes and CJK into "?". Every CSV record
// keeps as many fields as the header, and the table's columns stay in line.
TEST(FormatTest, QuotesAndPaddingByTheTextAsWritten) {
  struct LookAlikes final : WrittenText {
    std::string Of(std::string_view text) override {
      std::string out(text);
      for (auto [from, to] : {std::pair<std::string, std::string>{"\uFF0C", ","},
                              {"\uFF02", "\""},
                              {"\u65E5", "?"},
                              {"\u672C", "?"}}) {
        for (std::size_t at; (at = out.find(from)) != std::string::npos;)
          out.replace(at, from.size(), to);
      }
      return out;
    }
  } written;
  const std::vector<Row> rows = {MakeRow(7, "v", 0, 1, "a.exe", "A", "a\uFF0C1\uFF02x\uFF02"),
                                 MakeRow(8, "v", 0, 1, "\u65E5\u672C.exe", "B", "plain")};
  EXPECT_EQ(FormatCsv(rows, false, std::nullopt, StandardColumns(), &written),
            "7,0x00000007,visible,,1,a.exe,A,\"a,1\"\"x\"\"\",\r\n"
            "8,0x00000008,visible,,1,??.exe,B,plain,\r\n");
  EXPECT_EQ(FormatTable(rows, false, StandIns{}, StandardColumns(), &written),
            "7  0x00000007  visible    1  a.exe   A  a,1\"x\"\r\n"
            "8  0x00000008  visible    1  ??.exe  B  plain\r\n");
}

// The handles of this desktop's windows alone: a gone row's handle may name another program's
// window by now, and an elsewhere or stale row's names another place's or time's.
TEST(FormatTest, HandlesAloneAndTheFormsByOption) {
  std::vector<Row> rows = kRows;
  rows.push_back(MakeRow(80000, "v", kTopRecord, 0, "", "", ""));
  rows.back().elsewhere = true;
  rows.push_back(MakeRow(90000, "v", kHideRecord, 0, "", "", ""));
  rows.back().stale = true;
  rows.push_back(MakeRow(13, "ve", 0, 9, "admin.exe", "Admin", "Administrator"));
  EXPECT_EQ(FormatHandles(rows), "265182\r\n-5\r\n12\r\n13\r\n");
  ListOptions options;
  options.form = OutputForm::kHandles;
  EXPECT_EQ(FormatRows(kRows, options), "265182\r\n-5\r\n12\r\n");
  options.form = OutputForm::kCsv;
  options.header = false;
  EXPECT_EQ(FormatRows(kRows, options), FormatCsv(kRows, false));
  options.form = OutputForm::kTable;
  EXPECT_EQ(FormatRows(kRows, options), FormatTable(kRows, false));
}

}  // namespace
}  // namespace tolvane
