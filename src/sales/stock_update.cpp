#include "sales/stock_update.h"

#include <string>

#include "inventory/inventory_files.h"
#include "isam/engine.h"
#include "isam/status.h"
#include "kit/strings.h"
#include "shell/messages.h"

namespace stockhand {
namespace {

constexpr uint8_t kAlertAttr = 0xF0;  // blinking black on light grey
constexpr uint8_t kPlainAttr = 0x0F;  // white on black
constexpr int kAlertColumn = 50;

// A bell and `text` at column 1 of row 25, left standing there; then a wait.
void RingAndShow(Shell& shell, std::string_view text, int wait_ms) {
  Console& c = shell.console;
  c.Bell();
  c.WriteAt(25, 1, text, c.text_attr());
  c.Delay(wait_ms);
}

void ClearRow25(Shell& shell) {
  shell.console.WriteAt(25, 1, std::string(80, ' '), shell.console.text_attr());
}

void ListPart(PartsStore& store, PartRecord& part, DayNumber today, bool& listed) {
  Shell& shell = store.shell();
  int32_t ref = 0;
  if (store.FindReorderEntry(part.PartNumber, ref)) {
    listed = true;  // an entry already there although the part was not flagged
    RingAndShow(shell, " ERROR in Reorder file, Call KVX immediately -code=239", 3000);
    return;
  }
  ReorderRecord entry;
  entry.PartNumber = part.PartNumber;
  entry.Description = part.Description;
  entry.DateFlagged = today;
  entry.ReorderQuantity = part.ReorderQuantity;
  // A look-up that failed for another reason than "not there" lists nothing: the entry might be
  // there after all.
  const bool looked_up = ErrorClass() == 1;
  const StoreResult added =
      looked_up ? store.AddReorderEntry(entry) : StoreResult::kFailed;
  if (added == StoreResult::kOk) {
    listed = true;
    return;
  }
  // Every refusal is said: the part then stays unlisted, as REORDER has no entry for it.
  PushAnyKey(shell, "REORDER FILE not updated correctly!! CALL KVX ");
}

void UnlistPart(PartsStore& store, PartRecord& part, bool& listed) {
  Shell& shell = store.shell();
  int32_t ref = 0;
  if (!store.FindReorderEntry(part.PartNumber, ref)) {
    ShowBottomLine(shell, RebuildHint(kReorderFileName), kRebuildHintLine, kRebuildHintAttribute);
    PushAnyKey(shell, "ERROR, REORDER FILE CORRUPT. May require rebuild  448-03");
    return;
  }
  LockedFile lock(shell, store.reorder());
  if (!lock.held()) {
    PushAnyKey(shell, "REORDER FILE Error 445-99, call KVX!! ");
    return;
  }
  RemoveKey(store.reorder(), kReorderKey, ref, MakeKey(part.PartNumber, kPartNumberKeyWidth));
  const bool key_removed = EngineOk();
  if (key_removed) {
    RemoveRecord(store.reorder(), ref);
  } else {
    RingAndShow(shell, " ERROR in Reorder file, Call KVX immediately -code=240", 3000);
  }
  bool removed = key_removed && EngineOk();
  if (removed) removed = lock.Unlock();
  if (!removed) {
    // The entry may still be in REORDER: the part stays listed, so the flag never claims less
    // than the file holds, and the next change of the part tries the removal again.
    PushAnyKey(shell, "error deleteing reorder file with dnetrec");
    return;
  }
  listed = false;
}

// The record number of line n leads to another part: find the part by its number.
bool Recover(PartsStore& store, BillLine& line, PartRecord& work) {
  Shell& shell = store.shell();
  Console& c = shell.console;
  c.WriteAt(24, 1, "Warning-- Possible corrupt file for part " + work.PartNumber, c.text_attr());
  c.WriteAt(25, 1, "Attempting recovery --standby", c.text_attr());
  c.Delay(3000);
  int32_t ref = 0;
  const bool found = store.FindPart(line.LinePartNumber, ref, false);
  ClearRow25(shell);
  if (!found) {
    c.WriteAt(25, 1, "Data recovery impossible-- restore backups and check parts", c.text_attr());
    c.Delay(4000);
    return false;
  }
  c.WriteAt(25, 1, "recovery successful  -- check all parts printed for saftey", c.text_attr());
  work = PartRecord{};
  if (!store.ReadPart(ref, work)) {
    PushAnyKey(shell, "ERROR in PARTS FILE 8998-00. Aborting ");
    return false;
  }
  line.LineRecordNumber = ref;
  c.Delay(3000);
  ClearRow25(shell);
  return true;
}

}  // namespace

bool ReorderEntryDue(const PartRecord& p) {
  const bool low = p.QuantityAvailable <= p.ReorderQuantity;
  return (low && !p.OnReorderList) || (!low && p.OnReorderList);
}

void SyncReorderEntry(PartsStore& store, PartRecord& part, DayNumber today) {
  const int16_t level = part.ReorderQuantity;
  bool listed = part.OnReorderList;
  if (level < 0 && !listed) return;
  if (part.QuantityAvailable <= level && !listed && level != -1) ListPart(store, part, today, listed);
  if (listed && (part.QuantityAvailable > level || level == -1)) UnlistPart(store, part, listed);
  part.OnReorderList = listed;
}

bool PostBillLine(PartsStore& store, Bill& bill, int n, DayNumber today) {
  BillLine& line = bill.line(n);
  if (line.LineSpecialOrder) return true;
  Shell& shell = store.shell();
  PartRecord work;
  if (!store.ReadPart(line.LineRecordNumber, work)) {
    PushAnyKey(shell, "ERROR in PARTS FILE or FILE LOCKED, CAN`T UPDATE INVENTORY!! ABORTING ");
    return false;
  }
  if (work.PartNumber != line.LinePartNumber && !Recover(store, line, work)) return false;
  int q = work.QuantityAvailable - line.LineQuantity;
  if (q < 0) q = 0;
  if (q > INT16_MAX) q = INT16_MAX;  // a return can never wrap the quantity round
  work.QuantityAvailable = static_cast<int16_t>(q);
  if (ReorderEntryDue(work)) SyncReorderEntry(store, work, today);
  RecordDailySale(work, today, line.LineQuantity);
  if (store.RewritePart(line.LineRecordNumber, work) != StoreResult::kOk) {
    // A refused lock and a rewrite that failed both leave the stock as it was: say so.
    PushAnyKey(shell, "ERROR IN INVENTORY FILE!! Call KVX 9938-33 ");
    return false;
  }
  return true;
}

void ShowStockAlert(Shell& shell, const PartRecord& part) {
  bool alert = false;
  int16_t total = 0;
  ThirtyDaySales(part, alert, total);
  Console& c = shell.console;
  const std::string blanks(23, ' ');
  if (alert) {
    c.WriteAt(12, kAlertColumn, blanks, kAlertAttr);
    c.WriteAt(12, kAlertColumn, " STOCK ALERT! " + IntToText(total) + " sold", kAlertAttr);
    c.WriteAt(13, kAlertColumn, "  within the last 30 days.", kAlertAttr);
  } else {
    c.WriteAt(12, kAlertColumn, blanks, kPlainAttr);
    c.WriteAt(13, kAlertColumn, blanks, kPlainAttr);
  }
  c.TextColor(15);
  c.TextBackground(0);
}

}  // namespace stockhand
