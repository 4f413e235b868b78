// The lister's output forms: a table for people, CSV, or the handles alone. Every line ends
// with CR LF, the last one too.
#pragma once

#include <array>
#include <cstdint>
#include <string>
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

// The header line (unless `header` is false), then a line per row, the columns aligned to their
// widest cell (counted in a console's cells, text/console_cells.h) and two blanks apart, no blank
// at the end of a line; CR, LF and TAB in a cell shown as a blank.
std::string FormatTable(const std::vector<Row>& rows, bool header);

// RFC 4180: the header line (unless `header` is false), then a line per row; a field quoted,
// its double quotes doubled, only when it holds a comma, a double quote, CR or LF.
std::string FormatCsv(const std::vector<Row>& rows, bool header);

// The Handle cell of each row, one per line.
std::string FormatHandles(const std::vector<Row>& rows);

// The rows in the form that `options` asks for.
std::string FormatRows(const std::vector<Row>& rows, const ListOptions& options);

}  // namespace tolvane
