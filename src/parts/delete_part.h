// Delete Parts: the operator types the exact number of a part (no browse here), checks what the
// form shows in grey, and confirms with "E" (delete and leave) or "M" (delete and go on); "C"
// keeps the part; any Esc on the form, or Esc at the prompt, leaves.
//
// A deletion, under the locks of PARTS and REORDER:
//   1. the record is read again and compared byte for byte with the copy shown; any difference
//      refuses it ("ERROR, this record has been modified by another station. Try again ");
//   2. the copy is appended to Deleted.dat and synced (erased_items_file.h); when that fails the
//      operator is told and nothing is deleted, so the only copy of a part is never lost;
//   3. both keys, the record and the REORDER entry are removed;
//   4. "**  >> Data Record DELETED  <<  **" stands on row 20 for a second.
#pragma once

#include "parts/part_form.h"
#include "parts/part_maintenance.h"

namespace stockhand {

// The after-edit step of the form (the part number only, not on Esc): blanks removed, upper
// case, class prefix, then the look-up; a number not on file keeps the cursor on it.
bool DeleteFieldCheck(PartMaintenance& m, PartForm& form, int field, int command);

// The whole function, from the main menu back to it.
void DeleteParts(PartMaintenance& m);

}  // namespace stockhand
