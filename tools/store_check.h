// The check of a store's keyed file that knows what its records are.
//
// Every keyed file gets the engine's structural check (isam/integrity.h). PARTS and REORDER (a
// file whose name, without its directory, is PARTS or REORDER) are then held to their records:
//   - the data file has the file's record length and key count;
//   - every live record is readable (its part number 1..20 characters) and has exactly its own
//     entries: in PARTS one part-number entry MakeKey(PartNumber, 20) and one description entry
//     MakeKey(Description, 30), in REORDER one part-number entry, each naming the record;
//   - PARTS holds its nine system records "1-" to "9-";
//   - a part is flagged for reorder exactly when REORDER has an entry for its number, and every
//     REORDER record belongs to a part (the other file is read from the same directory).
// The record checks run only on a file whose structure is sound (the entries of a broken tree
// would only repeat its damage); each problem is one line.
#pragma once

#include <string>
#include <vector>

namespace stockhand {

// The problems of keyed file `name` (engine naming: "data/PARTS" is data/PARTS.DAT ...); empty
// when it is sound. The files are only read.
std::vector<std::string> CheckStoreFile(const std::string& name);

}  // namespace stockhand
