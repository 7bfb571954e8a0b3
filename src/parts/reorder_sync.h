// Keeps a part's REORDER entry in step with its quantity and reorder level.
//
// Invariant: a part has an entry in REORDER exactly when its OnReorderList flag is set. The entry
// is made when the quantity falls to or below the reorder level, and removed when it rises above
// it or reordering is disabled (level -1). The caller writes the part record afterwards, so the
// flag set here reaches PARTS with the rest of the change.
#pragma once

#include "inventory/day_numbers.h"
#include "inventory/parts_store.h"
#include "inventory/records.h"

namespace stockhand {

// True when the part's entry must be made or removed: (quantity <= level and not flagged) or
// (quantity > level and flagged).
bool ReorderEntryMustChange(const PartRecord& part);

// Makes or removes the entry of `part` as its quantity and level ask, setting OnReorderList to
// what REORDER now holds. Failures are told to the operator; the flag then stays as it was.
void SyncReorderEntry(PartsStore& store, PartRecord& part, DayNumber today);

}  // namespace stockhand
