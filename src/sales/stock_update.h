// The stock update of a sold line: the part's quantity, its 30-day sales ring and its REORDER
// entry, posted the moment the line joins the bill.
//
// PostBillLine reads the part again (not the copy shown on the form, so the quantity written back
// is the file's latest value minus this line), lowers its quantity (never below 0; a returned
// part, a negative quantity, raises it), adds the quantity to today's slot of the ring, keeps the
// REORDER entry in step, and rewrites the record under the PARTS lock. A line whose record number
// now leads to another part is recovered by its part number. A special order line changes
// nothing.
//
// SyncReorderEntry keeps the invariant: a part has an entry in REORDER exactly when
// OnReorderList is set; the entry is made when the quantity falls to or below the reorder level
// and removed when it rises above it or reordering is switched off (-1). The caller writes the
// part record afterwards, and calls it only when the entry has to change (ReorderEntryDue). It
// serves both the sale and the edit of a part. A refused insert is said and leaves the part
// unlisted; a removal that fails is said and leaves it listed.
//
// Every failure is said on the screen with the message of its situation; the line stays in the
// bill either way.
#pragma once

#include "inventory/day_numbers.h"
#include "inventory/parts_store.h"
#include "inventory/records.h"
#include "sales/bill.h"
#include "shell/shell.h"

namespace stockhand {

// True when the part's REORDER entry has to be made or removed:
// (quantity <= level and not listed) or (quantity > level and listed).
bool ReorderEntryDue(const PartRecord& part);

void SyncReorderEntry(PartsStore& store, PartRecord& part, DayNumber today);

// Posts line n (1..LineCount) of the bill; true when the part was rewritten (or the line is a
// special order, which has nothing to post). The recovery may correct the line's record number.
bool PostBillLine(PartsStore& store, Bill& bill, int n, DayNumber today);

// Writes (or clears) the stock alert at column 50 of rows 12 and 13: the part sold more than its
// threshold within the 30 slots of its ring.
void ShowStockAlert(Shell& shell, const PartRecord& part);

}  // namespace stockhand
