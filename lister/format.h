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

constexpr std::size_t kColumnCount = 8;
using Cells = std::array<std::string, kColumnCount>;

// Handle Hex State Record Pid Process Class Title.
extern const char* const kColumnNames[kColumnCount];

// The 32 bits of a handle as 0x and eight upper-case hexadecimal digits: -5 is 0xFFFFFFFB.
std::string HexText(WindowHandle handle);

// "gone"; or "visible" or "hidden", then "topmost", "minimised", "maximised", "cloaked",
// "offscreen", "hung" where they apply, separated by blanks.
std::string StateText(const Row& row);

// "Hide", "Top", "Hide Top" or empty.
std::string RecordKindsText(unsigned kinds);

// A row's cells in column order; Pid, Process, Class and Title empty where unknown or gone.
Cells RowCells(const Row& row);

// The stand-ins for control characters that an output can hold; where it holds one of them
// not, "?" stands in instead.
struct StandIns {
  bool pictures = true;     // the control pictures: U+2400 plus a C0 control's code, U+2421 DEL
  bool replacement = true;  // U+FFFD, for a C1 control
};

// Where the rows go, as far as it changes what they show.
struct RowsOutput {
  bool console = false;  // a console: CSV shows the stand-ins too, as the table always does
  StandIns stand_ins;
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
std::string FormatTable(const std::vector<Row>& rows, bool header, const StandIns& stand_ins = {});

// RFC 4180: the header line (unless `header` is false), then a line per row; a field quoted,
// its double quotes doubled, only when it holds a comma, a double quote, CR or LF. The window's
// texts exactly as the window holds them, or with `stand_ins` in their shown form.
std::string FormatCsv(const std::vector<Row>& rows, bool header,
                      const std::optional<StandIns>& stand_ins = std::nullopt);

// The Handle cell of each row, one per line.
std::string FormatHandles(const std::vector<Row>& rows);

// The rows in the form that `options` asks for, shown as `output` takes them: the table with
// stand-ins wherever it goes, CSV with stand-ins on a console and exact elsewhere, since a file
// or a pipe is read as data.
std::string FormatRows(const std::vector<Row>& rows, const ListOptions& options,
                       const RowsOutput& output = {});

}  // namespace tolvane
