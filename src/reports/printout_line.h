// The paged listing shared by the inventory, no-sale and erased-items printouts: one part a line,
// 66-line pages on continuous paper, each page headed by five lines.
//
// Page layout:
//   line 1       "  INVENTORY PRINT-OUT " and the class banner (" ******* name *******" for a
//                class 1..8, a single blank otherwise)
//   line 2       "  " and the listing's title
//   lines 3..5   an empty line, the column heading, an empty line
//   lines 6..64  up to 59 part lines
//   lines 65, 66 empty, written only when a further part line follows, just before the next
//                page's heading (no form feed is ever sent)
//
// Part line (77 to 80 characters):
//   20  PartNumber, blank-padded
//    2  blanks
//   30  Description, blank-padded and cut
//    4  blanks
//    4  QuantityAvailable's digits followed by blanks, cut to 4 (12345 prints 1234)
//   10  blanks
//  ..10 CostPrice formatted at width 7 with 2 places, cut to 10
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "inventory/misc_constants.h"
#include "inventory/records.h"
#include "kit/printer_stream.h"
#include "shell/shell.h"

namespace stockhand {

inline constexpr int16_t kLinesPerPage = 59;  // part lines on one page
inline constexpr int kTitleCapacity = 80;

// The position of the next line on the page; 1 before the first line of a listing.
struct ListingPage {
  int16_t line_counter = 1;
};

// " ******* <name of class> *******" for class 1..8, " " for any other number.
std::string ClassBanner(const MiscConstants& misc, int class_no);
// The five heading lines of a page.
std::string HeadingLine(int line, const MiscConstants& misc, int class_no, std::string_view title);
inline constexpr int kHeadingLines = 5;
// The part line of `part`.
std::string PartLine(const PartRecord& part);

// Prints `part` as the next line of the listing: before it, when the page is full, the two
// empty lines that end the page; when a page begins, its heading. The printer is checked after
// the page's end and after the part line ("Printer not responding!!! ... ").
void PrintoutLine(Shell& shell, PrinterStream& printer, const MiscConstants& misc,
                  const PartRecord& part, ListingPage& page, int class_no,
                  std::string_view title);

}  // namespace stockhand
