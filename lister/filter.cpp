#include "lister/filter.h"

#include <utility>

#include "text/text_compare.h"

namespace tolvane {

RowFilter::RowFilter(TextCompare& text, const ListOptions& options)
    : text_(text), options_(options) {
  if (options.by_title) title_ = Folded(options.title);
  if (options.by_class) class_name_ = Folded(options.class_name);
  if (options.by_process) {
    process_ = Folded(options.process);
    // People type a program's name as they know it, without the ".exe" of its file.
    if (options.process.find('.') == std::string::npos)
      process_exe_ = Folded(options.process + ".exe");
  }
}

std::string RowFilter::Folded(std::string_view text) const {
  return text_.UpperCase(text_.Composed(text));
}

bool RowFilter::Matches(const Row& row) const {
  const ListOptions& o = options_;
  if (o.recorded && row.records == 0) return false;
  if ((StateWords(row) & o.states) != o.states) return false;
  if (NoWindow(row))
    return !(o.hidden || o.visible || o.apps || o.foreground || o.by_title || o.by_class ||
             o.by_process || o.by_pid);
  if (o.hidden && row.visible) return false;
  if (o.visible && !row.visible) return false;
  if (o.apps && !row.app) return false;
  if (o.foreground && !row.foreground) return false;
  if (o.by_pid && row.pid != o.pid) return false;
  if (o.by_class && Folded(row.class_name) != class_name_) return false;
  if (o.by_process) {
    const std::string process = Folded(row.process);
    if (process != process_ && (process_exe_.empty() || process != process_exe_)) return false;
  }
  if (o.by_title && Folded(row.title).find(title_) == std::string::npos) return false;
  return true;
}

bool HasFilter(const ListOptions& o) {
  return o.hidden || o.visible || o.recorded || o.apps || o.foreground || o.by_title ||
         o.by_class || o.by_process || o.by_pid || o.states != 0;
}

std::vector<Row> SelectRows(TextCompare& text, std::vector<Row> rows, const ListOptions& options) {
  const RowFilter filter(text, options);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!filter.Matches(rows[i])) continue;
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  rows.resize(kept);
  return rows;
}

}  // namespace tolvane
