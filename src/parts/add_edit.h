// Add or Edit Parts: the operator types a part number on the part form; a number on file is
// loaded for editing, any other becomes a new entry ("   NEW ENTRY   " on row 19, reorder
// level and stock-alert threshold -1). After the form: "M" saves and shows an empty form, "E"
// saves and leaves, "C" drops the part; Esc on an empty form leaves, Esc with a number drops it.
//
// Saving a new part inserts the record with both keys and its first history slot (today), under
// the PARTS lock; when the lock is refused or the engine refuses any piece, nothing of the part
// stays and the operator reads "Unable to update Inventory file correctly, CALL KVX ASAP!! ".
//
// Saving an edit: under the PARTS lock the record is read again and compared byte for byte with
// the copy taken when it was loaded; any difference (a sale, another station) refuses the edit
// with "Another user has modified this record. Unable to cont. Try again " and nothing is
// written. Otherwise the REORDER entry is made or removed when the edit crosses the reorder
// level, a changed description moves the description key, and the record is rewritten. The
// part-number key never changes: another number is another part.
#pragma once

#include "parts/part_form.h"
#include "parts/part_maintenance.h"

namespace stockhand {

// The after-edit step of the form (the part number only, not on Esc): blanks removed, upper
// case, class prefix (the pop-up when missing), at least 3 characters, then the look-up.
bool EditFieldCheck(PartMaintenance& m, PartForm& form, int field, int command);

// The whole function, from the main menu back to it.
void AddEditParts(PartMaintenance& m);

}  // namespace stockhand
