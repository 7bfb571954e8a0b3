// The erased-items file: a copy of every deleted part, appended before the part is removed.
//
// Deleted.dat is a plain sequence of 236-byte part records, no header, oldest first, byte for
// byte as the record was in PARTS. The erased-items list prints it and empties it under an
// exclusive flock(2), and only while the file still holds exactly what it printed; so every
// append is made under the same lock, and is synced before it counts as done: a part is removed
// only once its copy is safe on the disk.
//
// A copy torn by a crash in the middle of an append (its part was never removed) leaves a tail
// shorter than a record. The next append cuts that tail off first, so records always start at
// multiples of 236 and the list never reads a record out of step.
#pragma once

#include <string>

#include "inventory/records.h"

namespace stockhand {

// Appends `record` to the file at `path` (created with mode 0644 when missing) and syncs it.
// Returns 0, or the errno of the call that failed; the file then holds nothing of the record
// beyond a torn tail that the next append removes.
int AppendErasedItem(const std::string& path, const PartBytes& record);

}  // namespace stockhand
