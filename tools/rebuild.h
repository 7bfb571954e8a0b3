// stockhand-db rebuild: PARTS and REORDER made sound again from their live records.
//
// For each file asked for:
//   1. it is opened once through the engine, so that whatever the engine recovers by itself at an
//      open is recovered first;
//   2. its write lock is taken on its companion file, as a counter takes it, so that no counter is
//      in the middle of a change and none starts one until the rebuild is done;
//   3. its data file is read slot by slot: a slot whose first four bytes are 0 holds a record,
//      kept when its bytes can be read as one (string lengths inside their fields, a part number
//      of 1..20 characters, the first record of each part number); other records, and the bytes
//      of a slot cut off at the end, are set aside in N.BAD (raw records, appended) and named;
//      every other slot is free;
//   4. a new keyed file N-rebuild is made through the engine with every slot at its old number
//      (so record numbers stay), the free slots on a new free chain and each kept record's own
//      index entries;
//   5. the old files are copied to N.DAT.old, N.IX.old and N.DIA.old, and only then are the new
//      bytes written over N.DAT and N.IX in place (a counter that has them open keeps the same
//      files), the companion file holding no marker and the update-in-progress byte held at 1
//      until both are whole and synced (a stop half-way leaves files the program refuses, and a
//      rebuild run again repairs); the journal is emptied; then the companion file gets its
//      consistent marker and every station's change area flagged, so that every counter drops
//      what it had cached. N-rebuild is then removed. A companion file found without its marker
//      is kept as N.DIA.old and never replayed: no station writes images there.
// Afterwards both files are opened through the engine under their locks and the reorder flags
// put in step with REORDER: a part flagged without an entry gets one (when its quantity is at or
// below its reorder level; otherwise its flag is cleared), a part with an entry is flagged, and
// an entry whose part is gone is set aside in REORDER.BAD. Last, both files are checked.
#pragma once

#include <ostream>
#include <string>

namespace stockhand {

// Rebuilds PARTS and/or REORDER in `dir`; what was found and done goes to `out`, one line each.
// True when everything was done and both files check sound afterwards.
bool RebuildStore(const std::string& dir, bool parts, bool reorder, std::ostream& out);

}  // namespace stockhand
