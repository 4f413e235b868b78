#include "lister/format.h"

#include <algorithm>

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

// The cells of the window's own texts: Process, Class and Title.
constexpr std::size_t kFirstTextCell = 5;

// Whether the text holds a byte that ShownText changes: a C0 control, DEL, or the lead byte
// C2 of a C1 control (or of a letter from U+00A0 to U+00BF, which it keeps).
bool MayHoldControl(const std::string& text) {
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || byte == 0xC2) return true;
  }
  return false;
}

// A row's cells with the window's texts in their shown form. Most texts hold no control, and
// are kept as they are without a copy.
Cells ShownCells(const Row& row, const StandIns& stand_ins, bool blanks) {
  Cells cells = RowCells(row);
  for (std::size_t i = kFirstTextCell; i < kColumnCount; ++i)
    if (MayHoldControl(cells[i])) cells[i] = ShownText(cells[i], stand_ins, blanks);
  return cells;
}

Cells HeaderCells() {
  Cells cells;
  for (std::size_t i = 0; i < kColumnCount; ++i) cells[i] = kColumnNames[i];
  return cells;
}

}  // namespace

const char* const kColumnNames[kColumnCount] = {"Handle", "Hex",     "State", "Record",
                                                "Pid",    "Process", "Class", "Title"};

std::string HexText(WindowHandle handle) {
  std::uint32_t bits = static_cast<std::uint32_t>(handle);
  std::string text = "0x00000000";
  for (std::size_t i = text.size(); bits != 0; bits >>= 4)
    text[--i] = "0123456789ABCDEF"[bits & 0xF];
  return text;
}

std::string StateText(const Row& row) {
  if (row.gone) return "gone";
  std::string text = row.visible ? "visible" : "hidden";
  if (row.topmost) Append(text, "topmost");
  if (row.minimised) Append(text, "minimised");
  if (row.maximised) Append(text, "maximised");
  if (row.cloaked) Append(text, "cloaked");
  if (row.offscreen) Append(text, "offscreen");
  if (row.hung) Append(text, "hung");
  return text;
}

std::string RecordKindsText(unsigned kinds) {
  std::string text;
  if (kinds & kHideRecord) Append(text, "Hide");
  if (kinds & kTopRecord) Append(text, "Top");
  return text;
}

Cells RowCells(const Row& row) {
  Cells cells;
  cells[0] = std::to_string(row.handle);
  cells[1] = HexText(row.handle);
  cells[2] = StateText(row);
  cells[3] = RecordKindsText(row.records);
  if (row.gone) return cells;
  if (row.pid != 0) cells[4] = std::to_string(row.pid);
  cells[5] = row.process;
  cells[6] = row.class_name;
  cells[7] = row.title;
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

std::string FormatTable(const std::vector<Row>& rows, bool header, const StandIns& stand_ins) {
  // Two passes over the rows, the cells made anew in each, rather than all cells kept between
  // them: a long list then stays small in memory, and the cost per row stays the same.
  std::size_t widths[kColumnCount] = {};
  auto widen = [&widths](const Cells& cells) {
    for (std::size_t i = 0; i < kColumnCount; ++i)
      widths[i] = std::max(widths[i], ConsoleCells(cells[i]));
  };
  if (header) widen(HeaderCells());
  for (const Row& row : rows) widen(ShownCells(row, stand_ins, true));

  std::size_t line_size = sizeof kLineEnd;
  for (std::size_t width : widths) line_size += width + 2;
  std::string text;
  text.reserve(line_size * (rows.size() + 1));
  auto line = [&text, &widths](const Cells& cells) {
    std::size_t last = kColumnCount;  // one past the last cell that is not empty
    while (last > 1 && cells[last - 1].empty()) --last;
    for (std::size_t i = 0; i < last; ++i) {
      text += cells[i];
      if (i + 1 == last) break;
      text.append(widths[i] - ConsoleCells(cells[i]), ' ');
      text += kSeparator;
    }
    text += kLineEnd;
  };
  if (header) line(HeaderCells());
  for (const Row& row : rows) line(ShownCells(row, stand_ins, true));
  return text;
}

std::string FormatCsv(const std::vector<Row>& rows, bool header,
                      const std::optional<StandIns>& stand_ins) {
  std::string text;
  auto line = [&text](const Cells& cells) {
    for (std::size_t i = 0; i < kColumnCount; ++i) {
      if (i != 0) text += ',';
      text += CsvField(cells[i]);
    }
    text += kLineEnd;
  };
  if (header) line(HeaderCells());
  for (const Row& row : rows) line(stand_ins ? ShownCells(row, *stand_ins, false) : RowCells(row));
  return text;
}

std::string FormatHandles(const std::vector<Row>& rows) {
  std::string text;
  for (const Row& row : rows) {
    text += std::to_string(row.handle);
    text += kLineEnd;
  }
  return text;
}

std::string FormatRows(const std::vector<Row>& rows, const ListOptions& options,
                       const RowsOutput& output) {
  switch (options.form) {
    case OutputForm::kTable:
      return FormatTable(rows, options.header, output.stand_ins);
    case OutputForm::kCsv:
      return FormatCsv(rows, options.header,
                       output.console ? std::optional<StandIns>(output.stand_ins) : std::nullopt);
    case OutputForm::kHandles:
      return FormatHandles(rows);
  }
  return std::string();
}

}  // namespace tolvane
