// The lister's filters: which rows a run prints.
#pragma once

#include <string>
#include <vector>

#include "lister/listing.h"
#include "lister/switches.h"

namespace tolvane {

class TextCompare;

// The filters of `options`, their texts upper-cased once (TextCompare::UpperCase), so that
// each row is compared by the system's letter case rules in UTF-16 and never through a text
// that a conversion to a code page has given a "?".
class RowFilter {
 public:
  RowFilter(TextCompare& text, const ListOptions& options);

  // True when the row passes every filter that the options set: /title when the title
  // contains the text, /class and /process when the name is the text, letter case ignored
  // in each. A gone row passes /recorded and no other filter.
  bool Matches(const Row& row) const;

 private:
  TextCompare& text_;
  const ListOptions& options_;
  std::string title_;
  std::string class_name_;
  std::string process_;
};

// The rows that match, in their order.
std::vector<Row> SelectRows(TextCompare& text, std::vector<Row> rows, const ListOptions& options);

}  // namespace tolvane
