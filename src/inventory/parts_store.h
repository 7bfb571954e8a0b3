// The parts layer: every read and change of PARTS and REORDER that the counter functions make.
//
// One PartsStore is built over the shell and the two open files. It speaks in PartRecord and
// ReorderRecord, encodes and decodes them, and uses the engine's size-checked record calls, so a
// keyed file of another record length under either name is refused (10190), never overrun. The
// lock and retry rules are built in here once:
//   - a look-up or read is repeated while RetryIfLocked says so (silently, then with the
//     operator's Y/N question when `ask`, else giving up after the silent attempts);
//   - every change is made between LockWithRetry and UnlockFile (LockedFile below); a refused
//     lock is reported by LockWithRetry itself ("ERROR- the file has been locked by another
//     user, ABORTING ") and comes back as kLockRefused, for the caller's own message.
// Records and keys are kept in step: a record is inserted before its keys and removed after
// them; a change that fails half-way (kFailed, kDuplicate) is undone as far as the engine
// allows, so no record is left without its keys.
//
// Nothing here shows a message of its own besides LockWithRetry's and RetryIfLocked's; callers
// say what their function says.
#pragma once

#include <cstdint>
#include <string_view>

#include "inventory/inventory_files.h"
#include "inventory/records.h"
#include "shell/shell.h"

namespace stockhand {

enum class StoreResult {
  kOk,
  kLockRefused,  // LockWithRetry gave up (and said so)
  kChanged,      // the record on file is no longer the one the operator was shown
  kDuplicate,    // AddPart: the part number is already on file
  kFailed,       // an engine call failed; EngineError() tells which
};

// Holds a keyed file's write lock for one change: taken with LockWithRetry on construction,
// released with UnlockFile on destruction (or by Unlock, which reports whether the release and
// the writing out it does succeeded).
class LockedFile {
 public:
  LockedFile(Shell& shell, KeyedFile* file);
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  bool held() const { return held_; }
  // Releases the lock now; true when UnlockFile succeeded. Does nothing (true) when not held.
  bool Unlock();

 private:
  KeyedFile* file_;
  bool held_;
};

class PartsStore {
 public:
  PartsStore(Shell& shell, InventoryFiles& files) : shell_(shell), files_(files) {}

  Shell& shell() { return shell_; }
  KeyedFile* parts() const { return files_.parts; }
  KeyedFile* reorder() const { return files_.reorder; }

  // ---- Look-ups and reads (repeated while RetryIfLocked(ask) asks) ----
  // The record number of the part `number` (MakeKey(number, 20) on key 1). False when it is not
  // on file or the look-up failed (EngineOk() tells which: class 1 is "not on file").
  bool FindPart(std::string_view number, int32_t& ref, bool ask = true);
  // Record `ref` of PARTS; `bytes` receives its 236 bytes as read when given.
  bool ReadPart(int32_t ref, PartRecord& part, PartBytes* bytes = nullptr, bool ask = true);
  // The REORDER entry of `part_number` (its stored 20-character form).
  bool FindReorderEntry(std::string_view part_number, int32_t& ref, bool ask = true);
  bool ReadReorderEntry(int32_t ref, ReorderRecord& entry, bool ask = true);

  // ---- Changes, each under the file's lock ----
  StoreResult RewritePart(int32_t ref, const PartRecord& part);
  // Rewrites only when the record on file is still `loaded` byte for byte (else kChanged).
  StoreResult RewritePartIfUnchanged(int32_t ref, const PartBytes& loaded, const PartRecord& part);
  // Inserts the part with key 1 (part number) and key 2 (description); `ref` receives its
  // record number. A number already on file gives kDuplicate and nothing is added.
  StoreResult AddPart(const PartRecord& part, int32_t& ref);
  // Removes key 1, key 2 and the record of `part` at `ref`, and its REORDER entry when it has
  // one. An index entry already missing does not stop the removal.
  StoreResult RemovePart(int32_t ref, const PartRecord& part);
  // Inserts a REORDER entry with its key.
  StoreResult AddReorderEntry(const ReorderRecord& entry);
  // Removes the REORDER entry of `part_number` with its key; none on file is kOk.
  StoreResult RemoveReorderEntry(std::string_view part_number);

 private:
  Shell& shell_;
  InventoryFiles& files_;
};

}  // namespace stockhand
