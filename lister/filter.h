// The lister's filters: which rows a run prints.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lister/listing.h"
#include "lister/switches.h"

namespace tolvane {

class TextCompare;

// The filters of `options`, their texts composed and upper-cased once (TextCompare::Composed,
// TextCompare::UpperCase), so that each row is compared in Unicode's composed form by the
// system's letter case rules in UTF-16 and never through a text that a conversion to a code
// page has given a "?".
class RowFilter {
 public:
  RowFilter(TextCompare& text, const ListOptions& options);

  // True when the row passes every filter that the options set: /title when the title
  // contains the text, /class and /process when the name is the text (a /process name without
  // an extension also when the name is the text and ".exe"), letter case and the difference
  // between composed and decomposed letters ignored in each; /apps when the row is a program's
  // own window; /foreground when it is the foreground window; /state when its State holds every
  // word given. A row of records alone passes /recorded and /state of its own word, and no
  // other filter.
  bool Matches(const Row& row) const;

 private:
  std::string Folded(std::string_view text) const;

  TextCompare& text_;
  const ListOptions& options_;
  std::string title_;
  std::string class_name_;
  std::string process_;
  std::string process_exe_;  // /process NAME without an extension: NAME.exe; else empty
};

// Whether `options` sets any filter.
bool HasFilter(const ListOptions& options);

// The rows that match, in their order.
std::vector<Row> SelectRows(TextCompare& text, std::vector<Row> rows, const ListOptions& options);

}  // namespace tolvane
