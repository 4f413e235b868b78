#include "lister/filter.h"

#include <utility>

#include "text/case_mapping.h"

namespace tolvane {

RowFilter::RowFilter(CaseMapping& cases, const ListOptions& options)
    : cases_(cases), options_(options) {
  if (options.by_title) title_ = cases.UpperCase(options.title);
  if (options.by_class) class_name_ = cases.UpperCase(options.class_name);
  if (options.by_process) process_ = cases.UpperCase(options.process);
}

bool RowFilter::Matches(const Row& row) const {
  const ListOptions& o = options_;
  if (o.recorded && row.records == 0) return false;
  if (row.gone) return !(o.hidden || o.visible || o.by_title || o.by_class || o.by_process || o.by_pid);
  if (o.hidden && row.visible) return false;
  if (o.visible && !row.visible) return false;
  if (o.by_pid && row.pid != o.pid) return false;
  if (o.by_class && cases_.UpperCase(row.class_name) != class_name_) return false;
  if (o.by_process && cases_.UpperCase(row.process) != process_) return false;
  if (o.by_title && cases_.UpperCase(row.title).find(title_) == std::string::npos) return false;
  return true;
}

std::vector<Row> SelectRows(CaseMapping& cases, std::vector<Row> rows, const ListOptions& options) {
  const RowFilter filter(cases, options);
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
