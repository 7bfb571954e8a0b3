// stockhand-db backup DIR: a consistent copy of every file of the store.
//
// PARTS and REORDER are opened through the engine (so that whatever an open recovers is
// recovered first) and their write locks taken, as a counter takes them: no counter is in the
// middle of a change while the copy is made, and counters wait (and retry) until it is done.
// Then every regular file of the data directory is copied into DIR (made when missing): the keyed
// files, CLASS.KVX, the password, Deleted.dat, the program's own files (held bills, journal,
// station file) alike. Each copy is written through a temporary file, synced and renamed, so a
// copy is never torn. The copy of PARTS and REORDER is checked before the command says it is
// done.
#pragma once

#include <ostream>
#include <string>

namespace stockhand {

// Copies the store in `dir` into `target`; each file and the result on `out`. True when every
// file was copied and the copy checks sound.
bool BackupStore(const std::string& dir, const std::string& target, std::ostream& out);

}  // namespace stockhand
