/*
 * Compares a part's quantity with its reorder level and adds or deletes its REORDER entry when the
 * two disagree with the flag. SyncReorderEntry decides and hands the work to AddEntry or
 * RemoveEntry, which change the flag in the caller's record only once the state of the entry is
 * known. Failures end in a message to the operator, not in a return value.
 */
#include "parts/reorder_sync.h"

#include "inventory/inventory_files.h"
#include "isam/status.h"
#include "shell/messages.h"

namespace stockhand {
namespace {

constexpr int kReorderAlertMs = 3000;

// Holds the message for three seconds and then goes on without waiting for a key.
void ReorderFileAlert(Shell& shell) {
  Beep(shell);
  shell.console.WriteAt(25, 1, " ERROR in Reorder file, Call KVX immediately -code=239",
                        shell.console.text_attr());
  shell.console.Delay(kReorderAlertMs);
}

void AddEntry(PartsStore& store, PartRecord& part, DayNumber today) {
  Shell& shell = store.shell();
  int32_t ref = 0;
  if (store.FindReorderEntry(part.PartNumber, ref)) {
    // An entry although the part was not flagged: the flag is put right.
    part.OnReorderList = true;
    ReorderFileAlert(shell);
    return;
  }
  // Only error class 1 after the failed search lets a new entry be added; another class means the
  // search itself went wrong, and the flag stays clear.
  if (ErrorClass() != 1) {
    PushAnyKey(shell, "REORDER FILE not updated correctly!! CALL KVX ");
    return;
  }
  ReorderRecord entry;
  entry.PartNumber = part.PartNumber;
  entry.Description = part.Description;
  entry.DateFlagged = today;
  entry.ReorderQuantity = part.ReorderQuantity;
  if (store.AddReorderEntry(entry) != StoreResult::kOk) {
    PushAnyKey(shell, "REORDER FILE not updated correctly!! CALL KVX ");
    return;
  }
  part.OnReorderList = true;
}

void RemoveEntry(PartsStore& store, PartRecord& part) {
  Shell& shell = store.shell();
  int32_t ref = 0;
  if (!store.FindReorderEntry(part.PartNumber, ref)) {
    ShowBottomLine(shell, RebuildHint(kReorderFileName), kRebuildHintLine, kRebuildHintAttribute);
    PushAnyKey(shell, "ERROR, REORDER FILE CORRUPT. May require rebuild  448-03");
    return;
  }
  switch (store.RemoveReorderEntry(part.PartNumber)) {
    case StoreResult::kOk:
      part.OnReorderList = false;
      return;
    case StoreResult::kLockRefused:
      PushAnyKey(shell, "REORDER FILE Error 445-99, call KVX!! ");
      return;
    default:
      PushAnyKey(shell, "error deleteing reorder file with dnetrec");
  }
}

}  // namespace

bool ReorderEntryMustChange(const PartRecord& part) {
  // A quantity equal to the level counts as low: 10 on hand at level 10 without the flag gives
  // true.
  const bool low = part.QuantityAvailable <= part.ReorderQuantity;
  return low != part.OnReorderList;
}

void SyncReorderEntry(PartsStore& store, PartRecord& part, DayNumber today) {
  const int16_t level = part.ReorderQuantity;
  if (level < 0 && !part.OnReorderList) return;
  if (part.QuantityAvailable <= level && !part.OnReorderList && level != -1)
    AddEntry(store, part, today);
  // An entry just added is not removed here, because adding required a quantity at or below the
  // level and a level other than -1.
  if (part.OnReorderList && (part.QuantityAvailable > level || level == -1))
    RemoveEntry(store, part);
}

}  // namespace stockhand
