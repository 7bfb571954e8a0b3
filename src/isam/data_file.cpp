// Data file N.DAT: fixed-length records in numbered slots, slot 0 holding the DataHeader.
//
// Invariants (proved by CheckKeyedFile):
//   D1 record length >= 21 and key count 0..100;
//   D2 the free chain runs from first free through slot links (the first four bytes of a freed
//      slot) to -1, visits each slot at most once, only slots 1..slots used, and is exactly
//      free count long;
//   D3 the file holds at least slots used + 1 whole slots.
// Slot allocation is last-in first-out and is shared with the index pages (part k > 0).
#include <cerrno>
#include <cstdint>

#include "base/bytes.h"
#include "base/exit_hooks.h"
#include "isam/keyed_file.h"
#include "isam/status_internal.h"

namespace stockhand {

Code CodeForErrno(int err, uint8_t dos_function) {
  if (err == ENOMEDIUM || err == ENXIO) return kIsamDriveNotReady;
  NoteDosError(err, dos_function);
  return kIsamFileCall;
}

static constexpr size_t kTransferPiece = 65520;

Code ReadExact(FileIo& f, uint64_t offset, void* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    size_t piece = n - done < kTransferPiece ? n - done : kTransferPiece;
    size_t got = 0;
    int err = f.ReadAt(offset + done, static_cast<uint8_t*>(buf) + done, piece, &got);
    if (err) return CodeForErrno(err, kDosRead);
    if (got < piece) return kIsamShortRead;
    done += piece;
  }
  return 0;
}

Code ReadMappedOrExact(FileIo& f, uint64_t offset, void* buf, size_t n) {
  return f.ReadFromMap(offset, buf, n) ? 0 : ReadExact(f, offset, buf, n);
}

Code WriteExact(FileIo& f, uint64_t offset, const void* buf, size_t n) {
  // Inside the file, through its writable map without a file call; else (past the end, no
  // map, a map write that met a fault) with write calls, which report what went wrong.
  if (n && f.WriteToMap(offset, buf, n)) return 0;
  return WriteExactByCalls(f, offset, buf, n);
}

Code WriteChangedExact(FileIo& part, uint64_t offset, const void* buf, size_t n) {
  int err = static_cast<ChangeOverlay&>(part).WriteChanged(offset, buf, n);
  return err ? CodeForErrno(err, kDosWrite) : 0;
}

Code WriteExactByCalls(FileIo& f, uint64_t offset, const void* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    size_t piece = n - done < kTransferPiece ? n - done : kTransferPiece;
    size_t put = 0;
    int err = f.WriteAt(offset + done, static_cast<const uint8_t*>(buf) + done, piece, &put);
    if (err) return CodeForErrno(err, kDosWrite);
    if (put < piece) return kIsamShortWrite;
    done += piece;
  }
  return 0;
}

Code WriteFill(FileIo& f, uint64_t offset, uint64_t n) {
  static const uint8_t kZeros[1024] = {};
  for (uint64_t done = 0; done < n;) {
    size_t piece = n - done < sizeof kZeros ? static_cast<size_t>(n - done) : sizeof kZeros;
    Code c = WriteExact(f, offset + done, kZeros, piece);
    if (c) return c;
    done += piece;
  }
  return 0;
}

// ---- Headers --------------------------------------------------------------------------------

Code WriteDataHeader(KeyedFile& f, uint8_t update_byte) {
  const PartDescriptor& d = f.parts[0];
  DataHeader h{d.first_free, d.free_count, d.slots_used, d.slot_size, f.key_count, update_byte};
  uint8_t bytes[kDataHeaderSize];
  EncodeDataHeader(h, bytes);
  // As an index's header (WriteIndexHeader): too short to be worth comparing.
  Code c = WriteChangedExact(*f.data.io, 0, bytes, sizeof bytes);
  if (c == 0) {
    f.parts[0].header_dirty = false;
    f.parts[0].changed_under_lock = true;
  }
  return c;
}

Code WriteIndexHeader(KeyedFile& f, int key) {
  PartDescriptor& d = f.parts[key];
  IndexHeader h{d.first_free, d.free_count, d.slots_used,
                d.slot_size,  d.root,       d.duplicates ? uint8_t{1} : uint8_t{0},
                d.entry_count};
  uint8_t bytes[kIndexHeaderSize];
  EncodeIndexHeader(h, bytes);
  // Its entry count moves at nearly every change. A header is shorter than any stretch the
  // commit would cut out of a run it compares, so it goes in as a changed run, taken whole,
  // with no copy of the file's bytes under it.
  Code c = WriteChangedExact(*f.index.io, static_cast<uint64_t>(d.section_offset), bytes,
                             sizeof bytes);
  if (c == 0) {
    d.header_dirty = false;
    d.changed_under_lock = true;
  }
  return c;
}

// A chain link or slot number read from a header must lie inside the part.
static bool ValidLink(int32_t link, int32_t slots_used) {
  return link == -1 || (link >= 1 && link <= slots_used);
}

bool PlausibleDataHeader(const DataHeader& h) {
  return h.record_length >= kMinRecordLength && h.slots_used >= 0 && h.slots_used < INT32_MAX &&
         h.free_count >= 0 && h.free_count <= h.slots_used && ValidLink(h.first_free, h.slots_used);
}

bool PlausibleIndexHeader(const IndexHeader& h) {
  return h.pages_used >= 0 && h.free_count >= 0 && h.free_count <= h.pages_used &&
         ValidLink(h.first_free, h.pages_used) && h.root >= 0 && h.root <= h.pages_used &&
         h.entry_count >= 0;
}

Code ReadPartHeader(KeyedFile& f, int part) {
  PartDescriptor& d = f.parts[part];
  if (part == 0) {
    uint8_t bytes[kDataHeaderSize];
    Code c = ReadExact(*f.data.io, 0, bytes, sizeof bytes);
    if (c) return c;
    DataHeader h = DecodeDataHeader(bytes);
    // A header read again (changes of another station, a repair) must keep the record length
    // the callers' buffers were sized by.
    if (d.slot_size != 0 && h.record_length != d.slot_size) return kIsamDamaged;
    if (!PlausibleDataHeader(h)) return kIsamDamaged;
    d.first_free = h.first_free;
    d.free_count = h.free_count;
    d.slots_used = h.slots_used;
    d.slot_size = h.record_length;
  } else {
    uint8_t bytes[kIndexHeaderSize];
    Code c = ReadExact(*f.index.io, static_cast<uint64_t>(d.section_offset), bytes, sizeof bytes);
    if (c) return c;
    IndexHeader h = DecodeIndexHeader(bytes);
    int k = KeyLengthForPageSize(h.page_size);
    if (k == 0) return kIsamBadPageSize;
    if (d.slot_size != 0 && h.page_size != d.slot_size) return kIsamDamaged;  // rows as opened
    if (!PlausibleIndexHeader(h)) return kIsamDamaged;
    d.first_free = h.first_free;
    d.free_count = h.free_count;
    d.slots_used = h.pages_used;
    d.slot_size = h.page_size;
    d.root = h.root;
    d.duplicates = h.duplicates != 0;
    d.entry_count = h.entry_count;
    d.key_length = k;
  }
  d.free_chain.Forget();
  d.header_dirty = false;
  return 0;
}

// The byte goes to N.DAT at once (the change's other writes wait in the overlay), so that the
// file says "in the middle of an update" while the stretch is open.
Code BeginChange(KeyedFile& f) {
  if (f.update_begun) return 0;
  uint8_t one = 1;
  int err = DataOverlay(f).WriteThrough(20, &one, 1);
  if (err) return CodeForErrno(err, kDosWrite);
  f.update_begun = true;
  return 0;
}

Code NoteChangeOutcome(KeyedFile* f, Code c) {
  if (c && ErrorClassOf(c) >= 2 && IsOpenFile(f) && f->station && f->station->write_locked)
    f->change_failed = true;
  return c;
}

// ---- Slots ----------------------------------------------------------------------------------

static FileIo& PartIo(KeyedFile& f, int part) {
  return part == 0 ? *f.data.io : *f.index.io;
}

static uint64_t SlotPosition(const KeyedFile& f, int part, int32_t slot) {
  if (part == 0) return static_cast<uint64_t>(slot) * static_cast<uint64_t>(f.parts[0].slot_size);
  return PagePosition(f, part, slot);
}

// Walks the free chain from first free to its end, noting each slot; a link outside the slots
// used or a slot met twice (a loop) is damage. Each step costs a read, so it runs only at the
// first reuse of a slot after the header was read.
static Code MapFreeChain(KeyedFile& f, int part) {
  PartDescriptor& d = f.parts[part];
  d.free_chain.Forget();
  for (int32_t s = d.first_free; s != -1;) {
    uint8_t link[4];
    Code c = ValidLink(s, d.slots_used) && !d.free_chain.Has(s)
                 ? ReadExact(PartIo(f, part), SlotPosition(f, part, s), link, 4)
                 : kIsamDamaged;
    if (c) {
      d.free_chain.Forget();
      return c;
    }
    d.free_chain.Put(s);
    s = GetI32(link);
  }
  d.free_chain.known = true;
  return 0;
}

Code AllocateSlot(KeyedFile& f, int part, int32_t* slot) {
  PartDescriptor& d = f.parts[part];
  if (d.first_free == -1) {
    // No file holds that many slots; and RecordSlotCount (slots used + 1) must stay a number.
    if (d.slots_used >= INT32_MAX - 1) return kIsamDamaged;
    int32_t n = d.slots_used + 1;
    if (part > 0 && n > f.row_count) {
      Code c = WriteFill(*f.index.io, static_cast<uint64_t>(n) * static_cast<uint64_t>(f.row_size),
                         static_cast<uint64_t>(f.row_size));
      if (c) return c;
      f.row_count = n;
    }
    if (!d.free_chain.known) {  // an empty chain is known whole
      d.free_chain.Forget();
      d.free_chain.known = true;
    }
    d.header_dirty = true;
    d.slots_used = n;
    d.last_slot_reused = false;
    *slot = n;
    return 0;
  }
  if (!d.free_chain.known) {
    Code c = MapFreeChain(f, part);
    if (c) return c;
  }
  uint8_t link[4];
  Code c = ReadExact(PartIo(f, part), SlotPosition(f, part, d.first_free), link, 4);
  if (c) return c;
  int32_t next = GetI32(link);
  bool next_on_chain = next == -1 || (next != d.first_free && d.free_chain.Has(next));
  if (!ValidLink(next, d.slots_used) || !next_on_chain || !d.free_chain.Has(d.first_free) ||
      d.free_count <= 0)
    return kIsamDamaged;
  d.free_chain.Take(d.first_free);
  d.header_dirty = true;
  *slot = d.first_free;
  d.first_free = next;
  d.free_count -= 1;
  d.last_slot_reused = true;
  return 0;
}

void UndoAllocation(KeyedFile& f, int part, int32_t slot) {
  PartDescriptor& d = f.parts[part];
  if (d.last_slot_reused) {
    d.first_free = slot;  // its link on disk was never overwritten
    d.free_count += 1;
    if (d.free_chain.known) d.free_chain.Put(slot);
  } else {
    d.slots_used -= 1;
  }
}

Code FreeSlot(KeyedFile& f, int part, int32_t slot) {
  PartDescriptor& d = f.parts[part];
  d.header_dirty = true;
  uint8_t link[4];
  PutI32(link, d.first_free);
  // The link takes the place of the first bytes of a record or page, which it differs from: it
  // goes in as a changed run, without reading those bytes out of the file to compare.
  Code c = WriteChangedExact(PartIo(f, part), SlotPosition(f, part, slot), link, sizeof link);
  if (c) {
    d.free_chain.Forget();  // the write may have torn the slot's first bytes
    return c;
  }
  // A slot freed twice closes a loop: the next reuse walks the chain again and refuses it.
  if (d.free_chain.Has(slot)) d.free_chain.Forget();
  if (d.free_chain.known) d.free_chain.Put(slot);
  d.first_free = slot;
  d.free_count += 1;
  return 0;
}

Code WriteOutIndexes(KeyedFile& f) {
  Code c = Engine().cache.WriteFile(&f, 0);
  if (c) return c;
  for (int k = 1; k <= f.key_count; ++k) {
    if (!f.parts[k].header_dirty) continue;
    c = WriteIndexHeader(f, k);
    if (c) return c;
  }
  return 0;
}

// ---- Record operations ----------------------------------------------------------------------

static bool WriteLocked(const KeyedFile* f) {
  return f->station && f->station->write_locked;
}

// After a failed record write: an appended slot is given back to the end of the file; a slot
// from the free chain goes back on it only when its link can be written again, since the failed
// write may have torn through the link before it stopped. Otherwise the slot stays off the chain.
static void GiveBackRecordSlot(KeyedFile& f, int32_t slot) {
  PartDescriptor& d = f.parts[0];
  if (d.last_slot_reused) {
    uint8_t link[4];
    PutI32(link, d.first_free);
    if (WriteExact(*f.data.io, SlotPosition(f, 0, slot), link, 4) != 0) return;
  }
  UndoAllocation(f, 0, slot);
}

static Code InsertRecordCode(KeyedFile* f, int32_t& ref, const uint8_t* record) {
  if (!IsOpenFile(f)) return kIsamNotOpen;
  if (!WriteLocked(f)) return kIsamInsertRecordUnlocked;
  Code c = BeginChange(*f);
  int32_t n = 0;
  if (c == 0) c = AllocateSlot(*f, 0, &n);
  if (c) return AsOperation(c, kIsamInsertRecordFailed);
  // A new record differs from what its slot held (zeros past the file's end, or a record removed
  // before, whose first bytes are the free chain's link) in nearly all its bytes: the commit
  // takes it whole, without copying the slot's old bytes out of the file to compare them.
  c = WriteChangedExact(*f->data.io, SlotPosition(*f, 0, n), record,
                        static_cast<size_t>(f->parts[0].slot_size));
  if (c) {
    GiveBackRecordSlot(*f, n);
    return AsOperation(c, kIsamInsertRecordFailed);
  }
  ref = n;
  return 0;
}

void PrefetchRecord(KeyedFile& f, int32_t ref) {
  if (ref > 0)
    f.data.io->PrefetchFromMap(SlotPosition(f, 0, ref), static_cast<size_t>(f.parts[0].slot_size));
}

// The record comes through N.DAT's shared map (the overlay's held blocks over it while a change
// is open), a read call only when the map cannot give it. Outside the write lock the read runs
// under the station's own-area lock (BeginRead), which no other station's change can hold at the
// same time; and the map shows the operating system's cache of the file, which another station's
// writes (pwrite) update before its unlock, so the bytes are those a read call would return.
static Code ReadRecordCode(KeyedFile* f, int32_t ref, uint8_t* record) {
  if (!IsOpenFile(f)) return kIsamNotOpen;
  Code c = BeginRead(*f, kIsamReadRecordFailed);
  if (c) return c;
  if (ref < 0)
    c = kIsamShortRead;
  else
    c = ReadMappedOrExact(*f->data.io, SlotPosition(*f, 0, ref), record,
                          static_cast<size_t>(f->parts[0].slot_size));
  c = AsOperation(c, kIsamReadRecordFailed);
  Code end = EndRead(*f);
  return c ? c : end;
}

static Code RewriteRecordCode(KeyedFile* f, int32_t ref, const uint8_t* record) {
  if (!IsOpenFile(f)) return kIsamNotOpen;
  if (!WriteLocked(f)) return kIsamRewriteUnlocked;
  if (ref < 1 || ref > f->parts[0].slots_used) return kIsamRewriteZero;
  Code c = BeginChange(*f);
  if (c == 0)
    c = WriteExact(*f->data.io, SlotPosition(*f, 0, ref), record,
                   static_cast<size_t>(f->parts[0].slot_size));
  return AsOperation(c, kIsamRewriteFailed);
}

static Code RemoveRecordCode(KeyedFile* f, int32_t ref) {
  if (!IsOpenFile(f)) return kIsamNotOpen;
  if (!WriteLocked(f)) return kIsamRemoveRecordUnlocked;
  if (ref < 1 || ref > f->parts[0].slots_used) return kIsamRemoveZero;
  Code c = BeginChange(*f);
  if (c == 0) c = FreeSlot(*f, 0, ref);
  return AsOperation(c, kIsamRemoveRecordFailed);
}

void InsertRecord(KeyedFile* file, int32_t& ref, const uint8_t* record) {
  TerminationGuard guard;
  BeginStatus();
  FinishStatus(NoteChangeOutcome(file, InsertRecordCode(file, ref, record)));
}

void ReadRecord(KeyedFile* file, int32_t ref, uint8_t* record) {
  TerminationGuard guard;
  BeginStatus();
  FinishStatus(ReadRecordCode(file, ref, record));
}

// The caller's record buffer does not fit the file's record length.
static bool WrongSize(const KeyedFile* file, size_t record_size) {
  return IsOpenFile(file) && static_cast<size_t>(file->parts[0].slot_size) != record_size;
}

void ReadRecord(KeyedFile* file, int32_t ref, uint8_t* record, size_t record_size) {
  TerminationGuard guard;
  BeginStatus();
  FinishStatus(WrongSize(file, record_size) ? kIsamDamaged : ReadRecordCode(file, ref, record));
}

void InsertRecord(KeyedFile* file, int32_t& ref, const uint8_t* record, size_t record_size) {
  TerminationGuard guard;
  BeginStatus();
  FinishStatus(
      WrongSize(file, record_size) ? kIsamDamaged : NoteChangeOutcome(file, InsertRecordCode(file, ref, record)));
}

void RewriteRecord(KeyedFile* file, int32_t ref, const uint8_t* record, size_t record_size) {
  TerminationGuard guard;
  BeginStatus();
  FinishStatus(
      WrongSize(file, record_size) ? kIsamDamaged : NoteChangeOutcome(file, RewriteRecordCode(file, ref, record)));
}

void RewriteRecord(KeyedFile* file, int32_t ref, const uint8_t* record) {
  TerminationGuard guard;
  BeginStatus();
  FinishStatus(NoteChangeOutcome(file, RewriteRecordCode(file, ref, record)));
}

void RemoveRecord(KeyedFile* file, int32_t ref) {
  TerminationGuard guard;
  BeginStatus();
  FinishStatus(NoteChangeOutcome(file, RemoveRecordCode(file, ref)));
}

int32_t RecordSlotCount(KeyedFile* file) {
  BeginStatus();
  if (!IsOpenFile(file)) {
    FinishStatus(kIsamNotOpen);
    return 0;
  }
  return file->parts[0].slots_used + 1;
}

}  // namespace stockhand
