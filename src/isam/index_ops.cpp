// The public key operations: key-number and lock checks, the read-only calls' temporary lock,
// and the translation of inner results into each operation's own codes.
#include "base/exit_hooks.h"
#include "isam/index_tree.h"
#include "isam/status_internal.h"

namespace stockhand {
namespace {

// Carries each public key operation from its checks to a final status code. RunOperation frames
// them all, and inside it an operation takes one of three ways. Reads go through ReadOnlyKeyOp,
// which brackets the work with BeginRead and EndRead; changes go through ChangeKeyOp, which
// expects the caller to hold the write lock already; the rewind and refind calls touch only fields
// in memory. Key numbers run from 1 to key_count, and parts[k] is used only after that check. The
// operations share each part's position, which failures mark invalid.
bool BadKey(const KeyedFile* f, int k) {
  return k < 1 || k > f->key_count;
}

// Common frame of a read-only key operation: open and key checks, BeginRead/EndRead, and the
// position left invalid after a failure that is not an ordinary answer.
template <class Body>
Code ReadOnlyKeyOp(KeyedFile* f, int k, Code bad_key, Code op_code, Body body) {
  // This check must come first, because BadKey already reads the file's key count.
  if (!IsOpenFile(f)) return kIsamNotOpen;
  if (BadKey(f, k)) return bad_key;
  Code c = BeginRead(*f, op_code);
  if (c) return c;
  c = body();
  // Class 1 codes are ordinary answers, such as a key that is not there: they pass unchanged and
  // leave the position alone. Other failures are turned into the operation's own code.
  if (c != 0 && ErrorClassOf(c) != 1) {
    f->parts[k].position_valid = false;
    c = AsOperation(c, op_code);
  }
  // Runs after a failed body too, so that each successful BeginRead is matched. The body's code
  // takes precedence over this one.
  Code end = EndRead(*f);
  return c ? c : end;
}

template <class Body>
void RunOperation(Body body) {
  // Declared first, so the guard lasts until the status has been finished.
  TerminationGuard guard;
  BeginStatus();
  FinishStatus(body());
}

// Both keys go through MakePair so that they are compared in the form the index stores; the record
// number 0 plays no part.
bool SameKey(std::string_view a, std::string_view b) {
  SearchPair pa = MakePair(a, 0), pb = MakePair(b, 0);
  return CompareKeys(pa.key, pb.key) == 0;
}

Code LookupBody(KeyedFile& f, int k, int32_t& ref, std::string_view key) {
  bool found;
  int32_t got = 0;
  Code c = SearchIndex(f, k, MakePair(key, 0), &found, &got);
  // With duplicates the record number belongs to the entry, so the search for number 0 normally
  // stops just before the first entry of the key. Given A with records 5 and 9, it finds no pair
  // A, 0; the next entry is A, 5, its key matches, and 5 is the answer.
  if (c == 0 && !found && f.parts[k].duplicates) {
    int32_t next_ref = 0;
    std::string next_key;
    c = NextEntry(f, k, next_ref, next_key);
    if (c == 0 && SameKey(next_key, key)) {
      found = true;
      got = next_ref;
    }
  }
  // Running off the end of the index and meeting a different key both mean that the key is absent.
  if ((c == 0 && !found) || ErrorClassOf(c) == 1) return kIsamNoKey;
  if (c == 0) {
    ref = got;
    PrefetchRecord(f, got);  // the caller reads it next, as a rule
  }
  return c;
}

// A step of a walk that found an entry: its record is read next, as a rule.
Code Stepped(KeyedFile& f, Code c, int32_t ref) {
  if (c == 0) PrefetchRecord(f, ref);
  return c;
}

// Searches from record number 0 upwards, so that the first of several equal keys is found. The
// caller's ref changes only on success.
Code SeekBody(KeyedFile& f, int k, int32_t& ref, std::string& key) {
  int32_t r = 0;
  Code c = SeekPair(f, k, r, key, 1);
  if (ErrorClassOf(c) == 1) return kIsamNoKeyAtOrAfter;
  if (c == 0) ref = r;
  return c;
}

Code ChangeKeyOp(KeyedFile* f, int k, Code bad_key, Code unlocked, Code op_code,
                 std::string_view key, Code (*body)(KeyedFile&, int, int32_t, std::string_view),
                 int32_t ref) {
  if (!IsOpenFile(f)) return kIsamNotOpen;
  if (BadKey(f, k)) return bad_key;
  if (!f->station || !f->station->write_locked) return unlocked;
  // The cut to 30 comes before the length check, so the check sees the shortened key. An index
  // with keys of 10 still refuses an insertion of 12 characters.
  if (key.size() > 30) key = key.substr(0, 30);
  // The code for a bad key number also tells the two callers apart: insertion checks the length,
  // removal does not.
  if (bad_key == kIsamBadKeyInsert && static_cast<int>(key.size()) > f->parts[k].key_length)
    return kIsamKeyTooLong;
  Code c = BeginChange(*f);
  if (c == 0) c = body(*f, k, ref, key);
  if (c) f->parts[k].position_valid = false;
  return AsOperation(c, op_code);
}

// Takes no lock, since its callers go on to touch nothing but fields in memory.
Code MemoryKeyOp(KeyedFile* f, int k, Code bad_key) {
  if (!IsOpenFile(f)) return kIsamNotOpen;
  return BadKey(f, k) ? bad_key : 0;
}

}  // namespace

void InsertKey(KeyedFile* file, int key_number, int32_t ref, std::string_view key) {
  RunOperation([&] {
    return NoteChangeOutcome(file, ChangeKeyOp(file, key_number, kIsamBadKeyInsert,
                                               kIsamInsertKeyUnlocked, kIsamInsertKeyFailed, key,
                                               InsertEntry, ref));
  });
}

// Needs the record number as well as the key, because RemoveEntry looks for the exact pair; among
// duplicates the key alone would not say which entry is meant.
void RemoveKey(KeyedFile* file, int key_number, int32_t ref, std::string_view key) {
  RunOperation([&] {
    return NoteChangeOutcome(file, ChangeKeyOp(file, key_number, kIsamBadKeyRemove,
                                               kIsamRemoveKeyUnlocked, kIsamRemoveKeyFailed, key,
                                               RemoveEntry, ref));
  });
}

void LookupKey(KeyedFile* file, int key_number, int32_t& ref, std::string_view key) {
  ref = 0;  // a failed look-up never leaves an earlier record number for the caller to use
  RunOperation([&] {
    return ReadOnlyKeyOp(file, key_number, kIsamBadKeyLookup, kIsamLookupFailed,
                         [&] { return LookupBody(*file, key_number, ref, key); });
  });
}

// Unlike LookupKey, this leaves the caller's ref as it was when nothing is found.
void SeekKey(KeyedFile* file, int key_number, int32_t& ref, std::string& key) {
  RunOperation([&] {
    return ReadOnlyKeyOp(file, key_number, kIsamBadKeySeek, kIsamSeekFailed,
                         [&] { return SeekBody(*file, key_number, ref, key); });
  });
}

void KeyAfter(KeyedFile* file, int key_number, int32_t& ref, std::string& key) {
  RunOperation([&] {
    return ReadOnlyKeyOp(file, key_number, kIsamBadKeyAfter, kIsamKeyAfterFailed, [&] {
      return Stepped(*file, NextEntry(*file, key_number, ref, key), ref);
    });
  });
}

void KeyBefore(KeyedFile* file, int key_number, int32_t& ref, std::string& key) {
  RunOperation([&] {
    return ReadOnlyKeyOp(file, key_number, kIsamBadKeyBefore, kIsamKeyBeforeFailed, [&] {
      return Stepped(*file, PreviousEntry(*file, key_number, ref, key), ref);
    });
  });
}

// The caller's ref takes part in the search, where SeekKey starts from 0, so a walk can resume at
// one particular entry among equal keys.
void SeekKeyAndRef(KeyedFile* file, int key_number, int32_t& ref, std::string& key,
                   int16_t direction) {
  RunOperation([&] {
    return ReadOnlyKeyOp(file, key_number, kIsamBadKeySeekKeyAndRef, kIsamSeekKeyAndRefFailed,
                         [&] { return SeekPair(*file, key_number, ref, key, direction); });
  });
}

void RewindIndex(KeyedFile* file, int key_number) {
  RunOperation([&] {
    Code c = MemoryKeyOp(file, key_number, kIsamBadKeyRewind);
    if (c == 0) {
      // An empty path marked as valid is a position in its own right, unlike the invalid one that
      // a failure or a change leaves behind.
      file->parts[key_number].depth = 0;
      file->parts[key_number].position_valid = true;
    }
    return c;
  });
}

void SetRefind(KeyedFile* file, int key_number) {
  RunOperation([&] {
    Code c = MemoryKeyOp(file, key_number, kIsamBadKeySetRefind);
    if (c == 0) file->parts[key_number].refind = true;
    return c;
  });
}

void ClearRefind(KeyedFile* file, int key_number) {
  RunOperation([&] {
    Code c = MemoryKeyOp(file, key_number, kIsamBadKeyClearRefind);
    if (c == 0) file->parts[key_number].refind = false;
    return c;
  });
}

// The flag keeps the caller's value when the file or the key number is refused.
void GetRefind(KeyedFile* file, int key_number, bool& flag) {
  RunOperation([&] {
    Code c = MemoryKeyOp(file, key_number, kIsamBadKeyGetRefind);
    if (c == 0) flag = file->parts[key_number].refind;
    return c;
  });
}

}  // namespace stockhand
