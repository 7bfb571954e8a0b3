// Internal: whole changes. A change (one locked stretch, or one call that changes the files
// without the lock: create, close, the companion repair) collects its writes in the overlays of
// N.DAT and N.IX (change_overlay.h) and commits here:
//
//   1. the change's record (the bytes it changed, as they are after it) is appended to the log
//      in N.JNL in one write, and the journal alone is synced: the change is committed;
//   2. the bytes are written in place without a sync, those of block 0 of N.DAT (the data
//      header with the update-in-progress byte cleared) last, so that the byte stays set while
//      the others are written (with the engine's syncs off, a station alone holds the bytes it
//      appends until the next sync of their file: held_appends.h);
//   3. with other stations, once they were told of the change (the companion's areas), the
//      log's mark says that every record up to this one is in place and published.
//
// One sync per change: N.DAT and N.IX are synced only at a checkpoint, which syncs them, then
// zeroes the journal's header: the log is then empty, and the files alone hold every change.
// A checkpoint comes when the log has grown past its bound (at the unlock that took it there),
// at every close and at the open that finds a log. Its writes are made under the write lock
// (at open under the open lock), so no station appends meanwhile.
//
// The update-in-progress byte keeps its meaning for the files as other programs read them:
// it is set (without a sync) by a stretch's first change and cleared by the block 0 that ends
// its commit, as before. After a power cut the engine does not rely on it: whatever of the
// in-place writes since the last checkpoint reached the disk, each came after its record was
// on the disk, so the log holds everything to finish them. OpenKeyedFile applies every whole
// record of a log it finds, in order, before anything reads the files, stopping at the first
// one torn, of another cycle or out of sequence; applying an image that is already in place
// changes nothing. With several stations, a lock or read that finds a whole record past the
// mark (its station died between its journal and its mark) applies the records from the mark
// on under the write lock and checkpoints. The mark is written without a sync and is trusted
// only by live stations, never at open (a power cut may keep a mark whose blocks it lost).
//
// N.JNL layout (little-endian), "SHJ3":
//   header, 64 bytes at offset 0; zero when the log is empty:
//     0  4  magic "SHJ3"
//     4  4  zero
//     8  8  epoch: a number drawn afresh for every cycle (from one checkpoint to the next)
//    16  4  record length of the data file   } the log belongs to this file set
//    20  4  key count                        }
//    24  8  checksum over bytes 0..23
//    32  8  mark: epoch                                     } rewritten after each commit of
//    40  8  mark: sequence of the last record published     } a station sharing the files;
//    48  8  mark: offset just after that record             } {epoch, 0, 64} in a new log
//    56  8  mark: checksum over bytes 32..55
//   records, the first at offset 64, each just after the one before:
//     0  4  magic "SHC3"
//     4  4  entry count
//     8  8  body length in bytes (the entries)
//    16  8  epoch of the cycle
//    24  8  sequence: 1 for the first record of a cycle, one more for each next
//    32  8  checksum over bytes 0..31 and the body
//    40     entries in file order, N.DAT first: in each 4 KiB block the change touched, the bytes
//           from the first that differs from the file to the last (to the block's end where
//           the file grows), in N.IX cut where 128 or more bytes in a row are unchanged (two
//           indexes' headers in one block, a page's count and entries shifted far down it);
//           the entries of a page that moved are taken as written, without comparing;
//           runs that meet, and runs in two blocks that follow each other with at most 2 KiB
//           of unchanged bytes between them (taken along), are one entry:
//       0  1  file: 0 N.DAT, 1 N.IX
//       1  3  zero
//       4  4  length in bytes
//       8  8  offset in the file
//      16     the bytes as they are after the change
// A new cycle writes its header and its first record in one write from offset 0. The journal's
// space is kept from one cycle to the next (and grown ahead in steps), so that appending in the
// steady state changes no file size and its sync has no metadata to write. The bytes after the
// last record are stale (another cycle's records, or zeros) and are never applied.
// Every checksum is a 64-bit hash taking 8 bytes at a time (four lanes of multiply and rotate,
// a final mix; see journal.cpp).
//
// Earlier layouts held one change, overwritten by each commit: a 32-byte header ("SHJ1" or
// "SHJ2", entry count, body length, record length, key count, checksum at 24; "SHJ1" with
// FNV-1a 64 over single bytes) and the entries as above, one whole block each (at most 4096
// bytes at a multiple of 4096). A whole one left by an
// earlier build is still finished at open (a torn one is not), and the next commit starts a log.
// A file set whose journal header is zero (or that has no N.JNL) has nothing to replay. N.DAT,
// N.IX and N.DIA keep their own layouts byte for byte; a store without N.JNL opens as it always
// did and gets one; a file set closed normally has a zeroed journal header.
#pragma once

#include <string>

#include "isam/keyed_file.h"

namespace stockhand {

// Commits the change held in the file's overlays (steps 1 and 2). Bytes equal to the file are
// left out; a change of nothing but the update-in-progress byte writes that byte alone. On
// success the overlays are empty. On failure *committed tells whether the record was already
// on disk (the change will be finished by the next open or lock, and must not be given up);
// the overlays keep the change for another try. Without N.JNL the blocks are written in place
// with syncs around the update-in-progress byte instead.
[[nodiscard]] Code CommitChange(KeyedFile& f, bool* committed);
// Step 3, once the other stations were told: the mark covers this station's last record (only
// with other stations; alone, this station knows its log). An old layout's header is zeroed.
[[nodiscard]] Code MarkJournalPublished(KeyedFile& f);
// Puts the bytes a commit held back (held_appends.h) onto N.DAT and N.IX, as a close must.
[[nodiscard]] Code PutHeldAppends(KeyedFile& f);
// Whether this station's log has grown past the bound at which it checkpoints (a far lower
// one with the engine's syncs off).
bool JournalCheckpointDue(const KeyedFile& f);
// Under the write lock: applies any record past what is known to be in place, syncs N.DAT and
// N.IX and empties the log. Nothing to do without a log.
[[nodiscard]] Code CheckpointJournal(KeyedFile& f);
// Gives the change in the overlays up: the file is as its last commit left it (the
// update-in-progress byte cleared again, the cached pages and headers read anew).
[[nodiscard]] Code GiveUpChange(KeyedFile& f);

// At open: finishes what a journal found beside the files holds (a log: every whole record in
// order, then a checkpoint; an old layout: its one change, with the same order of syncs as its
// commit, then its header zeroed). *replayed tells whether anything was applied. `index` may be
// nullptr when the file set has no N.IX. 10190 when the journal claims to be whole but names
// blocks outside the files it belongs to or another file set.
[[nodiscard]] Code ReplayJournal(FileIo& journal, FileIo& data, FileIo* index, bool* replayed);
// A quick look for another station's unfinished commit: an old layout's header is set, or the
// log holds a record past its mark (or a mark that cannot be read).
[[nodiscard]] bool JournalUnfinished(KeyedFile& f);
// Under the write lock: finishes another station's unfinished commit and checkpoints.
[[nodiscard]] Code FinishUnfinishedCommit(KeyedFile& f);

// For tests: the log is checkpointed once it is past `bytes` (0: the engine's own bound), so
// that checkpoints and new cycles come every few changes.
void SetJournalBoundForTest(uint64_t bytes);

// Creates N.JNL (empty) and makes it and its directory entry durable; 0 or an errno value.
[[nodiscard]] int CreateJournalFile(FileSystem& fs, const std::string& path,
                                     std::unique_ptr<FileIo>* io);

}  // namespace stockhand
