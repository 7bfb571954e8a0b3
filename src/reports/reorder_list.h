// "Reorder List": the entries of REORDER (parts whose stock fell to their reorder level) in a
// scrolling window, and on request the same lines on the printer.
//
// Screen: row 1 the title bar (black on light grey) naming the class, row 6 the column
// heading, rows 8 to 21 the list window, rows 23 and 24 the help lines. The entries are read by
// record number; removed ones are skipped. On the screen alone the list pauses after every
// eleven lines until a key (Esc ends it, any other key scrolls on) and waits for a last key at
// the end; with printer output it never pauses and returns at once. The printer gets the list
// lines only: no title, no heading, no page breaks.
//
// List line:
//   20  PartNumber as stored
//    2  blanks
//   18  Description, cut
//   11  blanks
//    4  ReorderQuantity's digits followed by blanks, cut to 4
//    8  blanks
//  ..10 DateFlagged as day/month/four-digit year, no leading zeros (DayNumber 33 is 3/2/1900)
#pragma once

#include <string>

#include "inventory/records.h"
#include "reports/report_context.h"

namespace stockhand {

// Clears the screen and draws the title bar for class `class_no` and the column heading; a
// class above 8 leaves the screen cleared and nothing more.
void ReorderScreenHeader(ReportContext& report, int class_no);

// The line of one entry, on the screen and on the printer.
std::string ReorderLine(const ReorderRecord& entry);

// Asks "Send output to PRINTER (Y/N)? " and lists the entries. `mode_value` is not used.
void ReorderList(ReportContext& report, int mode_value);

}  // namespace stockhand
