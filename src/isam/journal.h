// Internal: whole changes. A change (one locked stretch, or one call that changes the files
// without the lock: create, close, the companion repair) collects its writes in the overlays of
// N.DAT and N.IX (change_overlay.h) and commits here:
//
//   1. the changed blocks are written to the journal N.JNL and synced: the change is committed;
//   2. the update-in-progress byte is set on N.DAT and synced, so that no page of the change
//      reaches the disk before it;
//   3. the blocks are written in place (block 0 of N.DAT with the byte still 1), N.DAT and N.IX
//      are synced;
//   4. the byte is cleared; once the other stations were told, the journal's header is zeroed.
//
// Whatever stops the program or the machine, the files then hold either the last committed
// change or, with a whole journal beside them, everything needed to finish it: OpenKeyedFile
// (and, with several stations, the next lock or read of any station) replays a whole journal
// before anything else reads the files. A journal that is torn, zeroed or missing is not
// replayed; nothing was written in place after it, only the update-in-progress byte may be set.
//
// N.JNL layout (little-endian), written whole from offset 0 by every commit:
//   header, 32 bytes:
//     0  4  magic "SHJ2"
//     4  4  entry count
//     8  8  body length in bytes (the entries after the header)
//    16  4  record length of the data file   } the journal belongs to this file set
//    20  4  key count                        }
//    24  8  checksum over bytes 0..23 and the body: a 64-bit hash taking 8 bytes at a time
//           (four lanes of multiply and rotate, a final mix; see journal.cpp)
//   entries, one per changed block:
//     0  1  file: 0 N.DAT, 1 N.IX
//     1  3  zero
//     4  4  length in bytes (1..4096)
//     8  8  offset in the file (a multiple of 4096)
//    16     the block's bytes as they are after the change
// The first layout, "SHJ1", differs only in its checksum (FNV-1a 64 over single bytes); a whole
// one is still finished like any other, a torn one is not, and the next commit writes "SHJ2".
// A file set whose journal header is zero (or that has no N.JNL) has nothing to replay; the
// bytes after a zeroed header are stale and never read. N.DAT, N.IX and N.DIA keep their own
// layouts byte for byte; a store without N.JNL opens as it always did and gets one.
#pragma once

#include <string>

#include "isam/keyed_file.h"

namespace stockhand {

inline constexpr size_t kJournalHeaderSize = 32;

// Commits the change held in the file's overlays (steps 1 to 3 and the clearing of the byte).
// Blocks equal to the file are left out; a change of nothing but the update-in-progress byte
// writes that byte alone. On success the overlays are empty. On failure *committed tells
// whether the journal was already on disk (the change will be finished by the next open or
// lock, and must not be given up); the overlays keep the change for another try.
[[nodiscard]] Code CommitChange(KeyedFile& f, bool* committed);
// Zeroes the journal's header: the committed change is wholly in place and published.
void ForgetJournal(KeyedFile& f);
// Gives the change in the overlays up: the file is as its last commit left it (the
// update-in-progress byte cleared again, the cached pages and headers read anew).
[[nodiscard]] Code GiveUpChange(KeyedFile& f);

// Finishes a whole journal found beside the files: its blocks are written in place with the
// same order of syncs as a commit, then its header is zeroed. *replayed tells whether there was
// one. `index` may be nullptr when the file set has no N.IX. 10190 when the journal claims to be
// whole but names blocks outside the files it belongs to.
[[nodiscard]] Code ReplayJournal(FileIo& journal, FileIo& data, FileIo* index, bool* replayed);
// A quick look for another station's unfinished commit: the journal's header is not zero.
[[nodiscard]] bool JournalHeaderSet(KeyedFile& f);

// Creates N.JNL (empty) and makes it and its directory entry durable; 0 or an errno value.
[[nodiscard]] int CreateJournalFile(FileSystem& fs, const std::string& path,
                                     std::unique_ptr<FileIo>* io);

}  // namespace stockhand
