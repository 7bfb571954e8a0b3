/*
 * Finds, adds and removes REORDER entries through the engine, padding part numbers to the key
 * width so that look-ups, inserts and removals use equal keys.
 */
#include "reorder_entries.h"

#include "isam/engine.h"

namespace stockhand {

int32_t FindReorderEntry(KeyedFile* reorder, const std::string& part_number) {
  int32_t ref = 0;
  LookupKey(reorder, kReorderKey, ref, MakeKey(part_number, kPartNumberKeyWidth));
  return EngineOk() ? ref : 0;
}

bool AddReorderEntry(KeyedFile* reorder, const PartRecord& part, DayNumber day, int16_t level) {
  ReorderRecord entry;
  entry.PartNumber = MakeKey(part.PartNumber, kPartNumberKeyWidth);
  entry.Description = part.Description;
  entry.DateFlagged = day;
  entry.ReorderQuantity = level;
  ReorderBytes bytes = EncodeReorderRecord(entry);
  int32_t ref = 0;
  // The engine sets ref to the new record's number, which the key entry must then name.
  InsertRecord(reorder, ref, bytes.data(), bytes.size());
  if (!EngineOk()) return false;
  InsertKey(reorder, kReorderKey, ref, entry.PartNumber);
  return EngineOk();
}

bool RemoveReorderEntry(KeyedFile* reorder, const std::string& part_number, int32_t ref) {
  // The key goes first, so a failed key removal leaves the record in place.
  RemoveKey(reorder, kReorderKey, ref, MakeKey(part_number, kPartNumberKeyWidth));
  if (!EngineOk()) return false;
  RemoveRecord(reorder, ref);
  return EngineOk();
}

}  // namespace stockhand
