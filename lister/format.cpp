#include "lister/format.h"

#include <algorithm>

#include "lister/state_words.h"
#include "runtime/command_line.h"
#include "text/console_cells.h"

namespace tolvane {
namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr const char* kSeparator = "  ";

void Append(std::string& text, const char* word) {
  if (!text.empty()) text += ' ';
  text += word;
}

std::string CsvField(const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// Whether the column holds a window's own text, which any program sets.
bool IsWindowText(Column column) {
  return column == Column::kProcess || column == Column::kClass || column == Column::kTitle ||
         column == Column::kMade;
}

// Whether the text holds a byte that ShownText changes: a C0 control, DEL, or the lead byte
// C2 of a C1 control (or of a letter from U+00A0 to U+00BF, which it keeps).
bool MayHoldControl(const std::string& text) {
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || byte == 0xC2) return true;
  }
  return false;
}

// A row's cells as they are written: with `stand_ins`, the window's texts in their shown form;
// with `written`, each text beyond ASCII as it reads back from where it goes. Most texts hold
// neither a control nor a character beyond ASCII, and are kept as they are without a copy.
Cells WrittenCells(const Row& row, const Columns& columns, const StandIns* stand_ins, bool blanks,
                   WrittenText* written) {
  Cells cells = RowCells(row, columns);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (stand_ins != nullptr && IsWindowText(columns[i]) && MayHoldControl(cells[i]))
      cells[i] = ShownText(cells[i], *stand_ins, blanks);
    if (written != nullptr && !IsAscii(cells[i])) cells[i] = written->Of(cells[i]);
  }
  return cells;
}

Cells HeaderCells(const Columns& columns) {
  Cells cells;
  for (std::size_t i = 0; i < columns.size(); ++i) cells[i] = ColumnName(columns[i]);
  return cells;
}

}  // namespace

Columns StandardColumns() {
  return {Column::kHandle,  Column::kHex,   Column::kState, Column::kRecord, Column::kPid,
          Column::kProcess, Column::kClass, Column::kTitle, Column::kMade};
}

Columns ColumnsOf(const ListOptions& options) {
  Columns columns = StandardColumns();
  if (options.pos) {
    // Before Made, which stays the last column, so that the place columns keep their numbers.
    columns.insert(columns.end() - 1, {Column::kLeft, Column::kTop, Column::kWidth, Column::kHeight,
                                       Column::kMonitor});
  }
  return columns;
}

const char* ColumnName(Column column) {
  switch (column) {
    case Column::kHandle:
      return "Handle";
    case Column::kHex:
      return "Hex";
    case Column::kState:
      return "State";
    case Column::kRecord:
      return "Record";
    case Column::kPid:
      return "Pid";
    case Column::kProcess:
      return "Process";
    case Column::kClass:
      return "Class";
    case Column::kTitle:
      return "Title";
    case Column::kMade:
      return "Made";
    case Column::kLeft:
      return "Left";
    case Column::kTop:
      return "Top";
    case Column::kWidth:
      return "Width";
    case Column::kHeight:
      return "Height";
    case Column::kMonitor:
      return "Monitor";
  }
  return "";
}

std::string HexText(WindowHandle handle) {
  std::uint32_t bits = static_cast<std::uint32_t>(handle);
  std::string text = "0x00000000";
  for (std::size_t i = text.size(); bits != 0; bits >>= 4)
    text[--i] = "0123456789ABCDEF"[bits & 0xF];
  return text;
}

std::string StateText(const Row& row) {
  const std::uint32_t words = StateWords(row);
  std::string text;
  for (int i = 0; i < kStateWordCount; ++i)
    if (words & (1u << i)) Append(text, StateWordName(i));
  return text;
}

std::string RecordKindsText(unsigned kinds) {
  std::string text;
  if (kinds & kHideRecord) Append(text, "Hide");
  if (kinds & kTopRecord) Append(text, "Top");
  return text;
}

Cells RowCells(const Row& row, const Columns& columns) {
  Cells cells;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::string& cell = cells[i];
    switch (columns[i]) {
      case Column::kHandle:
        cell = SignedDecimalText(row.handle);
        break;
      case Column::kHex:
        cell = HexText(row.handle);
        break;
      case Column::kState:
        cell = StateText(row);
        break;
      case Column::kRecord:
        cell = RecordKindsText(row.records);
        break;
      case Column::kPid:
        if ((!row.gone || row.recorded) && row.pid != 0) cell = DecimalText(row.pid);
        break;
      case Column::kProcess:
        if (!row.gone || row.recorded) cell = row.process;
        break;
      case Column::kClass:
        if (!row.gone || row.recorded) cell = row.class_name;
        break;
      case Column::kTitle:
        if (!NoWindow(row)) cell = row.title;
        break;
      case Column::kMade:
        cell = row.made_by;
        break;
      case Column::kLeft:
        if (row.placed) cell = SignedDecimalText(row.place.left);
        break;
      case Column::kTop:
        if (row.placed) cell = SignedDecimalText(row.place.top);
        break;
      case Column::kWidth:
        if (row.placed) cell = SignedDecimalText(std::int64_t{row.place.right} - row.place.left);
        break;
      case Column::kHeight:
        if (row.placed) cell = SignedDecimalText(std::int64_t{row.place.bottom} - row.place.top);
        break;
      case Column::kMonitor:
        if (row.placed && row.monitor != 0) cell = SignedDecimalText(row.monitor);
        break;
    }
  }
  return cells;
}

std::string ShownText(std::string_view text, const StandIns& stand_ins, bool blanks) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A C1 control in UTF-8: C2 and a byte from 80 to 9F.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      shown += stand_ins.replacement ? "\uFFFD" : "?";
      ++i;
    } else if (c >= 0x20 && c != 0x7F) {
      shown += static_cast<char>(c);
    } else if (blanks && (c == '\r' || c == '\n' || c == '\t')) {
      shown += ' ';
    } else if (!stand_ins.pictures) {
      shown += '?';
    } else {
      // U+2400 plus the code, U+2421 for DEL: E2 90 and 80 plus the picture's low bits.
      shown += "\xE2\x90";
      shown += static_cast<char>(0x80 + (c == 0x7F ? 0x21 : c));
    }
  }
  return shown;
}

std::string FormatTable(const std::vector<Row>& rows, bool header, const StandIns& stand_ins,
                        const Columns& columns, WrittenText* written) {
  // Two passes over the rows, the cells made anew in each, rather than all cells kept between
  // them: a long list then stays small in memory, and the cost per row stays the same.
  const std::size_t count = columns.size();
  std::size_t widths[kMostColumns] = {};
  auto widen = [&widths, count](const Cells& cells) {
    for (std::size_t i = 0; i < count; ++i) widths[i] = std::max(widths[i], ConsoleCells(cells[i]));
  };
  auto cells_of = [&](const Row& row) {
    return WrittenCells(row, columns, &stand_ins, true, written);
  };
  if (header) widen(HeaderCells(columns));
  for (const Row& row : rows) widen(cells_of(row));

  std::size_t line_size = sizeof kLineEnd;
  for (std::size_t width : widths) line_size += width + 2;
  std::string text;
  text.reserve(line_size * (rows.size() + 1));
  auto line = [&text, &widths, count](const Cells& cells) {
    std::size_t last = count;  // one past the last cell that is not empty
    while (last > 1 && cells[last - 1].empty()) --last;
    for (std::size_t i = 0; i < last; ++i) {
      text += cells[i];
      if (i + 1 == last) break;
      text.append(widths[i] - ConsoleCells(cells[i]), ' ');
      text += kSeparator;
    }
    text += kLineEnd;
  };
  if (header) line(HeaderCells(columns));
  for (const Row& row : rows) line(cells_of(row));
  return text;
}

std::string FormatCsv(const std::vector<Row>& rows, bool header,
                      const std::optional<StandIns>& stand_ins, const Columns& columns,
                      WrittenText* written) {
  std::string text;
  const std::size_t count = columns.size();
  auto line = [&text, count](const Cells& cells) {
    for (std::size_t i = 0; i < count; ++i) {
      if (i != 0) text += ',';
      text += CsvField(cells[i]);
    }
    text += kLineEnd;
  };
  if (header) line(HeaderCells(columns));
  for (const Row& row : rows)
    line(WrittenCells(row, columns, stand_ins ? &*stand_ins : nullptr, false, written));
  return text;
}

// The handles of this desktop's windows alone: a record made elsewhere, or stale, names a window
// of another place or time, and a gone record a window that was closed; the handle of any of
// them names another program's window here or none, so a batch file that acts on each handle
// must not be handed it.
std::string FormatHandles(const std::vector<Row>& rows) {
  std::string text;
  for (const Row& row : rows) {
    if (NoWindow(row)) continue;
    text += SignedDecimalText(row.handle);
    text += kLineEnd;
  }
  return text;
}

std::string FormatRows(const std::vector<Row>& rows, const ListOptions& options,
                       const RowsOutput& output) {
  switch (options.form) {
    case OutputForm::kTable:
      return FormatTable(rows, options.header, output.stand_ins, ColumnsOf(options),
                         output.written);
    case OutputForm::kCsv:
      return FormatCsv(rows, options.header,
                       output.console ? std::optional<StandIns>(output.stand_ins) : std::nullopt,
                       ColumnsOf(options), output.written);
    case OutputForm::kHandles:
      return FormatHandles(rows);
  }
  return std::string();
}

}  // namespace tolvane
