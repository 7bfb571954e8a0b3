// Puts the parts' reorder flags and REORDER back in step, through the engine under both files'
// write locks: the invariant is that a part is flagged exactly when REORDER has an entry for it.
//   - a flagged part without an entry gets one (flagged today at its reorder level) when its
//     quantity is at or below that level; otherwise its flag is cleared;
//   - a part with an entry that is not flagged is flagged;
//   - an entry whose part is not in PARTS is removed and its record set aside in REORDER.BAD.
// Only the flag byte of a part record changes, so every other byte stays as it was.
#pragma once

#include <ostream>
#include <string>

namespace stockhand {

// Opens PARTS and REORDER in `dir` (REORDER is made when missing and `may_create_reorder`),
// brings them in step and says each change on `out`. False when the files could not be opened,
// locked or changed.
bool BringReorderInStep(const std::string& dir, bool may_create_reorder, std::ostream& out);

}  // namespace stockhand
