// REORDER entries as the maintenance commands make and remove them: the record and its
// part-number entry together, under the caller's write lock on REORDER (the engine refuses
// changes without it). Each returns false with the engine's code still in its status.
#pragma once

#include <cstdint>
#include <string>

#include "inventory/day_numbers.h"
#include "inventory/records.h"

namespace stockhand {

struct KeyedFile;

// The record number of the REORDER entry of `part_number`, or 0 when there is none (or the
// look-up failed: EngineOk() tells which).
int32_t FindReorderEntry(KeyedFile* reorder, const std::string& part_number);

// Adds the entry of `part` (its number, description and `level`, flagged on `day`).
bool AddReorderEntry(KeyedFile* reorder, const PartRecord& part, DayNumber day, int16_t level);

// Removes the entry at record `ref` whose part number is `part_number`: its key, then the record.
bool RemoveReorderEntry(KeyedFile* reorder, const std::string& part_number, int32_t ref);

// True when a part at this quantity and level belongs on the reorder list.
inline bool BelongsOnReorderList(const PartRecord& part) {
  return part.ReorderQuantity >= 0 && part.QuantityAvailable <= part.ReorderQuantity;
}

}  // namespace stockhand
