// The integrity checker of a keyed file, used by the tests and by stockhand-db.
//
// It reads the files from disk itself (never through the cache) and proves the numbered
// invariants listed at the top of index_tree.cpp and data_file.cpp, that the data and index files
// are whole slots and rows, and that the companion file either carries its consistent marker or
// holds nothing an open would have to replay; every problem it meets is one line of text. It never
// trusts a value before checking it, so damaged files give problem lines, never a crash or an
// endless loop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stockhand {

class FileSystem;

struct IntegrityReport {
  std::vector<std::string> problems;  // empty when the file set is sound
  bool sound() const { return problems.empty(); }
};

// One index entry as the check found it in the tree.
struct ListedEntry {
  int index;  // key number, 1..key count
  std::string key;
  int32_t ref;
};

// Checks the keyed file `name` (same name rules as OpenKeyedFile). The file must not be open
// with unwritten changes. `fs` nullptr = the engine's file system.
IntegrityReport CheckKeyedFile(std::string_view name, FileSystem* fs = nullptr);
// The same; check_refs false skips the test that every entry names a record in use (for indexes
// built without records, as some tests do).
IntegrityReport CheckKeyedFile(std::string_view name, FileSystem* fs, bool check_refs);
// The full check, also handing back every entry met in the trees (in key order per index), so
// that a caller who knows the records can prove each has exactly its own entries.
IntegrityReport CheckKeyedFile(std::string_view name, FileSystem* fs,
                               std::vector<ListedEntry>* entries);

// The dump of stockhand-db: headers and free chains, then every index entry in key order, one a
// line: index number, TAB, key in double quotes, TAB, record number. In the key a double quote
// and a backslash are written \" and \\, control bytes \xHH. Problems met are listed as
// lines starting with "problem: " and the walk stops there. Returns false when any was met.
bool DumpKeyedFile(std::string_view name, std::vector<std::string>& lines,
                   FileSystem* fs = nullptr);

}  // namespace stockhand
