#include "isam/journal.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <ctime>

#include "base/bytes.h"
#include "isam/change_overlay.h"
#include "isam/status_internal.h"
#include "isam/word_hash.h"

namespace stockhand {
namespace {

// Commits append to a "SHJ3" log. Whole "SHJ2" and "SHJ1" journals (one change each; "SHJ1"
// with FNV-1a over single bytes) left by a build before it are still finished at the next open.
constexpr uint8_t kMagic[4] = {'S', 'H', 'J', '2'};
constexpr uint8_t kOldMagic[4] = {'S', 'H', 'J', '1'};
constexpr uint8_t kLogMagic[4] = {'S', 'H', 'J', '3'};
constexpr uint8_t kRecordMagic[4] = {'S', 'H', 'C', '3'};
constexpr size_t kJournalHeaderSize = 32;  // of the old layouts
constexpr size_t kEntryHeaderSize = 16;
constexpr size_t kLogHeaderSize = 64;
constexpr size_t kMarkOffset = 32;
constexpr size_t kRecordHeaderSize = 40;
// A journal claiming more is a torn or foreign header, not a change this engine wrote.
constexpr uint64_t kMaxJournalBody = uint64_t{1} << 30;
// The log is checkpointed at the unlock that takes it past this many bytes: several thousand
// changes (a change's record is a few KiB), so that the checkpoint's two syncs are a small part
// of the syncs. They write every page changed since the last checkpoint, scattered over N.DAT
// and N.IX (one or two pages per change in a large file): with a bound of 4 MiB they came to
// some 50 to 80 us per change in a store of 200,000 parts, on top of the change's own sync.
// Between checkpoints the kernel writes the changed pages back by itself, so a checkpoint after
// a quiet spell finds little left to write. An open after a power cut has at most this much to
// apply (a full log, read cold, in about a tenth of a second), and the journal keeps about this
// much space from one cycle to the next.
constexpr uint64_t kLogBound = uint64_t{32} << 20;
uint64_t g_log_bound = kLogBound;  // tests take it down to checkpoint often
// With the engine's syncs off a checkpoint syncs nothing and costs a few reads of the log's
// header and one write, so the log is emptied far sooner: it then stays within its first steps
// of growth, in pages the system holds and the map reaches already, where a long log would be
// grown into fresh pages at nearly every record.
constexpr uint64_t kUnsyncedLogBound = uint64_t{256} << 10;
// The journal grows ahead in steps of this many zero bytes, so that most appends (and their
// syncs) stay inside the file's size.
constexpr uint64_t kGrowthStep = uint64_t{256} << 10;

using Entry = JournalEntry;
// Entries a commit keeps room for from one commit to the next (a few KiB).
constexpr size_t kKeptEntries = 128;

void PutU64(uint8_t* p, uint64_t v) {
  PutU32(p, static_cast<uint32_t>(v));
  PutU32(p + 4, static_cast<uint32_t>(v >> 32));
}
uint64_t GetU64(const uint8_t* p) {
  return GetU32(p) | (static_cast<uint64_t>(GetU32(p + 4)) << 32);
}

uint64_t Fnv1a(const uint8_t* p, size_t n, uint64_t h = 0xcbf29ce484222325ull) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

// Over bytes 0..23 of the header and the body; `old_layout` for an "SHJ1" journal.
uint64_t Checksum(const uint8_t* header, const uint8_t* body, size_t body_length,
                  bool old_layout = false) {
  if (old_layout) return Fnv1a(body, body_length, Fnv1a(header, 24));
  return WordHash(body, body_length, WordHash(header, 24, 0));
}

// The magic of an old layout's header.
bool IsMagic(const uint8_t* p) {
  return std::memcmp(p, kMagic, 4) == 0 || std::memcmp(p, kOldMagic, 4) == 0;
}

ChangeOverlay* Overlay(OpenPart& part) {
  return static_cast<ChangeOverlay*>(part.io.get());
}

uint64_t LoadWord(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Whether the kChunk bytes at a and b are equal: their words folded into one, which the
// compiler does with vector loads and compares.
constexpr size_t kChunk = 64;
bool ChunkEqual(const uint8_t* a, const uint8_t* b) {
  uint8_t d = 0;
  for (size_t i = 0; i < kChunk; ++i) d |= a[i] ^ b[i];
  return d == 0;
}

// The places in memory (0 to 7) of the first and of the last byte where two words loaded with
// LoadWord differ, `d` being their difference (not 0).
constexpr bool kLittleEndian = std::endian::native == std::endian::little;
size_t FirstDifferingByte(uint64_t d) {
  return static_cast<size_t>(kLittleEndian ? std::countr_zero(d) : std::countl_zero(d)) >> 3;
}
size_t LastDifferingByte(uint64_t d) {
  return 7 - (static_cast<size_t>(kLittleEndian ? std::countl_zero(d) : std::countr_zero(d)) >> 3);
}

// The first of n bytes where a and b differ (n when none): a chunk at a time over the equal
// stretch, then word by word, and in the word that differs from where its bits differ.
size_t FirstDifference(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = 0;
  while (i + kChunk <= n && ChunkEqual(a + i, b + i)) i += kChunk;
  for (; i + 8 <= n; i += 8)
    if (uint64_t d = LoadWord(a + i) ^ LoadWord(b + i)) return i + FirstDifferingByte(d);
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// One past the last of n bytes where a and b differ (0 when none), from the end as above.
size_t LastDifferenceEnd(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = n;
  while (i >= kChunk && ChunkEqual(a + i - kChunk, b + i - kChunk)) i -= kChunk;
  for (; i >= 8; i -= 8)
    if (uint64_t d = LoadWord(a + i - 8) ^ LoadWord(b + i - 8))
      return i - 8 + LastDifferingByte(d) + 1;
  while (i > 0 && a[i - 1] == b[i - 1]) --i;
  return i;
}

// Appends the N.IX run [first, end) of the block as entries, cut where kSplitGap or more bytes
// in a row are the file's own already: the headers of two indexes at both ends of a block, the
// count at the head of a page and the entries shifted behind a key far down it. The record, and
// with it the journal's sync, then carries the changed bytes only. The unchanged stretches are
// maximal runs of equal words on the grid of 8 bytes from the run's start (compared where the
// image holds the file's bytes).
void SplitAtUnchanged(const ChangeOverlay::ImageView& image, size_t first, size_t end,
                      std::vector<Entry>* out) {
  constexpr size_t kSplitGap = 128;  // well above an entry's own 16 bytes
  static_assert(kSplitGap >= 2 * kChunk - 8);
  auto word_equal = [&](size_t p) {
    return LoadWord(image.file + p) == LoadWord(image.bytes + p);
  };
  const size_t hi = std::min(end, image.written_to);
  size_t piece = first;
  // A stretch of kSplitGap equal bytes on the grid holds a whole equal chunk at every kChunk
  // step from any word before it, so the scan goes a chunk at a time (shifted entries, their
  // words equal only now and then, fail at once) and looks word by word only around an equal
  // chunk. `low` is where the stretch around it may start: after the last differing word seen.
  size_t low = std::max(first, image.written_from);
  for (size_t p = low; p + kChunk <= hi;) {
    if (!ChunkEqual(image.file + p, image.bytes + p)) {
      p += kChunk;
      continue;
    }
    size_t from = p, q = p + kChunk;
    while (from >= low + 8 && word_equal(from - 8)) from -= 8;
    while (q + kChunk <= hi && ChunkEqual(image.file + q, image.bytes + q)) q += kChunk;
    while (q + 8 <= hi && word_equal(q)) q += 8;
    if (q - from >= kSplitGap && from > piece && q < end) {
      out->push_back(Entry{1, image.offset + piece, image.bytes + piece, from - piece});
      piece = q;
    }
    low = p = q + 8;  // past the differing word at q (or the end)
  }
  out->push_back(Entry{1, image.offset + piece, image.bytes + piece, end - piece});
}

// The bytes of the change in the overlay's blocks, pointing into the overlay: in each run of each
// held block the bytes from the first that differs from the file to the last (or to the block's
// end where the file grows), the rest being the file's own already. *only_update_byte is set
// when the one difference of the whole change is the update-in-progress byte.
void CollectChanged(const ChangeOverlay& o, int file, std::vector<Entry>* out,
                    bool* only_update_byte) {
  // Changes in two held blocks that follow each other, no further apart than this, are one run
  // (the unchanged bytes between them taken from the blocks): a page that crosses a block's end
  // is then written in one call. A write call costs more than copying this many bytes.
  constexpr size_t kJoinGap = 2048;
  size_t from = out->size();
  size_t last_image_to = 0;  // where the image of the last entry's block ends
  o.ForEachImage([&](const ChangeOverlay::ImageView& image) {
    // Below the file's length only the written run can differ from the file (O3); a run
    // marked changed is taken whole (O6).
    size_t run_at = image.written_from, run = image.written_to - run_at;
    size_t run_first =
        image.changed ? 0 : FirstDifference(image.file + run_at, image.bytes + run_at, run);
    size_t first = run_first < run ? run_at + run_first : image.file_length;
    size_t end = image.length > image.file_length ? image.length
                 : run_first >= run ? 0
                 : image.changed
                     ? run_at + run
                     : run_at + LastDifferenceEnd(image.file + run_at, image.bytes + run_at, run);
    if (first >= end) return;  // the file holds these bytes already
    *only_update_byte = file == 0 && image.offset == 0 && first == 20 && end == 21;
    if (out->size() > from) {
      Entry& last = out->back();
      uint64_t last_block_end = last.offset / kOverlayBlock * kOverlayBlock + kOverlayBlock;
      uint64_t last_end = last.offset + last.length;
      // The unchanged bytes between them must be in both images.
      if (last_block_end == image.offset && (last_block_end - last_end) + first <= kJoinGap &&
          last_image_to == kOverlayBlock && image.image_from == 0) {
        last.length = static_cast<size_t>(last_block_end - last.offset);  // to its block's end
        first = 0;
      }
    }
    if (file == 1 && !image.changed) {
      SplitAtUnchanged(image, first, end, out);
    } else {
      out->push_back(Entry{file, image.offset + first, image.bytes + first, end - first});
    }
    last_image_to = image.image_to;
  });
}

[[nodiscard]] Code SyncCode(FileIo& io) {
  int err = EngineSync(io);
  return err ? CodeForErrno(err, kDosWrite) : 0;
}

// The update-in-progress byte of a data file `size` bytes long: a file without its header yet
// has none to set.
[[nodiscard]] Code WriteUpdateByteAt(FileIo& data, uint64_t size, uint8_t value) {
  return size > 20 ? WriteExact(data, 20, &value, 1) : 0;
}

[[nodiscard]] Code WriteUpdateByte(FileIo& data, uint8_t value) {
  uint64_t size = 0;
  int err = data.Size(&size);
  if (err) return CodeForErrno(err, kDosSeek);
  return WriteUpdateByteAt(data, size, value);
}

// Steps 2 and 3 of a commit, and the clearing of the byte: the update-in-progress byte is on
// the disk before any block, every block is before the byte is cleared. `data_size` is the data
// file's size before the blocks are written.
[[nodiscard]] Code ApplyInPlace(FileIo& data, uint64_t data_size, FileIo* index,
                                const std::vector<Entry>& entries, uint8_t final_byte) {
  Code c = WriteUpdateByteAt(data, data_size, 1);
  if (c == 0) c = SyncCode(data);
  bool index_written = false;
  // Blocks that follow each other in one file go in one write; a lone block is written from
  // where it lies, only a run or block 0 (whose byte stays 1 until the end) is copied.
  std::vector<uint8_t> run;
  for (size_t i = 0; c == 0 && i < entries.size();) {
    const Entry& first = entries[i];
    uint64_t end = first.offset + first.length;
    size_t next = i + 1;
    while (next < entries.size() && entries[next].file == first.file &&
           entries[next].offset == end) {
      end += entries[next].length;
      ++next;
    }
    size_t length = static_cast<size_t>(end - first.offset);
    bool marked = first.file == 0 && first.offset <= 20 && end > 20;
    const uint8_t* bytes = first.bytes;
    if (marked || next > i + 1) {
      run.assign(first.bytes, first.bytes + first.length);
      for (size_t k = i + 1; k < next; ++k)
        run.insert(run.end(), entries[k].bytes, entries[k].bytes + entries[k].length);
      if (marked) run[static_cast<size_t>(20 - first.offset)] = 1;  // still marked
      bytes = run.data();
    }
    index_written = index_written || first.file == 1;
    if (first.file == 0) data_size = std::max(data_size, end);
    c = WriteExact(first.file == 1 ? *index : data, first.offset, bytes, length);
    i = next;
  }
  if (c == 0) c = SyncCode(data);
  if (c == 0 && index_written) c = SyncCode(*index);
  if (c == 0 && final_byte != 1) c = WriteUpdateByteAt(data, data_size, final_byte);
  return c;
}

void ZeroHeader(FileIo& journal) {
  static const uint8_t kZero[kJournalHeaderSize] = {};
  (void)WriteExact(journal, 0, kZero, sizeof kZero);
}

// Reads and checks a journal; false when there is no whole one.
// The entries point into *body.
bool ReadWhole(FileIo& journal, std::vector<uint8_t>* body_out, std::vector<Entry>* entries,
               uint32_t* record_length, uint32_t* key_count, Code* error) {
  *error = 0;
  uint8_t header[kJournalHeaderSize];
  size_t got = 0;
  int err = journal.ReadAt(0, header, sizeof header, &got);
  if (err) {
    *error = CodeForErrno(err, kDosRead);
    return false;
  }
  if (got < sizeof header || !IsMagic(header)) return false;
  bool old_layout = std::memcmp(header, kOldMagic, 4) == 0;
  uint64_t size = 0;
  if ((err = journal.Size(&size))) {
    *error = CodeForErrno(err, kDosSeek);
    return false;
  }
  uint64_t body_length = GetU64(header + 8);
  if (body_length > kMaxJournalBody || body_length > size - kJournalHeaderSize) return false;
  std::vector<uint8_t>& body = *body_out;
  body.resize(static_cast<size_t>(body_length));
  if (!body.empty() && (*error = ReadExact(journal, kJournalHeaderSize, body.data(), body.size())))
    return false;
  if (Checksum(header, body.data(), body.size(), old_layout) != GetU64(header + 24)) return false;
  *record_length = GetU32(header + 16);
  *key_count = GetU32(header + 20);
  uint32_t count = GetU32(header + 4);
  size_t p = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (body.size() - p < kEntryHeaderSize) return (*error = kIsamDamaged), false;
    uint32_t length = GetU32(&body[p + 4]);
    uint64_t offset = GetU64(&body[p + 8]);
    int file = body[p];
    if (file > 1 || length == 0 || length > kOverlayBlock || offset % kOverlayBlock != 0 ||
        body.size() - p - kEntryHeaderSize < length)
      return (*error = kIsamDamaged), false;
    const uint8_t* bytes = &body[p + kEntryHeaderSize];
    entries->push_back(Entry{file, offset, bytes, length});
    p += kEntryHeaderSize + length;
  }
  if (p != body.size()) return (*error = kIsamDamaged), false;
  return true;
}

}  // namespace

namespace {

// ---- The log ("SHJ3") -------------------------------------------------------------------------

struct LogHeader {
  enum Kind { kNone, kOld, kLog } kind = kNone;
  uint64_t epoch = 0;
  uint32_t record_length = 0;
  uint32_t key_count = 0;
  bool mark_valid = false;
  uint64_t mark_sequence = 0;
  uint64_t mark_end = 0;
};

// Reads `n` bytes at `offset` through the file's shared view when it has one, else with a read;
// bytes past the end of the file read as 0.
[[nodiscard]] Code ReadViewed(FileIo& io, uint64_t offset, uint8_t* buf, size_t n) {
  if (io.ReadFromMap(offset, buf, n)) return 0;
  std::memset(buf, 0, n);
  size_t got = 0;
  int err = io.ReadAt(offset, buf, n, &got);
  return err ? CodeForErrno(err, kDosRead) : 0;
}

void EncodeMark(uint8_t* p, uint64_t epoch, uint64_t sequence, uint64_t end) {
  PutU64(p, epoch);
  PutU64(p + 8, sequence);
  PutU64(p + 16, end);
  PutU64(p + 24, WordHash(p, 24, 0));
}

[[nodiscard]] Code ReadLogHeader(FileIo& journal, LogHeader* h) {
  *h = LogHeader{};
  uint8_t b[kLogHeaderSize];
  Code c = ReadViewed(journal, 0, b, sizeof b);
  if (c) return c;
  if (IsMagic(b)) {
    h->kind = LogHeader::kOld;
    return 0;
  }
  if (std::memcmp(b, kLogMagic, 4) != 0 || WordHash(b, 24, 0) != GetU64(b + 24)) return 0;
  h->kind = LogHeader::kLog;
  h->epoch = GetU64(b + 8);
  h->record_length = GetU32(b + 16);
  h->key_count = GetU32(b + 20);
  const uint8_t* mark = b + kMarkOffset;
  h->mark_valid = WordHash(mark, 24, 0) == GetU64(mark + 24) && GetU64(mark) == h->epoch &&
                  GetU64(mark + 16) >= kLogHeaderSize;
  if (h->mark_valid) {
    h->mark_sequence = GetU64(mark + 8);
    h->mark_end = GetU64(mark + 16);
  }
  return 0;
}

// The log belongs to this file set.
bool LogFits(const LogHeader& h, const KeyedFile& f) {
  return h.record_length == static_cast<uint32_t>(f.parts[0].slot_size) &&
         h.key_count == static_cast<uint32_t>(f.key_count);
}

// Whether the record head at p starts record `sequence` of cycle `epoch`.
bool RecordHeadMatches(const uint8_t* p, uint64_t epoch, uint64_t sequence) {
  return std::memcmp(p, kRecordMagic, 4) == 0 && GetU64(p + 16) == epoch &&
         GetU64(p + 24) == sequence;
}

// Splits a record's entries into pieces (offsets into the record); false when they do not
// fill its body exactly.
bool ParsePieces(const std::vector<uint8_t>& record, uint32_t count,
                 std::vector<JournalPiece>* pieces) {
  pieces->clear();
  size_t p = kRecordHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    if (record.size() - p < kEntryHeaderSize) return false;
    int file = record[p];
    uint32_t length = GetU32(&record[p + 4]);
    uint64_t offset = GetU64(&record[p + 8]);
    if (file > 1 || length == 0 || record.size() - p - kEntryHeaderSize < length) return false;
    pieces->push_back(JournalPiece{file, offset, p + kEntryHeaderSize, length});
    p += kEntryHeaderSize + length;
  }
  return p == record.size();
}

// Reads record `sequence` of cycle `epoch` at `offset` of a journal `size` bytes long; false
// when there is no whole one there (*error set when a read failed, kIsamDamaged when a record
// whose checksum holds does not parse).
bool ReadLogRecord(FileIo& journal, uint64_t size, uint64_t offset, uint64_t epoch,
                   uint64_t sequence, std::vector<uint8_t>* record,
                   std::vector<JournalPiece>* pieces, Code* error) {
  *error = 0;
  if (offset > size || size - offset < kRecordHeaderSize) return false;
  uint8_t head[kRecordHeaderSize];
  if ((*error = ReadExact(journal, offset, head, sizeof head))) return false;
  if (!RecordHeadMatches(head, epoch, sequence)) return false;
  uint64_t body = GetU64(head + 8);
  if (body > kMaxJournalBody || body > size - offset - kRecordHeaderSize) return false;
  record->resize(kRecordHeaderSize + static_cast<size_t>(body));
  std::memcpy(record->data(), head, sizeof head);
  if (body && (*error = ReadExact(journal, offset + kRecordHeaderSize,
                                  record->data() + kRecordHeaderSize, static_cast<size_t>(body))))
    return false;
  uint64_t sum = WordHash(record->data() + kRecordHeaderSize, static_cast<size_t>(body),
                          WordHash(head, 32, 0));
  if (sum != GetU64(head + 32)) return false;
  if (!ParsePieces(*record, GetU32(head + 4), pieces)) return (*error = kIsamDamaged), false;
  return true;
}

// Writes a record's pieces in place: every piece but the one in block 0 of N.DAT in file order,
// that one last (it carries the data header and the cleared update-in-progress byte).
[[nodiscard]] Code WritePieces(FileIo& data, FileIo* index, const uint8_t* record,
                               const std::vector<JournalPiece>& pieces) {
  const JournalPiece* data_header = nullptr;
  for (const JournalPiece& p : pieces) {
    if (p.file == 1 && !index) return kIsamDamaged;
    if (p.file == 0 && p.offset < kOverlayBlock) {
      data_header = &p;
      continue;
    }
    Code c = WriteExact(p.file == 1 ? *index : data, p.offset, record + p.at, p.length);
    if (c) return c;
  }
  if (!data_header) return 0;
  return WriteExact(data, data_header->offset, record + data_header->at, data_header->length);
}

// Applies the log's records from sequence `sequence` + 1 at `end` on, while they are whole.
// *applied counts them; *sequence and *end move past each.
[[nodiscard]] Code ApplyRecords(FileIo& journal, FileIo& data, FileIo* index, uint64_t epoch,
                                uint64_t* sequence, uint64_t* end, int* applied) {
  *applied = 0;
  uint64_t size = 0;
  int err = journal.Size(&size);
  if (err) return CodeForErrno(err, kDosSeek);
  std::vector<uint8_t> record;
  std::vector<JournalPiece> pieces;
  for (;;) {
    Code error = 0;
    if (!ReadLogRecord(journal, size, *end, epoch, *sequence + 1, &record, &pieces, &error))
      return error;
    // A record found whole may not be on the disk yet (its station died before its sync):
    // nothing of it is written in place before it is.
    if (*applied == 0 && (err = EngineSync(journal))) return CodeForErrno(err, kDosWrite);
    Code c = WritePieces(data, index, record.data(), pieces);
    if (c) return c;
    *sequence += 1;
    *end += record.size();
    ++*applied;
  }
}

// The files hold every change of the log: N.DAT and N.IX are synced, then the log is emptied.
// The header goes before anything else is done, so that a failure leaves the log as it was.
[[nodiscard]] Code EmptyLog(FileIo& journal, FileIo& data, FileIo* index) {
  int err = EngineSync(data);
  if (err == 0 && index) err = EngineSync(*index);
  if (err) return CodeForErrno(err, kDosWrite);
  static const uint8_t kZero[kLogHeaderSize] = {};
  return WriteExact(journal, 0, kZero, sizeof kZero);
}

// Applies the log from (sequence, end) on and checkpoints. After records were applied the files
// hold a committed state, whose update-in-progress byte is clear.
[[nodiscard]] Code FinishLog(FileIo& journal, FileIo& data, FileIo* index, uint64_t epoch,
                             uint64_t sequence, uint64_t end, int* applied) {
  Code c = ApplyRecords(journal, data, index, epoch, &sequence, &end, applied);
  if (c == 0 && *applied > 0) c = WriteUpdateByte(data, 0);
  return c ? c : EmptyLog(journal, data, index);
}

uint64_t NewEpoch() {
  static uint64_t drawn = 0;
  timespec wall{}, mono{};
  clock_gettime(CLOCK_REALTIME, &wall);
  clock_gettime(CLOCK_MONOTONIC, &mono);
  uint8_t seed[32];
  PutU64(seed, static_cast<uint64_t>(wall.tv_sec));
  PutU64(seed + 8, static_cast<uint64_t>(wall.tv_nsec));
  PutU64(seed + 16, static_cast<uint64_t>(mono.tv_sec) << 30 ^ static_cast<uint64_t>(mono.tv_nsec));
  PutU64(seed + 24, static_cast<uint64_t>(getpid()) << 32 ^ ++drawn);
  uint64_t epoch = WordHash(seed, sizeof seed, kWordHashEpochSeed);
  return epoch ? epoch : 1;
}

// A station alone whose log is a cycle it began itself wrote the log's header and every record
// of it: it knows the header and the tail without reading them.
bool AloneInOwnCycle(const KeyedFile& f) {
  return Driver().StationCount() == 0 && f.log.epoch != 0;
}

// The place of the next record: after this station's own last record of the live cycle, or the
// mark's, whichever is further; without either, after the last whole record.
[[nodiscard]] Code FindTail(KeyedFile& f, const LogHeader& h, uint64_t* sequence, uint64_t* end) {
  *sequence = 0;
  *end = kLogHeaderSize;
  if (h.mark_valid) *sequence = h.mark_sequence, *end = h.mark_end;
  if (f.log.epoch == h.epoch && f.log.sequence >= *sequence) {
    *sequence = f.log.sequence;
    *end = f.log.end;
    return 0;
  }
  if (h.mark_valid) return 0;
  uint64_t size = 0;
  int err = f.journal.io->Size(&size);
  if (err) return CodeForErrno(err, kDosSeek);
  std::vector<uint8_t> record;
  std::vector<JournalPiece> pieces;
  Code error = 0;
  while (ReadLogRecord(*f.journal.io, size, *end, h.epoch, *sequence + 1, &record, &pieces,
                       &error)) {
    *sequence += 1;
    *end += record.size();
  }
  return error;
}

// Builds the record of `entries` (runs that meet in one file merged into one entry) in
// f.log.record, after a new cycle's header when `fresh`; f.log.pieces point into it.
void BuildRecord(KeyedFile& f, const std::vector<Entry>& entries, bool fresh, uint64_t epoch,
                 uint64_t sequence) {
  std::vector<uint8_t>& out = f.log.record;
  std::vector<JournalPiece>& pieces = f.log.pieces;
  size_t base = fresh ? kLogHeaderSize : 0;
  size_t body = 0;
  uint32_t count = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    bool joined = i > 0 && entries[i].file == entries[i - 1].file &&
                  entries[i].offset == entries[i - 1].offset + entries[i - 1].length;
    if (!joined) body += kEntryHeaderSize, ++count;
    body += entries[i].length;
  }
  out.resize(base + kRecordHeaderSize + body);
  pieces.clear();
  uint8_t* p = out.data() + base + kRecordHeaderSize;
  uint8_t* entry = nullptr;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (!pieces.empty() && pieces.back().file == e.file &&
        pieces.back().offset + pieces.back().length == e.offset) {
      pieces.back().length += e.length;
      PutU32(entry + 4, static_cast<uint32_t>(pieces.back().length));
    } else {
      entry = p;
      std::memset(entry, 0, kEntryHeaderSize);
      entry[0] = static_cast<uint8_t>(e.file);
      PutU32(entry + 4, static_cast<uint32_t>(e.length));
      PutU64(entry + 8, e.offset);
      p += kEntryHeaderSize;
      pieces.push_back(JournalPiece{e.file, e.offset, static_cast<size_t>(p - out.data()), e.length});
    }
    std::memcpy(p, e.bytes, e.length);
    p += e.length;
  }
  uint8_t* head = out.data() + base;
  std::memcpy(head, kRecordMagic, 4);
  PutU32(head + 4, count);
  PutU64(head + 8, body);
  PutU64(head + 16, epoch);
  PutU64(head + 24, sequence);
  PutU64(head + 32, WordHash(head + kRecordHeaderSize, body, WordHash(head, 32, 0)));
  if (fresh) {
    uint8_t* h = out.data();
    std::memcpy(h, kLogMagic, 4);
    PutU32(h + 4, 0);
    PutU64(h + 8, epoch);
    PutU32(h + 16, static_cast<uint32_t>(f.parts[0].slot_size));
    PutU32(h + 20, static_cast<uint32_t>(f.key_count));
    PutU64(h + 24, WordHash(h, 24, 0));
    EncodeMark(h + kMarkOffset, epoch, 0, kLogHeaderSize);
  }
}

// Keeps the journal's size ahead of `end`, in steps of zeros: also when the record that ends
// there took the file to its end itself, so that the next records are written inside the file.
[[nodiscard]] Code GrowJournal(KeyedFile& f, uint64_t end) {
  if (end < f.log.allocated) return 0;
  FileIo& journal = *f.journal.io;
  int err = journal.Size(&f.log.allocated);
  if (err) return CodeForErrno(err, kDosSeek);
  if (end < f.log.allocated) return 0;
  static const uint8_t kZeros[65520] = {};
  uint64_t to = (end + kGrowthStep - 1) / kGrowthStep * kGrowthStep;
  for (uint64_t at = end; at < to;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof kZeros, to - at));
    Code c = WriteExact(journal, at, kZeros, n);
    if (c) return c;
    at += n;
  }
  f.log.allocated = to;
  return 0;
}

// Step 1: the record of `entries` appended to the log (a new cycle when there is no live one)
// and synced. A record that did not sync is made unreadable (as far as the disk still takes a
// write): it must never be finished later. The record goes in with a write call, not through
// the map: the sync of the record before it has just written back the page where it starts (and
// the zeros after it), and a map write into pages just written back waits on them far longer
// than the call takes. With the engine's syncs off nothing is written back at each record, and
// the map, which needs no call, is the quicker way in.
[[nodiscard]] Code AppendRecord(KeyedFile& f, const std::vector<Entry>& entries) {
  FileIo& journal = *f.journal.io;
  Code c = 0;
  bool fresh = false;
  uint64_t epoch = f.log.epoch, sequence = f.log.sequence, end = f.log.end;
  // The tail of a cycle of its own is where this station's last record ended.
  if (!AloneInOwnCycle(f)) {
    LogHeader h;
    if ((c = ReadLogHeader(journal, &h))) return c;
    fresh = h.kind != LogHeader::kLog || !LogFits(h, f);
    epoch = fresh ? NewEpoch() : h.epoch, sequence = 0, end = kLogHeaderSize;
    if (!fresh && (c = FindTail(f, h, &sequence, &end))) return c;
  }
  BuildRecord(f, entries, fresh, epoch, sequence + 1);
  uint64_t at = fresh ? 0 : end;
  uint64_t new_end = at + f.log.record.size();
  const uint8_t* record = f.log.record.data();
  size_t length = f.log.record.size();
  c = Engine().syncs ? WriteExactByCalls(journal, at, record, length)
                     : WriteExact(journal, at, record, length);
  if (c == 0) c = GrowJournal(f, new_end);
  if (c == 0) c = SyncCode(journal);
  if (c) {
    static const uint8_t kZero[4] = {};
    (void)WriteExact(journal, fresh ? kLogHeaderSize : end, kZero, sizeof kZero);
    return c;
  }
  f.log.epoch = epoch;
  f.log.sequence = sequence + 1;
  f.log.end = new_end;
  return 0;
}

// The update-in-progress byte set by a stretch that changed nothing else goes back to 0.
[[nodiscard]] Code CommitByteAlone(ChangeOverlay& data, uint8_t final_byte) {
  uint64_t data_size = data.file_size();
  if (data.empty()) {
    int err = data.base().Size(&data_size);
    if (err) return CodeForErrno(err, kDosSeek);
  }
  return WriteUpdateByteAt(data.base(), data_size, final_byte);
}

// A commit without N.JNL (a directory that took no new file): the blocks in place with the
// update-in-progress byte set and synced around them, so that the changes are ordered.
[[nodiscard]] Code CommitUnjournaled(ChangeOverlay& data, ChangeOverlay* index,
                                     const std::vector<Entry>& entries, uint8_t final_byte) {
  uint64_t data_size = data.file_size();
  if (data.empty()) {
    int err = data.base().Size(&data_size);
    if (err) return CodeForErrno(err, kDosSeek);
  }
  return ApplyInPlace(data.base(), data_size, index ? &index->base() : nullptr, entries,
                      final_byte);
}

// The appended bytes of a commit whose record is in the log may wait for the next sync of
// their file, unless the syncs are on (the commit must be on the disk when the next sync ends,
// so the bytes may as well go now) or another station may read the file meanwhile.
void HoldAppends(KeyedFile& f) {
  SetHoldingAppends(f, !Engine().syncs && Driver().StationCount() == 0);
}

}  // namespace

Code PutHeldAppends(KeyedFile& f) {
  int err = HeldAppends(f.data).Flush();
  if (err == 0 && f.index.io) err = HeldAppends(f.index).Flush();
  return err ? CodeForErrno(err, kDosWrite) : 0;
}

Code CommitChange(KeyedFile& f, bool* committed) {
  *committed = false;
  ChangeOverlay* data = Overlay(f.data);
  ChangeOverlay* index = f.index.io ? Overlay(f.index) : nullptr;
  // The blocks where the file grows are written to their ends: their images made whole first.
  int err = data->Settle();
  if (err == 0 && index) err = index->Settle();
  if (err) return CodeForErrno(err, kDosRead);
  // Kept from one commit to the next, so that a commit in the steady state allocates nothing
  // for its entries; the room a large one took is given back at the next.
  std::vector<Entry>& entries = f.log.entries;
  entries.clear();
  if (entries.capacity() > kKeptEntries) entries = std::vector<Entry>();
  bool only_update_byte = false;
  CollectChanged(*data, 0, &entries, &only_update_byte);
  if (index) CollectChanged(*index, 1, &entries, &only_update_byte);
  // The bytes in place are mostly in no processor cache (a record, a page's tail): their lines
  // start on their way now, while the record is built and written, not when they are written.
  for (const Entry& e : entries)
    (e.file == 1 && index ? index->base() : data->base()).PrefetchFromMap(e.offset, e.length);
  Code c = 0;
  // The update-in-progress byte as the change leaves it, for the commits without a record,
  // which write it last themselves (a record's block 0 carries it).
  uint8_t final_byte = 0;
  auto read_final_byte = [&]() -> Code {
    uint64_t size = 0;
    if (data->empty() || data->Size(&size) != 0 || size <= 20) return 0;
    return ReadExact(*data, 20, &final_byte, 1);
  };
  if (entries.size() == 1 && only_update_byte) {
    // Nothing but the byte changed: there is no page whose order it has to keep.
    if ((c = read_final_byte())) return c;
    c = CommitByteAlone(*data, final_byte);
  } else if (!entries.empty() && f.journal.io) {
    c = AppendRecord(f, entries);
    if (c) return c;
    *committed = true;
    HoldAppends(f);
    c = WritePieces(data->base(), index ? &index->base() : nullptr, f.log.record.data(),
                    f.log.pieces);
  } else if (!entries.empty()) {
    if ((c = read_final_byte())) return c;
    c = CommitUnjournaled(*data, index, entries, final_byte);
  }
  f.commit_unfinished = c != 0 && *committed;
  if (c) return c;
  data->Clear();
  if (index) index->Clear();
  return 0;
}

Code MarkJournalPublished(KeyedFile& f) {
  if (!f.journal.io) return 0;
  // No mark to write, and the header is the one this station's first commit of the cycle wrote
  // (no old layout's to zero).
  if (AloneInOwnCycle(f)) return 0;
  LogHeader h;
  Code c = ReadLogHeader(*f.journal.io, &h);
  if (c) return c;
  if (h.kind == LogHeader::kOld) {
    static const uint8_t kZero[kJournalHeaderSize] = {};
    return WriteExact(*f.journal.io, 0, kZero, sizeof kZero);
  }
  // Alone, this station keeps its place in the log itself, and an open applies the whole log.
  if (Driver().StationCount() == 0) return 0;
  if (h.kind != LogHeader::kLog || h.epoch != f.log.epoch) return 0;
  if (h.mark_valid && h.mark_sequence >= f.log.sequence) return 0;
  uint8_t mark[32];
  EncodeMark(mark, f.log.epoch, f.log.sequence, f.log.end);
  return WriteExact(*f.journal.io, kMarkOffset, mark, sizeof mark);
}

bool JournalCheckpointDue(const KeyedFile& f) {
  uint64_t bound = Engine().syncs ? g_log_bound : std::min(g_log_bound, kUnsyncedLogBound);
  return f.log.epoch != 0 && f.log.end > bound;
}

Code CheckpointJournal(KeyedFile& f) {
  if (!f.journal.io) return 0;
  LogHeader h;
  Code c = ReadLogHeader(*f.journal.io, &h);
  if (c) return c;
  if (h.kind != LogHeader::kLog) return 0;
  if (!LogFits(h, f)) return kIsamDamaged;
  uint64_t sequence = 0, end = 0;
  if ((c = FindTail(f, h, &sequence, &end))) return c;
  FileIo* index = f.index.io ? &Overlay(f.index)->base() : nullptr;
  int applied = 0;
  c = FinishLog(*f.journal.io, Overlay(f.data)->base(), index, h.epoch, sequence, end, &applied);
  if (c == 0) f.log.epoch = 0;
  return c;
}

Code GiveUpChange(KeyedFile& f) {
  Overlay(f.data)->Clear();
  if (f.index.io) Overlay(f.index)->Clear();
  Engine().cache.DropFile(&f, 0);
  Code first = 0;
  f.row_count = 0;
  for (int part = 0; part <= f.key_count; ++part) {
    Code c = ReadPartHeader(f, part);
    if (!first) first = c;
    f.parts[part].position_valid = false;
    if (part > 0) f.row_count = std::max(f.row_count, f.parts[part].slots_used);
  }
  // With nothing of the change in place the byte may say "consistent" again; after a record
  // that is still to be finished it stays set.
  if (f.update_begun && !f.commit_unfinished) {
    Code c = WriteUpdateByte(Overlay(f.data)->base(), 0);
    if (!first) first = c;
  }
  f.update_begun = false;
  f.structure_broken = false;
  f.change_failed = false;
  return first;
}

Code ReplayJournal(FileIo& journal, FileIo& data, FileIo* index, bool* replayed) {
  *replayed = false;
  LogHeader h;
  Code c = ReadLogHeader(journal, &h);
  if (c) return c;
  if (h.kind == LogHeader::kNone) return 0;
  uint8_t header[kDataHeaderSize];
  size_t got = 0;
  // Record length and key count never change in the life of a file set, so the data header
  // holds them whether its block is the old one or the new.
  bool data_header = data.ReadAt(0, header, sizeof header, &got) == 0 && got == sizeof header;
  DataHeader d = DecodeDataHeader(header);
  if (h.kind == LogHeader::kLog) {
    if (data_header && (static_cast<uint32_t>(d.record_length) != h.record_length ||
                        static_cast<uint32_t>(d.key_count) != h.key_count))
      return kIsamDamaged;
    int applied = 0;
    // At open the mark is not trusted: everything is applied.
    c = FinishLog(journal, data, index, h.epoch, 0, kLogHeaderSize, &applied);
    *replayed = c == 0 && applied > 0;
    return c;
  }
  std::vector<Entry> entries;
  uint32_t record_length = 0, key_count = 0;
  Code error = 0;
  std::vector<uint8_t> body;
  if (!ReadWhole(journal, &body, &entries, &record_length, &key_count, &error)) return error;
  if (data_header && (static_cast<uint32_t>(d.record_length) != record_length ||
                      static_cast<uint32_t>(d.key_count) != key_count))
    return kIsamDamaged;
  uint8_t final_byte = 0;
  for (const Entry& e : entries) {
    if (e.file == 1 && !index) return kIsamDamaged;
    if (e.file == 0 && e.offset == 0 && e.length > 20) final_byte = e.bytes[20];
  }
  uint64_t data_size = 0;
  int err = data.Size(&data_size);
  if (err) return CodeForErrno(err, kDosSeek);
  c = ApplyInPlace(data, data_size, index, entries, final_byte);
  if (c) return c;
  ZeroHeader(journal);
  *replayed = true;
  return 0;
}

bool JournalUnfinished(KeyedFile& f) {
  if (!f.journal.io) return false;
  LogHeader h;
  if (ReadLogHeader(*f.journal.io, &h) != 0 || h.kind == LogHeader::kNone) return false;
  if (h.kind == LogHeader::kOld || !h.mark_valid) return true;
  uint8_t head[kRecordHeaderSize];
  return ReadViewed(*f.journal.io, h.mark_end, head, sizeof head) == 0 &&
         RecordHeadMatches(head, h.epoch, h.mark_sequence + 1);
}

Code FinishUnfinishedCommit(KeyedFile& f) {
  LogHeader h;
  Code c = ReadLogHeader(*f.journal.io, &h);
  if (c) return c;
  FileIo* index = f.index.io ? &Overlay(f.index)->base() : nullptr;
  FileIo& data = Overlay(f.data)->base();
  if (h.kind == LogHeader::kOld) {
    bool replayed = false;
    return ReplayJournal(*f.journal.io, data, index, &replayed);
  }
  if (h.kind != LogHeader::kLog) return 0;
  if (!LogFits(h, f)) return kIsamDamaged;
  uint64_t sequence = h.mark_valid ? h.mark_sequence : 0;
  uint64_t end = h.mark_valid ? h.mark_end : kLogHeaderSize;
  int applied = 0;
  c = FinishLog(*f.journal.io, data, index, h.epoch, sequence, end, &applied);
  if (c == 0) f.log.epoch = 0;
  return c;
}

void SetJournalBoundForTest(uint64_t bytes) {
  g_log_bound = bytes ? bytes : kLogBound;
}

int CreateJournalFile(FileSystem& fs, const std::string& path, std::unique_ptr<FileIo>* io) {
  int err = fs.Create(path, io);
  if (err == 0) err = EngineSync(**io);
  if (err == 0) err = EngineSyncDirectory(fs, path);
  if (err) io->reset();
  return err;
}

}  // namespace stockhand
