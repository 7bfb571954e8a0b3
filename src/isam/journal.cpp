#include "isam/journal.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"
#include "isam/change_overlay.h"
#include "isam/status_internal.h"

namespace stockhand {
namespace {

constexpr uint8_t kMagic[4] = {'S', 'H', 'J', '1'};
constexpr size_t kEntryHeaderSize = 16;
// A journal claiming more is a torn or foreign header, not a change this engine wrote.
constexpr uint64_t kMaxJournalBody = uint64_t{1} << 30;

struct Entry {
  int file;  // 0 N.DAT, 1 N.IX
  uint64_t offset;
  std::vector<uint8_t> bytes;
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

uint64_t Checksum(const uint8_t* header, const uint8_t* body, size_t body_length) {
  return Fnv1a(body, body_length, Fnv1a(header, 24));
}

ChangeOverlay* Overlay(OpenPart& part) {
  return static_cast<ChangeOverlay*>(part.io.get());
}

// The overlay's blocks that differ from the file under it. *only_update_byte is set when the
// one difference of the whole change is the update-in-progress byte of block 0.
[[nodiscard]] Code CollectChanged(ChangeOverlay& o, int file, std::vector<Entry>* out,
                                  bool* only_update_byte) {
  for (ChangeOverlay::Image& image : o.Images()) {
    std::vector<uint8_t> old = o.FileBytes(image.offset, image.bytes.size());
    size_t got = old.size();
    old.resize(image.bytes.size(), 0);
    if (got == old.size() && old == image.bytes) continue;
    if (file == 0 && image.offset == 0 && got == old.size() && old.size() > 20) {
      old[20] = image.bytes[20];
      *only_update_byte = old == image.bytes;
    } else {
      *only_update_byte = false;
    }
    out->push_back(Entry{file, image.offset, std::move(image.bytes)});
  }
  return 0;
}

std::vector<uint8_t> Encode(const std::vector<Entry>& entries, int32_t record_length,
                            int key_count) {
  size_t body = 0;
  for (const Entry& e : entries) body += kEntryHeaderSize + e.bytes.size();
  std::vector<uint8_t> out(kJournalHeaderSize + body, 0);
  uint8_t* p = out.data() + kJournalHeaderSize;
  for (const Entry& e : entries) {
    p[0] = static_cast<uint8_t>(e.file);
    PutU32(p + 4, static_cast<uint32_t>(e.bytes.size()));
    PutU64(p + 8, e.offset);
    std::memcpy(p + kEntryHeaderSize, e.bytes.data(), e.bytes.size());
    p += kEntryHeaderSize + e.bytes.size();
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

[[nodiscard]] Code WriteUpdateByte(FileIo& data, uint8_t value) {
  uint64_t size = 0;
  int err = data.Size(&size);
  if (err) return CodeForErrno(err, kDosSeek);
  return size > 20 ? WriteExact(data, 20, &value, 1) : 0;
}

// Steps 2 and 3 of a commit, and the clearing of the byte: the update-in-progress byte is on
// the disk before any block, every block is before the byte is cleared.
[[nodiscard]] Code ApplyInPlace(FileIo& data, FileIo* index, const std::vector<Entry>& entries,
                                uint8_t final_byte) {
  Code c = WriteUpdateByte(data, 1);
  if (c == 0) c = SyncCode(data);
  bool index_written = false;
  // Blocks that follow each other in one file go in one write.
  std::vector<uint8_t> run;
  for (size_t i = 0; c == 0 && i < entries.size();) {
    const Entry& first = entries[i];
    run.assign(first.bytes.begin(), first.bytes.end());
    size_t next = i + 1;
    while (next < entries.size() && entries[next].file == first.file &&
           entries[next].offset == first.offset + run.size()) {
      run.insert(run.end(), entries[next].bytes.begin(), entries[next].bytes.end());
      ++next;
    }
    if (first.file == 0 && first.offset == 0 && run.size() > 20) run[20] = 1;  // still marked
    index_written = index_written || first.file == 1;
    c = WriteExact(first.file == 1 ? *index : data, first.offset, run.data(), run.size());
    i = next;
  }
  if (c == 0) c = SyncCode(data);
  if (c == 0 && index_written) c = SyncCode(*index);
  if (c == 0 && final_byte != 1) c = WriteUpdateByte(data, final_byte);
  return c;
}

void ZeroHeader(FileIo& journal) {
  static const uint8_t kZero[kJournalHeaderSize] = {};
  (void)WriteExact(journal, 0, kZero, sizeof kZero);
}

// Reads and checks a journal; false when there is no whole one.
bool ReadWhole(FileIo& journal, std::vector<Entry>* entries, uint32_t* record_length,
               uint32_t* key_count, Code* error) {
  *error = 0;
  uint8_t header[kJournalHeaderSize];
  size_t got = 0;
  int err = journal.ReadAt(0, header, sizeof header, &got);
  if (err) {
    *error = CodeForErrno(err, kDosRead);
    return false;
  }
  if (got < sizeof header || std::memcmp(header, kMagic, 4) != 0) return false;
  uint64_t size = 0;
  if ((err = journal.Size(&size))) {
    *error = CodeForErrno(err, kDosSeek);
    return false;
  }
  uint64_t body_length = GetU64(header + 8);
  if (body_length > kMaxJournalBody || body_length > size - kJournalHeaderSize) return false;
  std::vector<uint8_t> body(static_cast<size_t>(body_length));
  if (!body.empty() && (*error = ReadExact(journal, kJournalHeaderSize, body.data(), body.size())))
    return false;
  if (Checksum(header, body.data(), body.size()) != GetU64(header + 24)) return false;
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
    entries->push_back(Entry{file, offset, std::vector<uint8_t>(bytes, bytes + length)});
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
  Code c = CollectChanged(*data, 0, &entries, &only_update_byte);
  if (c == 0 && index) c = CollectChanged(*index, 1, &entries, &only_update_byte);
  if (c) return c;
  uint8_t final_byte = 0;
  if (!data->empty()) {
    uint64_t size = 0;
    if (data->Size(&size) == 0 && size > 20) c = ReadExact(*data, 20, &final_byte, 1);
    if (c) return c;
  }
  if (entries.size() == 1 && only_update_byte) {
    // Nothing but the byte changed: there is no page whose order it has to keep.
    c = WriteUpdateByte(data->base(), final_byte);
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
    c = ApplyInPlace(data->base(), index ? &index->base() : nullptr, entries, final_byte);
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
  if (!ReadWhole(journal, &entries, &record_length, &key_count, &error)) return error;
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
    if (e.file == 0 && e.offset == 0 && e.bytes.size() > 20) final_byte = e.bytes[20];
  }
  Code c = ApplyInPlace(data, index, entries, final_byte);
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
  if (f.journal.io->ReadFromMap(0, magic, 4)) return std::memcmp(magic, kMagic, 4) == 0;
  size_t got = 0;
  return f.journal.io->ReadAt(0, magic, 4, &got) == 0 && got == 4 &&
         std::memcmp(magic, kMagic, 4) == 0;
}

int CreateJournalFile(FileSystem& fs, const std::string& path, std::unique_ptr<FileIo>* io) {
  int err = fs.Create(path, io);
  if (err == 0) err = (*io)->Sync();
  if (err == 0) err = fs.SyncDirectory(path);
  if (err) io->reset();
  return err;
}

}  // namespace stockhand
