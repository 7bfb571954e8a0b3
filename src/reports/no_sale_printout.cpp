/*
 * Scans the parts file by record number, decoding each slot it reads and printing those that pass
 * ListedAsNoSale. The class chosen beforehand is handed on for the heading and filters nothing.
 */
#include "reports/no_sale_printout.h"

#include "isam/engine.h"
#include "reports/list_screen.h"
#include "reports/print_selection.h"
#include "reports/printout_line.h"
#include "shell/lock_retry.h"
#include "shell/messages.h"

namespace stockhand {

bool ListedAsNoSale(const PartRecord& part, DayNumber today) {
  if (part.FreeLink != 0 || part.HistorySlot == 0) return false;
  // A damaged slot number is taken as the last slot rather than read outside the ring.
  size_t slot = part.HistorySlot <= kHistorySlots ? part.HistorySlot - 1u : kHistorySlots - 1u;
  // With today at 46000, a last day of 45910 gives 90 and the part is listed; 45911 gives 89 and
  // it is not.
  return DaysBetween(today, part.HistoryDay[slot]) >= kNoSaleDays;
}

void NoSalePrintout(ReportContext& r) {
  ListingPage page;
  PrintSelection selection = PrintSelectionScreen(r.shell, r.misc);
  if (selection.cancelled) return;
  ShowPrintingBanner(r.shell, "Printing No-Sale Inventory", kStopPrintHint);
  r.shell.console.Delay(1000);
  bool stop = false;
  // Stops below the count: with a count of 4, records 1, 2 and 3 are read.
  for (int32_t i = 1; i < RecordSlotCount(r.files.parts) && !stop; ++i) {
    PartBytes bytes{};
    do {
      ReadRecord(r.files.parts, i, bytes.data(), bytes.size());
    } while (RetryIfLocked(r.shell, true));
    // Tested before decoding, and a failed read ends the whole list rather than skipping the slot.
    if (!EngineOk()) {
      PushAnyKey(r.shell, "ERROR in PARTS FILE or FILE STILL LOCKED.  ABORTING ");
      return;
    }
    PartRecord part = DecodePartRecord(bytes.data());
    if (ListedAsNoSale(part, r.today))
      PrintoutLine(r.shell, r.printer, r.misc, part, page, selection.class_no,
                   "90 day no-sale printout");
    stop = EscWaiting(r.shell);
  }
}

}  // namespace stockhand
