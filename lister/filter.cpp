#include "lister/filter.h"

#include <utility>

#include "text/text_compare.h"

namespace tolvane {
namespace {

bool Same(TextCompare& compare, const std::string& a, const std::string& b) {
  return compare.CompareIgnoringCase(a, b) == kCstrEqual;
}

}  // namespace

bool TitleContains(TextCompare& compare, const std::string& title, const std::string& text) {
  if (text.size() > title.size()) return false;
  for (std::size_t at = 0; at + text.size() <= title.size(); ++at)
    if (Same(compare, title.substr(at, text.size()), text)) return true;
  return false;
}

bool RowMatches(TextCompare& compare, const Row& row, const ListOptions& options) {
  if (options.recorded && row.records == 0) return false;
  if (row.gone) {
    return !(options.hidden || options.visible || options.by_title || options.by_class ||
             options.by_process || options.by_pid);
  }
  if (options.hidden && row.visible) return false;
  if (options.visible && !row.visible) return false;
  if (options.by_pid && row.pid != options.pid) return false;
  if (options.by_class && !Same(compare, row.class_name, options.class_name)) return false;
  if (options.by_process && !Same(compare, row.process, options.process)) return false;
  if (options.by_title && !TitleContains(compare, row.title, options.title)) return false;
  return true;
}

std::vector<Row> SelectRows(TextCompare& compare, std::vector<Row> rows, const ListOptions& options) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!RowMatches(compare, rows[i], options)) continue;
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  rows.resize(kept);
  return rows;
}

}  // namespace tolvane
