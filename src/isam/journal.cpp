#include "isam/journal.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"
#include "isam/change_overlay.h"
#include "isam/status_internal.h"

namespace stockhand {
namespace {

// Commits write "SHJ2" journals. A whole "SHJ1" journal (the first layout, with FNV-1a over
// single bytes) left by a build before it is still finished at the next open; only its checksum
// differs.
constexpr uint8_t kMagic[4] = {'S', 'H', 'J', '2'};
constexpr uint8_t kOldMagic[4] = {'S', 'H', 'J', '1'};
constexpr size_t kEntryHeaderSize = 16;
// A journal claiming more is a torn or foreign header, not a change this engine wrote.
constexpr uint64_t kMaxJournalBody = uint64_t{1} << 30;

// One changed block: its bytes live in the overlay (a commit) or in the journal's body read
// back (a replay), both kept alive while the entry is used.
struct Entry {
  int file;  // 0 N.DAT, 1 N.IX
  uint64_t offset;
  const uint8_t* bytes;
  size_t length;
};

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

// The "SHJ2" checksum: four lanes of 64-bit words, each word multiplied in and rotated, so that
// the work is a few cycles per 8 bytes instead of per byte; every input bit reaches all output
// bits through the final mix, and the length is mixed in, so a journal torn anywhere, stale
// bytes after a shorter one or a flipped bit give another sum.
constexpr uint64_t kK1 = 0x9e3779b185ebca87ull;
constexpr uint64_t kK2 = 0xc2b2ae3d27d4eb4full;
constexpr uint64_t kK3 = 0x165667b19e3779f9ull;
constexpr uint64_t kK4 = 0x85ebca77c2b2ae63ull;

uint64_t Rotl(uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }
uint64_t Round(uint64_t lane, uint64_t word) { return Rotl(lane + word * kK2, 31) * kK1; }

uint64_t WordHash(const uint8_t* p, size_t n, uint64_t seed) {
  uint64_t h;
  size_t i = 0;
  if (n >= 32) {
    uint64_t lane[4] = {seed + kK1 + kK2, seed + kK2, seed, seed - kK1};
    for (; i + 32 <= n; i += 32)
      for (int l = 0; l < 4; ++l) lane[l] = Round(lane[l], GetU64(p + i + 8 * l));
    h = Rotl(lane[0], 1) + Rotl(lane[1], 7) + Rotl(lane[2], 12) + Rotl(lane[3], 18);
    for (uint64_t v : lane) h = (h ^ Round(0, v)) * kK1 + kK4;
  } else {
    h = seed + kK3;
  }
  h += n;
  for (; i + 8 <= n; i += 8) h = Rotl(h ^ Round(0, GetU64(p + i)), 27) * kK1 + kK4;
  for (; i < n; ++i) h = Rotl(h ^ (p[i] * kK3), 11) * kK1;
  h ^= h >> 33;
  h *= kK2;
  h ^= h >> 29;
  h *= kK3;
  return h ^ (h >> 32);
}

// Over bytes 0..23 of the header and the body; `old_layout` for an "SHJ1" journal.
uint64_t Checksum(const uint8_t* header, const uint8_t* body, size_t body_length,
                  bool old_layout = false) {
  if (old_layout) return Fnv1a(body, body_length, Fnv1a(header, 24));
  return WordHash(body, body_length, WordHash(header, 24, 0));
}

bool IsMagic(const uint8_t* p) {
  return std::memcmp(p, kMagic, 4) == 0 || std::memcmp(p, kOldMagic, 4) == 0;
}

ChangeOverlay* Overlay(OpenPart& part) {
  return static_cast<ChangeOverlay*>(part.io.get());
}

// The overlay's blocks that differ from the file under it, pointing into the overlay. 
// *only_update_byte is set when the one difference of the whole change is the
// update-in-progress byte of block 0.
void CollectChanged(const ChangeOverlay& o, int file, std::vector<Entry>* out,
                    bool* only_update_byte) {
  o.ForEachImage([&](const ChangeOverlay::ImageView& image) {
    // The file holds the whole image and the same bytes: nothing to write.
    bool whole_in_file = image.file_length == image.length;
    if (whole_in_file && std::memcmp(image.file, image.bytes, image.length) == 0) return;
    if (file == 0 && image.offset == 0 && whole_in_file && image.length > 20) {
      *only_update_byte = std::memcmp(image.file, image.bytes, 20) == 0 &&
                          std::memcmp(image.file + 21, image.bytes + 21, image.length - 21) == 0;
    } else {
      *only_update_byte = false;
    }
    out->push_back(Entry{file, image.offset, image.bytes, image.length});
  });
}

std::vector<uint8_t> Encode(const std::vector<Entry>& entries, int32_t record_length,
                            int key_count) {
  size_t body = 0;
  for (const Entry& e : entries) body += kEntryHeaderSize + e.length;
  std::vector<uint8_t> out(kJournalHeaderSize + body);
  uint8_t* p = out.data() + kJournalHeaderSize;
  for (const Entry& e : entries) {
    std::memset(p, 0, kEntryHeaderSize);
    p[0] = static_cast<uint8_t>(e.file);
    PutU32(p + 4, static_cast<uint32_t>(e.length));
    PutU64(p + 8, e.offset);
    std::memcpy(p + kEntryHeaderSize, e.bytes, e.length);
    p += kEntryHeaderSize + e.length;
  }
  std::memcpy(out.data(), kMagic, 4);
  PutU32(out.data() + 4, static_cast<uint32_t>(entries.size()));
  PutU64(out.data() + 8, body);
  PutU32(out.data() + 16, static_cast<uint32_t>(record_length));
  PutU32(out.data() + 20, static_cast<uint32_t>(key_count));
  PutU64(out.data() + 24, Checksum(out.data(), out.data() + kJournalHeaderSize, body));
  return out;
}

[[nodiscard]] Code SyncCode(FileIo& io) {
  int err = io.Sync();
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
    bool marked = first.file == 0 && first.offset == 0 && length > 20;
    const uint8_t* bytes = first.bytes;
    if (marked || next > i + 1) {
      run.assign(first.bytes, first.bytes + first.length);
      for (size_t k = i + 1; k < next; ++k)
        run.insert(run.end(), entries[k].bytes, entries[k].bytes + entries[k].length);
      if (marked) run[20] = 1;  // still marked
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

Code CommitChange(KeyedFile& f, bool* committed) {
  *committed = false;
  ChangeOverlay* data = Overlay(f.data);
  ChangeOverlay* index = f.index.io ? Overlay(f.index) : nullptr;
  std::vector<Entry> entries;
  bool only_update_byte = false;
  CollectChanged(*data, 0, &entries, &only_update_byte);
  if (index) CollectChanged(*index, 1, &entries, &only_update_byte);
  Code c = 0;
  uint8_t final_byte = 0;
  if (!data->empty()) {
    uint64_t size = 0;
    if (data->Size(&size) == 0 && size > 20) c = ReadExact(*data, 20, &final_byte, 1);
    if (c) return c;
  }
  // While the overlay holds blocks it knows the file's size; else the file is asked.
  uint64_t data_size = data->file_size();
  if (data->empty() && !entries.empty()) {
    int err = data->base().Size(&data_size);
    if (err) return CodeForErrno(err, kDosSeek);
  }
  if (entries.size() == 1 && only_update_byte) {
    // Nothing but the byte changed: there is no page whose order it has to keep.
    c = WriteUpdateByteAt(data->base(), data_size, final_byte);
    entries.clear();
  } else if (!entries.empty()) {
    if (f.journal.io) {
      std::vector<uint8_t> image = Encode(entries, f.parts[0].slot_size, f.key_count);
      c = WriteExact(*f.journal.io, 0, image.data(), image.size());
      if (c == 0) c = SyncCode(*f.journal.io);
      if (c) {
        ZeroHeader(*f.journal.io);  // a journal that did not sync must not be finished later
        return c;
      }
      *committed = true;
    }
    c = ApplyInPlace(data->base(), data_size, index ? &index->base() : nullptr, entries,
                     final_byte);
  }
  f.commit_unfinished = c != 0 && *committed;
  if (c) return c;
  data->Clear();
  if (index) index->Clear();
  return 0;
}

void ForgetJournal(KeyedFile& f) {
  if (f.journal.io) ZeroHeader(*f.journal.io);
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
  // With nothing of the change in place the byte may say "consistent" again; after a journal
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
  std::vector<Entry> entries;
  uint32_t record_length = 0, key_count = 0;
  Code error = 0;
  std::vector<uint8_t> body;
  if (!ReadWhole(journal, &body, &entries, &record_length, &key_count, &error)) return error;
  uint8_t header[kDataHeaderSize];
  size_t got = 0;
  // Record length and key count never change in the life of a file set, so the data header
  // holds them whether its block is the old one or the new.
  if (data.ReadAt(0, header, sizeof header, &got) == 0 && got == sizeof header) {
    DataHeader h = DecodeDataHeader(header);
    if (static_cast<uint32_t>(h.record_length) != record_length ||
        static_cast<uint32_t>(h.key_count) != key_count)
      return kIsamDamaged;
  }
  uint8_t final_byte = 0;
  for (const Entry& e : entries) {
    if (e.file == 1 && !index) return kIsamDamaged;
    if (e.file == 0 && e.offset == 0 && e.length > 20) final_byte = e.bytes[20];
  }
  uint64_t data_size = 0;
  int err = data.Size(&data_size);
  if (err) return CodeForErrno(err, kDosSeek);
  Code c = ApplyInPlace(data, data_size, index, entries, final_byte);
  if (c) return c;
  ZeroHeader(journal);
  *replayed = true;
  return 0;
}

bool JournalHeaderSet(KeyedFile& f) {
  if (!f.journal.io) return false;
  uint8_t magic[4] = {};
  // Through the journal's shared view when it has one: bytes past its end read as 0, which
  // is no magic, as the short read would be.
  if (f.journal.io->ReadFromMap(0, magic, 4)) return IsMagic(magic);
  size_t got = 0;
  return f.journal.io->ReadAt(0, magic, 4, &got) == 0 && got == 4 && IsMagic(magic);
}

int CreateJournalFile(FileSystem& fs, const std::string& path, std::unique_ptr<FileIo>* io) {
  int err = fs.Create(path, io);
  if (err == 0) err = (*io)->Sync();
  if (err == 0) err = fs.SyncDirectory(path);
  if (err) io->reset();
  return err;
}

}  // namespace stockhand
