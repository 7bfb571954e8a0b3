// Loading and saving the store settings (CLASS.KVX) with the operator's messages.
//
// LoadMiscConstants runs once at start-up; SaveMiscConstants after the settings screen is
// accepted. Neither ever changes the file on a failed read: a missing or corrupt CLASS.KVX is
// only reported, the settings stay all zero, and the file is first written when the operator
// accepts the settings screen.
#pragma once

#include <string>
#include <string_view>

#include "inventory/misc_constants.h"
#include "inventory/operator_dialog.h"

namespace stockhand {

// misc := all zero, then the first record of CLASS.KVX. A file that cannot be opened gives the
// three red lines on rows 22 to 24 and "ERROR.. Miscellaneous File not Found!...."; a file
// shorter than 830 bytes (or unreadable) gives "ERROR... The Miscellaneous file is corrupt!".
void LoadMiscConstants(OperatorDialog& dialog, MiscConstants& misc, const DataDirectory& data);

// Rewrites CLASS.KVX with `misc` (830 bytes) through a new file and a rename. Failures:
// "1A. DISK or DOS error, unable to update parts class file..." when the new file cannot be made,
// "2A. ..." when writing or replacing fails; the old file then stays as it was. True when saved.
bool SaveMiscConstants(OperatorDialog& dialog, const MiscConstants& misc,
                       const DataDirectory& data);

}  // namespace stockhand
