/*
 * Turns part and reorder records into engine calls, with changes made under the lock of their
 * file. Look-ups and reads loop until no further retry is asked for, then judge the last engine
 * status. Changes hold a LockedFile and finish with an explicit unlock, whose result decides
 * between kOk and kFailed; early returns leave the release to the destructor. The engine status is
 * shared, so it has to be examined before the next engine call.
 */
#include "inventory/parts_store.h"

#include "isam/engine.h"
#include "isam/status.h"
#include "shell/lock_retry.h"

namespace stockhand {
namespace {

// PARTS and REORDER share this key form, so one part number finds its entry in both.
std::string PartKey(std::string_view number) {
  return MakeKey(number, kPartNumberKeyWidth);
}
std::string DescriptionKey(std::string_view description) {
  return MakeKey(description, kDescriptionKeyWidth);
}

// A key removal that finds its entry already gone has nothing left to do.
bool KeyGone() {
  return EngineOk() || EngineError() == kIsamNoSuchEntry;
}

}  // namespace

LockedFile::LockedFile(Shell& shell, KeyedFile* file)
    : file_(file), held_(LockWithRetry(shell, file)) {}

LockedFile::~LockedFile() {
  Unlock();
}

bool LockedFile::Unlock() {
  if (!held_) return true;
  // Cleared before the release, so the destructor does not unlock a second time, even when this
  // release fails.
  held_ = false;
  UnlockFile(file_);
  return EngineOk();
}

bool PartsStore::FindPart(std::string_view number, int32_t& ref, bool ask) {
  const std::string key = PartKey(number);
  do {
    LookupKey(files_.parts, kPartNumberKey, ref, key);
  } while (RetryIfLocked(shell_, ask));
  return EngineOk();
}

bool PartsStore::ReadPart(int32_t ref, PartRecord& part, PartBytes* bytes, bool ask) {
  // Read into a local buffer so that `part` and `bytes` keep their old values when the read fails.
  PartBytes raw{};
  do {
    ReadRecord(files_.parts, ref, raw.data(), raw.size());
  } while (RetryIfLocked(shell_, ask));
  if (!EngineOk()) return false;
  part = DecodePartRecord(raw.data());
  if (bytes != nullptr) *bytes = raw;
  return true;
}

bool PartsStore::FindReorderEntry(std::string_view part_number, int32_t& ref, bool ask) {
  const std::string key = PartKey(part_number);
  do {
    LookupKey(files_.reorder, kReorderKey, ref, key);
  } while (RetryIfLocked(shell_, ask));
  return EngineOk();
}

bool PartsStore::ReadReorderEntry(int32_t ref, ReorderRecord& entry, bool ask) {
  ReorderBytes raw{};
  do {
    ReadRecord(files_.reorder, ref, raw.data(), raw.size());
  } while (RetryIfLocked(shell_, ask));
  if (!EngineOk()) return false;
  entry = DecodeReorderRecord(raw.data());
  return true;
}

StoreResult PartsStore::RewritePart(int32_t ref, const PartRecord& part) {
  LockedFile lock(shell_, files_.parts);
  if (!lock.held()) return StoreResult::kLockRefused;
  const PartBytes bytes = EncodePartRecord(part);
  RewriteRecord(files_.parts, ref, bytes.data(), bytes.size());
  if (!EngineOk()) return StoreResult::kFailed;
  return lock.Unlock() ? StoreResult::kOk : StoreResult::kFailed;
}

StoreResult PartsStore::RewritePartIfUnchanged(int32_t ref, const PartBytes& loaded,
                                               const PartRecord& part) {
  PartRecord on_file;
  PartBytes now{};
  // A failed read also comes back as kChanged, not kFailed, and nothing is written.
  if (!ReadPart(ref, on_file, &now)) return StoreResult::kChanged;
  if (now != loaded) return StoreResult::kChanged;
  return RewritePart(ref, part);
}

StoreResult PartsStore::AddPart(const PartRecord& part, int32_t& ref) {
  LockedFile lock(shell_, files_.parts);
  if (!lock.held()) return StoreResult::kLockRefused;
  const PartBytes bytes = EncodePartRecord(part);
  InsertRecord(files_.parts, ref, bytes.data(), bytes.size());
  if (!EngineOk()) return StoreResult::kFailed;
  const std::string number_key = PartKey(part.PartNumber);
  InsertKey(files_.parts, kPartNumberKey, ref, number_key);
  if (!EngineOk()) {
    // Noted before the undo, because RemoveRecord sets the engine status anew.
    const bool duplicate = EngineError() == kIsamDuplicate;
    RemoveRecord(files_.parts, ref);
    ref = 0;
    return duplicate ? StoreResult::kDuplicate : StoreResult::kFailed;
  }
  // A failure here is undone in reverse order, key 1 and then the record. Whatever the engine
  // error, the result is kFailed, since kDuplicate speaks of the part number only.
  InsertKey(files_.parts, kDescriptionKey, ref, DescriptionKey(part.Description));
  if (!EngineOk()) {
    RemoveKey(files_.parts, kPartNumberKey, ref, number_key);
    RemoveRecord(files_.parts, ref);
    ref = 0;
    return StoreResult::kFailed;
  }
  return lock.Unlock() ? StoreResult::kOk : StoreResult::kFailed;
}

StoreResult PartsStore::RemovePart(int32_t ref, const PartRecord& part) {
  {
    LockedFile lock(shell_, files_.parts);
    if (!lock.held()) return StoreResult::kLockRefused;
    // An entry already gone passes, so a removal that stopped between the two keys can be run
    // again with the same `ref`.
    RemoveKey(files_.parts, kPartNumberKey, ref, PartKey(part.PartNumber));
    if (!KeyGone()) return StoreResult::kFailed;
    RemoveKey(files_.parts, kDescriptionKey, ref, DescriptionKey(part.Description));
    if (!KeyGone()) return StoreResult::kFailed;
    RemoveRecord(files_.parts, ref);
    if (!EngineOk()) return StoreResult::kFailed;
    if (!lock.Unlock()) return StoreResult::kFailed;
  }
  // The PARTS lock is released by now, so this function does not hold both file locks together. A
  // failure or refused lock from here on means the part itself is already removed.
  return RemoveReorderEntry(part.PartNumber);
}

StoreResult PartsStore::AddReorderEntry(const ReorderRecord& entry) {
  LockedFile lock(shell_, files_.reorder);
  if (!lock.held()) return StoreResult::kLockRefused;
  const ReorderBytes bytes = EncodeReorderRecord(entry);
  int32_t ref = 0;
  InsertRecord(files_.reorder, ref, bytes.data(), bytes.size());
  if (!EngineOk()) return StoreResult::kFailed;
  InsertKey(files_.reorder, kReorderKey, ref, PartKey(entry.PartNumber));
  if (!EngineOk()) {
    const bool duplicate = EngineError() == kIsamDuplicate;
    RemoveRecord(files_.reorder, ref);
    return duplicate ? StoreResult::kDuplicate : StoreResult::kFailed;
  }
  return lock.Unlock() ? StoreResult::kOk : StoreResult::kFailed;
}

StoreResult PartsStore::RemoveReorderEntry(std::string_view part_number) {
  int32_t ref = 0;
  if (!FindReorderEntry(part_number, ref)) {
    // Class 1 means there is no entry, so the goal is already reached; other look-up errors are
    // failures.
    return ErrorClass() == 1 ? StoreResult::kOk : StoreResult::kFailed;
  }
  LockedFile lock(shell_, files_.reorder);
  if (!lock.held()) return StoreResult::kLockRefused;
  RemoveKey(files_.reorder, kReorderKey, ref, PartKey(part_number));
  // Unlike in RemovePart, a missing key counts as a failure here, because the look-up has just
  // found it.
  if (!EngineOk()) return StoreResult::kFailed;
  RemoveRecord(files_.reorder, ref);
  if (!EngineOk()) return StoreResult::kFailed;
  return lock.Unlock() ? StoreResult::kOk : StoreResult::kFailed;
}

}  // namespace stockhand
