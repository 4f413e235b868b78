// The lister's output forms: a table for people, CSV, or the handles alone. Every line ends
// with CR LF, the last one too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lister/listing.h"
#include "lister/switches.h"

namespace tolvane {

// The columns a listing can show.
enum class Column {
  kHandle,
  kHex,
  kState,
  kRecord,
  kPid,
  kProcess,
  kClass,
  kTitle,
  kMade,
  kLeft,
  kTop,
  kWidth,
  kHeight,
  kMonitor,
};
using Columns = std::vector<Column>;

// Handle Hex State Record Pid Process Class Title Made: the columns of every listing.
Columns StandardColumns();

// The columns that `options` asks for, in the order they print: the standard ones, with /pos
// Left Top Width Height Monitor between Title and Made.
Columns ColumnsOf(const ListOptions& options);

// The column's name in the header line.
const char* ColumnName(Column column);

// A row's texts in the order of its columns, as many as there are columns; the rest empty. A
// listing shows each column at most once.
constexpr std::size_t kMostColumns = 16;
static_assert(static_cast<std::size_t>(Column::kMonitor) < kMostColumns, "room for every column");
using Cells = std::array<std::string, kMostColumns>;

// The 32 bits of a handle as 0x and eight upper-case hexadecimal digits: -5 is 0xFFFFFFFB.
std::string HexText(WindowHandle handle);

// "gone", "elsewhere" or "stale"; or "visible" or "hidden", then "topmost", "minimised",
// "maximised", "cloaked", "offscreen", "hung", "elevated", "foreground" where they apply,
// separated by blanks (StateWords).
std::string StateText(const Row& row);

// "Hide", "Top", "Hide Top" or empty.
std::string RecordKindsText(unsigned kinds);

// A row's cells for `columns`; Pid, Process, Class and Title empty where unknown or gone, the
// place's columns empty where it is not known and Monitor where no monitor holds the window.
Cells RowCells(const Row& row, const Columns& columns = StandardColumns());

// The stand-ins for control characters that an output can hold; where it holds one of them
// not, "?" stands in instead.
struct StandIns {
  bool pictures = true;     // the control pictures: U+2400 plus a C0 control's code, U+2421 DEL
  bool replacement = true;  // U+FFFD, for a C1 control
};

// How a text reads back once written where the rows go: in a code page that lacks some of its
// characters, with "?" in their place. Quoting and padding are decided on that text, so that a
// character that is not written as itself can neither end a field nor shift a column.
class WrittenText {
 public:
  virtual ~WrittenText() = default;
  // `text` (UTF-8, not ASCII) as it reads once written.
  virtual std::string Of(std::string_view text) = 0;
};

// Where the rows go, as far as it changes what they show.
struct RowsOutput {
  bool console = false;  // a console: CSV shows the stand-ins too, as the table always does
  StandIns stand_ins;
  WrittenText* written = nullptr;  // null: every character is written as itself
};

// The shown form of a window's text (a title, a class or an image name), which any program
// sets: each C0 control (U+0000 to U+001F), DEL and C1 control (U+0080 to U+009F) as its
// stand-in, so that no character of the text moves a console's cursor or starts an escape
// sequence; with `blanks`, CR, LF and TAB as a blank instead. Every other byte stays as it is,
// and each character shown stands for one, so that the text keeps its width.
std::string ShownText(std::string_view text, const StandIns& stand_ins, bool blanks);

// The header line (unless `header` is false), then a line per row, the columns aligned to their
// widest cell (counted in a console's cells, text/console_cells.h) and two blanks apart, no blank
// at the end of a line; the window's texts in their shown form, CR, LF and TAB as a blank.
// Every text that is not ASCII as `written` gives it, where that is set.
std::string FormatTable(const std::vector<Row>& rows, bool header, const StandIns& stand_ins = {},
                        const Columns& columns = StandardColumns(), WrittenText* written = nullptr);

// RFC 4180: the header line (unless `header` is false), then a line per row; a field quoted,
// its double quotes doubled, only when it holds a comma, a double quote, CR or LF. The window's
// texts exactly as the window holds them, or with `stand_ins` in their shown form; then every
// text that is not ASCII as `written` gives it, where that is set, before it is quoted.
std::string FormatCsv(const std::vector<Row>& rows, bool header,
                      const std::optional<StandIns>& stand_ins = std::nullopt,
                      const Columns& columns = StandardColumns(), WrittenText* written = nullptr);

// The Handle cell of each row of a window of this desktop, one per line: rows of records alone
// (gone, elsewhere, stale) are left out.
std::string FormatHandles(const std::vector<Row>& rows);

// The rows in the form and with the columns that `options` asks for, shown as `output` takes
// them: the table with stand-ins wherever it goes, CSV with stand-ins on a console and exact
// elsewhere, since a file or a pipe is read as data.
std::string FormatRows(const std::vector<Row>& rows, const ListOptions& options,
                       const RowsOutput& output = {});

}  // namespace tolvane
