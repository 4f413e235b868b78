// The lister's filters: which rows a run prints.
#pragma once

#include <string>
#include <vector>

#include "lister/listing.h"
#include "lister/switches.h"

namespace tolvane {

class TextCompare;

// True when `title` contains `text` without regard to letter case: some stretch of the title
// as long as the text equals it by the user's locale (TextCompare::CompareIgnoringCase).
bool TitleContains(TextCompare& compare, const std::string& title, const std::string& text);

// True when the row passes every filter that `options` sets. A gone row passes /recorded and
// no other filter.
bool RowMatches(TextCompare& compare, const Row& row, const ListOptions& options);

// The rows that match, in their order.
std::vector<Row> SelectRows(TextCompare& compare, std::vector<Row> rows, const ListOptions& options);

}  // namespace tolvane
