// "Ninety Day NO-SALE Printout": every live part whose sales history has recorded nothing for
// ninety days or more -- neither a sale nor, for a part never sold, the day it was added.
//
// The data file is read slot by slot (record 1 to the last slot used), so the listing is in the
// order of the records on file, not of part numbers. The class chosen on the selection screen
// only names the page heading: parts of every class are listed. A part is listed when its
// record is live, its history has been started (HistorySlot not 0, which leaves out the system
// records) and Today minus the day of its current history slot, in unsigned 16-bit arithmetic,
// is 90 or more (so a day recorded after Today, the system date set back, counts too).
#pragma once

#include "inventory/records.h"
#include "reports/report_context.h"

namespace stockhand {

inline constexpr uint16_t kNoSaleDays = 90;

// The selection rule above.
bool ListedAsNoSale(const PartRecord& part, DayNumber today);

void NoSalePrintout(ReportContext& report);

}  // namespace stockhand
