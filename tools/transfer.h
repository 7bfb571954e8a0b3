// stockhand-db export and import: every part of PARTS as CSV (part_rows.h gives the columns),
// and back.
//
// Export reads under both files' write locks, so the rows are one consistent picture even while
// counters sell; the parts come in part-number order, the system records among them.
//
// Import reads the whole CSV first: a row that cannot be read (a field that is not a number, a
// date or a text the store can hold, a part number without a class prefix or seen on an earlier
// row, a field count other than the header's) is rejected with its line number and nothing is
// changed for it. Every other row adds its part, or updates the part of that number, under the
// write locks of PARTS and REORDER as a counter changes them (taken for up to a hundred rows at a
// time, each such stretch one whole change): the record, its part-number and description
// entries, and its REORDER entry kept in step with its reorder flag. A store that does
// not exist yet is made as the program makes it (PARTS with its system records, an empty
// REORDER).
#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace stockhand {

// CSV of every part in `dir` on `out`; problems on `err`. True when every part was written.
bool ExportParts(const std::string& dir, std::ostream& out, std::ostream& err);

// Adds or updates parts in `dir` from the CSV on `in`; each rejected row and the summary on
// `out`. True when every row was imported.
bool ImportParts(const std::string& dir, std::istream& in, std::ostream& out);

}  // namespace stockhand
