#include "lister/filter.h"

#include <utility>

#include "handlelist/file_system.h"

namespace tolvane {
namespace {

bool Same(FileSystem& files, const std::string& a, const std::string& b) {
  return files.CompareIgnoringCase(a, b) == kCstrEqual;
}

}  // namespace

bool TitleContains(FileSystem& files, const std::string& title, const std::string& text) {
  if (text.size() > title.size()) return false;
  for (std::size_t at = 0; at + text.size() <= title.size(); ++at)
    if (Same(files, title.substr(at, text.size()), text)) return true;
  return false;
}

bool RowMatches(FileSystem& files, const Row& row, const ListOptions& options) {
  if (options.recorded && row.records == 0) return false;
  if (row.gone) {
    return !(options.hidden || options.visible || options.by_title || options.by_class ||
             options.by_process || options.by_pid);
  }
  if (options.hidden && row.visible) return false;
  if (options.visible && !row.visible) return false;
  if (options.by_pid && row.pid != options.pid) return false;
  if (options.by_class && !Same(files, row.class_name, options.class_name)) return false;
  if (options.by_process && !Same(files, row.process, options.process)) return false;
  if (options.by_title && !TitleContains(files, row.title, options.title)) return false;
  return true;
}

std::vector<Row> SelectRows(FileSystem& files, std::vector<Row> rows, const ListOptions& options) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!RowMatches(files, rows[i], options)) continue;
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  rows.resize(kept);
  return rows;
}

}  // namespace tolvane
