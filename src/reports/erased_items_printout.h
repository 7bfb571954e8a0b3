// "Erased Items Printout": the parts that Delete Parts logged in the erased-items file
// (Deleted.dat, a headerless run of 236-byte part records), printed once each.
//
// Printing starts at once, with the paged line of the other printouts and no class. A record is
// printed when its first four bytes are zero. When every record was read, the list was not
// stopped with Esc and the printer took every line, the file is emptied, so each erased part
// reaches paper once. Otherwise the file is left as it was and the next run prints it all again:
//   - a printer fault during the run keeps the file, and the closing message says so, since a
//     line lost on a faulty printer would otherwise be lost for good;
//   - a file that cannot be read or emptied is reported on the screen and left as it was (the
//     program goes on).
// Delete Parts appends to the file under an exclusive flock; the file is emptied under the same
// lock and only when it holds no more than what was printed, so a part erased at another counter
// while the list ran is kept for the next run.
// A missing file is created empty; nothing is printed and the closing message still shows.
#pragma once

#include <string_view>

#include "reports/report_context.h"

namespace stockhand {

inline constexpr std::string_view kErasedItemsDone =
    "All deleted items have been sent to the printer.  Push any key...";
inline constexpr std::string_view kErasedItemsKept =
    "Printer trouble: the list is not complete. Deleted items kept.  Push any key...";

void ErasedItemsPrintout(ReportContext& report);

}  // namespace stockhand
