// Internal: the control block of an open keyed file, the engine's global state and the checked
// file-call helpers that every engine module shares. Not for callers outside the engine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "isam/change_overlay.h"
#include "isam/engine.h"
#include "isam/file_io.h"
#include "isam/held_appends.h"
#include "isam/layout.h"
#include "isam/page_cache.h"
#include "isam/station_driver.h"

namespace stockhand {

using Code = int16_t;
inline constexpr int kMaxDepth = 8;

struct PathLevel {
  int32_t page;
  int index;  // 0 = before entry 1 of the page
};

// The slots on a part's free chain, as this station last saw the chain whole. Known only while
// the chain is empty or has been walked to its end with no slot met twice since the header was
// read; every allocation and freeing of this station then keeps it exact. A slot is handed out
// only when the chain's next link names a slot still on it, so a chain that loops back to a slot
// handed out before (its link now overwritten by a record or page) is refused, however long the
// loop.
struct FreeChainMap {
  bool known = false;
  std::vector<uint64_t> bits;  // bit s: slot s is on the chain
  void Forget() {
    known = false;
    bits.clear();
  }
  bool Has(int32_t slot) const {
    size_t word = static_cast<size_t>(slot) / 64;
    return word < bits.size() && (bits[word] >> (slot % 64) & 1) != 0;
  }
  void Put(int32_t slot) {
    size_t word = static_cast<size_t>(slot) / 64;
    if (word >= bits.size()) bits.resize(word + 1, 0);
    bits[word] |= uint64_t{1} << (slot % 64);
  }
  void Take(int32_t slot) {
    size_t word = static_cast<size_t>(slot) / 64;
    if (word < bits.size()) bits[word] &= ~(uint64_t{1} << (slot % 64));
  }
};

// One part of a keyed file: part 0 is the data file, part k index k.
struct PartDescriptor {
  int32_t entry_count = 0;
  int32_t first_free = -1;
  int32_t free_count = 0;
  int32_t slots_used = 0;
  int32_t slot_size = 0;
  int32_t root = 0;
  bool duplicates = false;
  bool header_dirty = false;
  bool changed_under_lock = false;
  bool last_slot_reused = false;
  bool refind = false;
  bool position_valid = false;
  int key_length = 0;
  int32_t section_offset = 0;
  PathLevel path[kMaxDepth] = {};
  int depth = 0;
  FreeChainMap free_chain;
};

struct HeldRegion {
  FileIo* file;
  int32_t offset;
  int32_t length;
};

struct StationBlock {
  bool write_locked = false;
  bool refresh_all = false;
  bool areas_present = false;  // N.DIA is known to reach past the last area
  // The update-in-progress byte went back to 0 at an unlock that then failed before the change
  // flags were published: the next unlock still owes the other stations the file-changed bit.
  bool change_unpublished = false;
  // This station's area held no flag when it was last read or written (under the lock held
  // now, no other station writes it): an unlock with nothing to tell needs no write.
  bool own_area_clear = false;
  int32_t all_areas_length = 0;
  int area_size = 0;
  std::vector<HeldRegion> held;
};

// One run of changed bytes: they live in the change's overlay (a commit) or in the journal's body
// read back (a replay), both kept alive while the entry is used.
struct JournalEntry {
  int file;  // 0 N.DAT, 1 N.IX
  uint64_t offset;
  const uint8_t* bytes;
  size_t length;
};

// One piece of a journal record about to be written in place: `length` bytes at `offset` of
// N.DAT (file 0) or N.IX (file 1), lying at `at` in the record's bytes.
struct JournalPiece {
  int file;
  uint64_t offset;
  size_t at;
  size_t length;
};

// What this station knows of the journal's log (journal.h): the cycle it last appended to, the
// sequence and end of its last record there, and the record of the commit in progress, kept
// until it is wholly in place (a commit that failed after its journal writes it again from here).
struct JournalLog {
  uint64_t epoch = 0;  // 0: no cycle known
  uint64_t sequence = 0;
  uint64_t end = 0;
  // The update-in-progress byte is on the disk for this cycle.
  bool byte_durable = false;
  uint64_t allocated = 0;  // the journal's size as last seen: appends inside it need no growth
  std::vector<uint8_t> record;
  std::vector<JournalPiece> pieces;
  // The commit's changed runs, pointing into the overlays: kept from one commit to the next
  // only for their room.
  std::vector<JournalEntry> entries;
};

// N.DAT and N.IX are opened behind a ChangeOverlay (io holds it); N.DIA and N.JNL are not.
struct OpenPart {
  std::unique_ptr<FileIo> io;
  std::string path;
};

struct KeyedFile {
  OpenPart data;
  OpenPart index;
  OpenPart companion;
  OpenPart journal;  // N.JNL (journal.h); no io when it could not be created
  int key_count = 0;
  int32_t row_size = 0;
  int32_t row_count = 0;
  std::vector<PartDescriptor> parts;  // key_count + 1
  bool update_begun = false;
  // A change failed half-way and left the tree in memory incomplete: the file is written out
  // but keeps its update-in-progress byte, so the next open asks for a rebuild.
  bool structure_broken = false;
  // A changing call of the current locked stretch failed with a hard or file-call error: a way
  // out of the program before UnlockFile gives the stretch up rather than keep half of it.
  bool change_failed = false;
  // A commit wrote its journal but not all of its blocks in place: the change stands and is
  // finished by the next open (or lock of another station); it can no longer be given up.
  bool commit_unfinished = false;
  JournalLog log;
  std::unique_ptr<StationBlock> station;
};

inline ChangeOverlay& DataOverlay(KeyedFile& f) {
  return *static_cast<ChangeOverlay*>(f.data.io.get());
}
// N.DAT and N.IX are each a HeldAppendsFile behind the part's overlay.
inline HeldAppendsFile& HeldAppends(OpenPart& part) {
  return static_cast<HeldAppendsFile&>(static_cast<ChangeOverlay&>(*part.io).base());
}
inline void SetHoldingAppends(KeyedFile& f, bool on) {
  HeldAppends(f.data).SetHolding(on);
  if (f.index.io) HeldAppends(f.index).SetHolding(on);
}

struct EngineState {
  PageCache cache;
  std::vector<KeyedFile*> open_files;
  StationDriver* driver = nullptr;
  FileSystem* fs = nullptr;
  bool syncs = true;  // SetEngineSyncs
  bool hook_registered = false;
};
// Inline, as every call of the engine asks for them several times. Never destroyed: the exit
// hook may run from std::exit after static objects are gone.
inline EngineState& Engine() {
  static EngineState* state = new EngineState;
  return *state;
}
FileSystem& EngineFs();
// Every sync the engine makes, of a file and of a directory, goes through these: with the
// engine's syncs off (SetEngineSyncs) they are answered at once, but for the bytes the file
// holds back (held_appends.h), which go onto it all the same: a sync is where the engine needs
// every byte it wrote to be on the file.
[[nodiscard]] inline int EngineSync(FileIo& io) {
  return Engine().syncs ? io.Sync() : io.Flush();
}
[[nodiscard]] inline int EngineSyncDirectory(FileSystem& fs, const std::string& path) {
  return Engine().syncs ? fs.SyncDirectory(path) : 0;
}
// The single-station driver, for an engine that was given no other.
StationDriver& SingleStation();
inline StationDriver& Driver() {
  StationDriver* driver = Engine().driver;
  return driver ? *driver : SingleStation();
}
inline bool IsOpenFile(const KeyedFile* file) {
  if (!file) return false;
  const auto& list = Engine().open_files;
  return std::find(list.begin(), list.end(), file) != list.end();
}

// ---- Checked file calls: 0 or a status code (10070 short read, 10075 short write, 10110 drive
// not ready, 10140 other failures with LastDosError/LastDosFunction noted). Transfers above
// 65520 bytes go in pieces.
[[nodiscard]] Code CodeForErrno(int err, uint8_t dos_function);
[[nodiscard]] Code ReadExact(FileIo& f, uint64_t offset, void* buf, size_t n);
// Reads through the file's shared map when it holds all n bytes (no file call), else with
// ReadExact, which then reports the end of the file or the failure.
[[nodiscard]] Code ReadMappedOrExact(FileIo& f, uint64_t offset, void* buf, size_t n);
[[nodiscard]] Code WriteExact(FileIo& f, uint64_t offset, const void* buf, size_t n);
// WriteExact with write calls only, never through the map (the journal's records; why, at
// AppendRecord).
[[nodiscard]] Code WriteExactByCalls(FileIo& f, uint64_t offset, const void* buf, size_t n);
// ChangeOverlay::WriteChanged of a part's file (its overlay), the errno as a status: bytes that
// nearly all differ from the file's, or too few to be worth comparing (O6 in change_overlay.h).
[[nodiscard]] Code WriteChangedExact(FileIo& part, uint64_t offset, const void* buf, size_t n);
// Writes n fill bytes (0) at offset in pieces of 1024.
[[nodiscard]] Code WriteFill(FileIo& f, uint64_t offset, uint64_t n);
// 10140 inside an operation becomes the operation's own (class 2) code.
inline Code AsOperation(Code c, Code op_code) {
  return c == kIsamFileCall ? op_code : c;
}

// Record `ref` is about to be read (a key operation just gave it): a hint to N.DAT's map.
void PrefetchRecord(KeyedFile& f, int32_t ref);

// ---- Headers (data_file.cpp)
[[nodiscard]] Code WriteDataHeader(KeyedFile& f, uint8_t update_byte);
[[nodiscard]] Code WriteIndexHeader(KeyedFile& f, int key_number);
[[nodiscard]] Code ReadPartHeader(KeyedFile& f, int part);
// Counts and links of a header that a file (or a replayed image) may hold: not negative, free
// count within the slots used, first free -1 or a used slot, the root a used page.
bool PlausibleDataHeader(const DataHeader& h);
bool PlausibleIndexHeader(const IndexHeader& h);
// Sets the update-begun flag and writes byte 1 at offset 20 of N.DAT on the first change.
[[nodiscard]] Code BeginChange(KeyedFile& f);
// The outcome of a changing call: a hard or file-call failure marks the stretch (change_failed).
Code NoteChangeOutcome(KeyedFile* f, Code c);
// Slot allocation and freeing on part `part`'s free chain (records and pages alike).
[[nodiscard]] Code AllocateSlot(KeyedFile& f, int part, int32_t* slot);
[[nodiscard]] Code FreeSlot(KeyedFile& f, int part, int32_t slot);
// Gives back a slot that AllocateSlot just handed out and nothing has used yet.
void UndoAllocation(KeyedFile& f, int part, int32_t slot);
// Writes every dirty page and index header of the file; written headers are marked changed
// under lock. The pages stay cached.
[[nodiscard]] Code WriteOutIndexes(KeyedFile& f);

// Closes without touching the status (engine.cpp); 0 or the first failure code.
[[nodiscard]] Code CloseInternal(KeyedFile* f);

// ---- Companion file and locks (companion.cpp)
// Around a read-only call: own-area lock and refresh when the write lock is not held.
[[nodiscard]] Code BeginRead(KeyedFile& f, Code op_code);
[[nodiscard]] Code EndRead(KeyedFile& f);
[[nodiscard]] Code LockInternal(KeyedFile& f);
[[nodiscard]] Code UnlockInternal(KeyedFile& f);
// Requests the open lock (0, 1) on N.DIA; refused: 10355.
[[nodiscard]] Code TakeOpenLock(KeyedFile& f);
[[nodiscard]] Code ReleaseAllRegions(KeyedFile& f);
// Companion steps of OpenKeyedFile once the data and index files are open.
// `replayed`: the open finished a journal; every station is told and the journal forgotten.
[[nodiscard]] Code FinishOpenProtocol(KeyedFile& f, bool companion_existed, bool replayed);
// The close's commit of what is left (headers) and its checkpoint of the journal, under the
// write lock when the file is shared and the lock can be had; 0 or the first failure.
[[nodiscard]] Code CommitAtClose(KeyedFile& f);
// Gives the locked stretch in progress up (journal.h GiveUpChange) and releases the write lock.
[[nodiscard]] Code AbandonStretch(KeyedFile& f);
// Byte position of page p of index k.
inline uint64_t PagePosition(const KeyedFile& f, int key, int32_t page) {
  return static_cast<uint64_t>(page) * static_cast<uint64_t>(f.row_size) +
         static_cast<uint64_t>(f.parts[key].section_offset);
}

}  // namespace stockhand
