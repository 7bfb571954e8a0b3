// Dropping a store's files from the operating system's page cache before a cold open: each file
// is synced (only clean pages can be dropped) and advised POSIX_FADV_DONTNEED, then mincore()
// tells how much of it is still resident, so the report can say whether the open really started
// cold. Only the store's own files are touched, never the whole machine's cache. Where the
// machine does not drop them (tmpfs keeps every page in memory; a file system may refuse the
// advice), the files count as resident and `refused` says why, for the report.
#pragma once

#include <string>
#include <vector>

namespace stockhand::bench {

struct ColdResult {
  double resident_fraction = 0;  // of the files' pages still cached after the drop (0..1)
  bool ok = true;                // every file could be opened and synced
  std::string refused;           // why a file could not be dropped or checked; empty when none
};

ColdResult DropFromPageCache(const std::vector<std::string>& files);

}  // namespace stockhand::bench
