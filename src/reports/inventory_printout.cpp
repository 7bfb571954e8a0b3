/*
 * Walks the part-number index through one class, printing a line for each part and adding up the
 * value of the stock. The index position is state kept with the parts file: PositionOnClass sets
 * it, NextPartOfClass steps on from it, and ReadPartAt fetches the record by the number that step
 * returned. Engine calls leave their result in a status, which is tested once their retry loop
 * ends.
 */
#include "reports/inventory_printout.h"

#include <array>
#include <string>

#include "decimal/decimal_values.h"
#include "isam/engine.h"
#include "reports/list_screen.h"
#include "reports/print_selection.h"
#include "reports/printout_line.h"
#include "shell/lock_retry.h"
#include "shell/messages.h"
#include "shell/printer_checks.h"

namespace stockhand {
namespace {

constexpr std::string_view kTitle = "Current Inventory";

// Positions key 1 on the class's system record; when it is missing the failed look-up still
// leaves the index just before the class's first part.
void PositionOnClass(ReportContext& r, int class_no) {
  KeyedFile* parts = r.files.parts;
  RewindIndex(parts, kPartNumberKey);
  int32_t ref = 0;
  // For class 3 this gives "3-", the number of the class's system record.
  std::string prefix = std::to_string(class_no) + "-";
  do {
    LookupKey(parts, kPartNumberKey, ref, MakeKey(prefix, kPartNumberKeyWidth));
  } while (RetryIfLocked(r.shell, true));
  if (!EngineOk())
    PushAnyKey(r.shell, "ERROR in index file reconstruction required, consult manual or KVX ");
}

// The next part of the class: false at the end of the class (or of the index).
bool NextPartOfClass(ReportContext& r, int class_no, int32_t& ref) {
  std::string key;
  do {
    KeyAfter(r.files.parts, kPartNumberKey, ref, key);
  } while (RetryIfLocked(r.shell, true));
  // Compares one character, so class_no must be a single digit: class 1 accepts "1-Z" and ends at
  // "2-".
  return EngineOk() && !key.empty() && key[0] == static_cast<char>('0' + class_no);
}

bool ReadPartAt(ReportContext& r, int32_t ref, PartRecord& part) {
  PartBytes bytes{};
  do {
    ReadRecord(r.files.parts, ref, bytes.data(), bytes.size());
  } while (RetryIfLocked(r.shell, true));
  if (!EngineOk()) return false;
  part = DecodePartRecord(bytes.data());
  return true;
}

}  // namespace

void InventoryPrintout(ReportContext& r) {
  Decimal total = DecimalOfFloat(0.0);
  ListingPage page;
  PrintSelection selection = PrintSelectionScreen(r.shell, r.misc);
  if (!selection.cancelled) {
    ShowPrintingBanner(r.shell, "Printing Inventory", kStopPrintHint);
    PositionOnClass(r, selection.class_no);
    bool stop = false;
    int32_t ref = 0;
    while (!stop && NextPartOfClass(r, selection.class_no, ref)) {
      PartRecord part;
      if (!ReadPartAt(r, ref, part)) {
        PushAnyKey(r.shell, "Error in PARTS DATA FILE or FILE LOCKED. ABORTING  ");
        return;
      }
      // Zero or negative stock is listed but left out of the sum: 3 at 12.50 adds 37.50, while -4
      // at 99.00 adds nothing.
      if (part.QuantityAvailable > 0)
        total = DecimalOfFloat(part.QuantityAvailable) * part.CostPrice + total;
      PrintoutLine(r.shell, r.printer, r.misc, part, page, selection.class_no, kTitle);
      stop = EscWaiting(r.shell);
    }
    r.printer.WriteLine("-----------------    Total=$" + FormatDecimal(total, 9, 2));
  }
  // Reached after a cancelled selection as well; only the read error above returns before it.
  CheckPrinterWrite(r.shell, r.printer, kPrinterNotResponding);
}

}  // namespace stockhand
