// Creating and opening keyed files, and the naming rule of their three files.
#include <algorithm>
#include <cerrno>

#include "base/exit_hooks.h"
#include "isam/integrity.h"
#include "isam/journal.h"
#include "isam/keyed_file.h"
#include "isam/names.h"
#include "isam/status_internal.h"

namespace stockhand {

namespace {

std::string WithExtension(std::string base, const char* ext) {
  size_t dot = base.rfind('.');
  bool has_ext = dot != std::string::npos && base.find_first_of("\\/", dot) == std::string::npos;
  if (has_ext)
    base.erase(dot + 1);
  else
    base += '.';
  base += ext;
  return base;
}

// N.DAT or N.IX as the engine sees it: the change's overlay over the file, with the appends a
// commit may hold back between them (held_appends.h).
std::unique_ptr<FileIo> BehindOverlay(std::unique_ptr<FileIo> file, int max_runs) {
  return std::make_unique<ChangeOverlay>(std::make_unique<HeldAppendsFile>(std::move(file)),
                                         max_runs);
}

}  // namespace

KeyedFileNames MakeKeyedFileNames(std::string_view name) {
  std::string clean;
  for (char c : name)
    if (c != ' ') clean += c;
  size_t semi = clean.find(';');
  std::string main = clean.substr(0, semi);
  std::string index = semi == std::string::npos ? main : clean.substr(semi + 1);
  return KeyedFileNames{WithExtension(main, "DAT"), WithExtension(index, "IX"),
                        WithExtension(main, "DIA"), WithExtension(main, "JNL")};
}

namespace {

Code OpenErrno(int err) {
  if (err == ENOENT) return kIsamFileNotFound;
  if (err == EMFILE || err == ENFILE) return kIsamTooManyFiles;
  return CodeForErrno(err, kDosOpen);
}

Code CreateErrno(int err) {
  if (err == ENOENT || err == ENOTDIR) return kIsamPathNotFound;
  if (err == EMFILE || err == ENFILE) return kIsamTooManyFiles;
  return CodeForErrno(err, kDosCreate);
}

// Reads the headers of an opened data file (and index file) into a new control block.
[[nodiscard]] Code ReadHeaders(KeyedFile& f, bool* update_in_progress) {
  uint8_t bytes[kDataHeaderSize];
  Code c = ReadExact(*f.data.io, 0, bytes, sizeof bytes);
  if (c) return c;
  DataHeader h = DecodeDataHeader(bytes);
  if (h.key_count > kMaxKeys) return kIsamTooManyKeys;
  if (h.key_count < 0) return kIsamDamaged;
  f.key_count = h.key_count;
  f.parts.assign(static_cast<size_t>(f.key_count) + 1, PartDescriptor{});
  if ((c = ReadPartHeader(f, 0))) return c;
  *update_in_progress = h.update_in_progress != 0;
  return 0;
}

// Opens N.IX (when there is one) and finishes a whole journal on N.DAT and N.IX before anything
// reads them. *replayed tells whether there was one.
[[nodiscard]] Code FinishJournal(const KeyedFileNames& names, KeyedFile& f,
                                 std::unique_ptr<FileIo>& data, std::unique_ptr<FileIo>* index,
                                 bool* replayed) {
  *replayed = false;
  FileSystem& fs = EngineFs();
  if (!fs.Exists(names.journal)) return 0;
  int err = fs.Open(names.journal, &f.journal.io);
  if (err) return OpenErrno(err);
  if (fs.Exists(names.index) && (err = fs.Open(names.index, index)))
    return err == EMFILE || err == ENFILE ? kIsamTooManyFiles : kIsamDefective;
  return ReplayJournal(*f.journal.io, *data, index->get(), replayed);
}

// The update-in-progress byte is set but no whole journal was there: a stretch of this engine
// stopped before its commit, and nothing of it reached the files but that byte. The files are
// then exactly the last commit; the checker must agree before the byte is cleared, since a
// program without a journal may have stopped in the middle of its own update.
[[nodiscard]] Code ClearStoppedStretch(std::string_view name, KeyedFile& f) {
  FileIo& data = DataOverlay(f).base();
  uint8_t zero = 0, one = 1;
  Code c = WriteExact(data, 20, &zero, 1);
  if (c) return c;
  if (CheckKeyedFile(name, &EngineFs(), false).sound()) return 0;
  (void)WriteExact(data, 20, &one, 1);
  return kIsamDefective;
}

// The core open: N.DAT and N.IX opened behind their overlays, a journal finished, headers read
// and checked.
[[nodiscard]] Code CoreOpen(std::string_view name, const KeyedFileNames& names, KeyedFile** out,
                            bool* replayed) {
  auto f = std::make_unique<KeyedFile>();
  f->data.path = names.data;
  f->index.path = names.index;
  f->journal.path = names.journal;
  std::unique_ptr<FileIo> data, index;
  int err = EngineFs().Open(names.data, &data);
  if (err) return OpenErrno(err);
  Code c = FinishJournal(names, *f, data, &index, replayed);
  if (c) return c;
  f->data.io = BehindOverlay(std::move(data), 1);
  bool update_in_progress = false;
  c = ReadHeaders(*f, &update_in_progress);
  if (c) return c;
  if (f->key_count > 0) {
    if (!index && (err = EngineFs().Open(names.index, &index)))
      return err == EMFILE || err == ENFILE ? kIsamTooManyFiles : kIsamDefective;
    f->index.io = BehindOverlay(std::move(index), ChangeOverlay::kMaxRuns);
  }
  for (int k = 1; k <= f->key_count; ++k) {
    PartDescriptor& d = f->parts[k];
    d.section_offset = f->row_size;
    if ((c = ReadPartHeader(*f, k))) return c;
    f->row_size += d.slot_size;
    f->row_count = std::max(f->row_count, d.slots_used);
  }
  if (update_in_progress) {
    if (!f->journal.io) return kIsamDefective;  // a store without a journal, as it always was
    if ((c = ClearStoppedStretch(name, *f))) return c;
  }
  f->update_begun = false;
  *out = f.release();
  Engine().open_files.push_back(*out);
  return 0;
}

// On a cold start every look-up would wait for the disk twice, for an index page and for a
// record, each at a scattered place. Instead the start of N.IX and then of N.DAT is read into the
// operating system's cache in one stream each, as far as the engine's page-cache budget reaches:
// a store given that much memory for its pages is worth that much reading ahead, and the index
// comes first because every look-up walks it. Done once the open lock is given up, so that no
// other station waits for it. Only reads, and only hints: no byte of the files and no status
// depends on them. Files already cached cost a question each.
void PrefetchForLookups(KeyedFile& f) {
  FileIo* index = f.key_count > 0 ? &static_cast<ChangeOverlay&>(*f.index.io).base() : nullptr;
  uint64_t budget = static_cast<uint64_t>(Engine().cache.count()) * kPageBufferBytes;
  for (FileIo* file : {index, &DataOverlay(f).base()}) {
    uint64_t size = 0;
    if (file == nullptr || budget == 0 || file->Size(&size) != 0) continue;
    uint64_t length = std::min(size, budget);
    file->Prefetch(0, length);
    budget -= length;
  }
}

[[nodiscard]] Code OpenCode(KeyedFile*& file, std::string_view name) {
  if (IsOpenFile(file)) return kIsamAlreadyOpen;
  if (Engine().cache.count() == 0) return kIsamNoBuffers;
  KeyedFileNames names = MakeKeyedFileNames(name);
  FileSystem& fs = EngineFs();
  bool existed = fs.Exists(names.companion);
  OpenPart dia{nullptr, names.companion};
  int err = existed ? fs.Open(names.companion, &dia.io) : fs.Create(names.companion, &dia.io);
  if (err == 0 && !existed) {
    uint8_t zero = 0;
    Code c = WriteExact(*dia.io, 0, &zero, 1);
    if (c) err = EIO;
    if (err == 0) err = EngineSync(*dia.io);
    if (err == 0) err = EngineSyncDirectory(fs, names.companion);
  }
  auto cleanup = [&](Code code) {
    dia.io.reset();
    if (!existed) (void)fs.Delete(names.companion);
    return code;
  };
  if (err) return cleanup(kIsamOpenLockRefused);
  // The open lock is taken before the control block exists: hold it through a stand-in.
  KeyedFile stand_in;
  stand_in.companion.io = std::move(dia.io);
  stand_in.station = std::make_unique<StationBlock>();
  if (TakeOpenLock(stand_in)) {
    dia.io = std::move(stand_in.companion.io);
    return cleanup(kIsamOpenLockRefused);
  }
  auto release = [&](Code code) {
    (void)ReleaseAllRegions(stand_in);
    dia.io = std::move(stand_in.companion.io);
    return cleanup(code);
  };
  if (!fs.Exists(names.data)) return release(kIsamFileNotFound);
  KeyedFile* f = nullptr;
  bool replayed = false;
  Code c = CoreOpen(name, names, &f, &replayed);
  if (c) return release(c == kIsamFileCall ? kIsamOpenLockRefused : c);
  // Still under the open lock, so no station is committing: a store that had no journal gets
  // one now. Without it (a directory that takes no new file) changes are ordered but not whole.
  if (!f->journal.io) (void)CreateJournalFile(fs, names.journal, &f->journal.io);
  f->companion.path = names.companion;
  f->companion.io = std::move(stand_in.companion.io);
  f->station = std::move(stand_in.station);
  f->station->area_size = AreaSize(f->key_count);
  f->station->all_areas_length = f->station->area_size * (Driver().StationCount() + 1);
  c = FinishOpenProtocol(*f, existed, replayed);
  if (c) {
    // Close without the open protocol's locks (released above or by the close).
    (void)ReleaseAllRegions(*f);
    f->parts[0].header_dirty = false;
    Engine().cache.DropFile(f, 0);
    auto& list = Engine().open_files;
    list.erase(std::remove(list.begin(), list.end(), f), list.end());
    delete f;
    if (!existed) (void)fs.Delete(names.companion);
    return c;
  }
  PrefetchForLookups(*f);
  file = f;
  return 0;
}

// Writes the new file's slot 0, data header and header row; fills the descriptors.
[[nodiscard]] Code LayOutNewFile(KeyedFile& f, int32_t record_length, const KeyTable& table) {
  PartDescriptor& data = f.parts[0];
  data.slot_size = record_length;
  data.header_dirty = true;
  data.last_slot_reused = true;
  Code c = WriteFill(*f.data.io, 0, static_cast<uint64_t>(record_length));
  if (c == 0) c = WriteDataHeader(f, 1);
  if (c) return c;
  data.header_dirty = true;
  for (int k = 1; k <= f.key_count; ++k) {
    int length = table[static_cast<size_t>(2 * k - 2)];
    if (length < 1 || length > kMaxKeyLength) return kIsamBadKeyLength;
    PartDescriptor& d = f.parts[k];
    d.key_length = length;
    d.slot_size = PageSizeFor(length);
    d.section_offset = f.row_size;
    f.row_size += d.slot_size;
    d.duplicates = table[static_cast<size_t>(2 * k - 1)] != 0;
    d.header_dirty = true;
    d.last_slot_reused = true;
  }
  if (f.key_count > 0) c = WriteFill(*f.index.io, 0, static_cast<uint64_t>(f.row_size));
  f.row_count = 0;
  return c;
}

[[nodiscard]] Code CreateCode(KeyedFile*& file, std::string_view name, int32_t record_length,
                              int16_t key_count, const KeyTable& table) {
  if (record_length < kMinRecordLength) return kIsamRecordTooShort;
  if (key_count < 0 || key_count > kMaxKeys) return kIsamBadKeyCount;
  if (Engine().cache.count() == 0) return kIsamNoBuffers;
  KeyedFileNames names = MakeKeyedFileNames(name);
  FileSystem& fs = EngineFs();
  (void)fs.Delete(names.companion);
  auto f = std::make_unique<KeyedFile>();
  f->data.path = names.data;
  f->index.path = names.index;
  f->key_count = key_count;
  f->parts.assign(static_cast<size_t>(key_count) + 1, PartDescriptor{});
  // An old journal is emptied first: it must never be finished over the new files.
  f->journal.path = names.journal;
  int err = CreateJournalFile(fs, names.journal, &f->journal.io);
  if (err) return CreateErrno(err);
  std::unique_ptr<FileIo> data, index;
  err = fs.Create(names.data, &data);
  if (err) {
    f.reset();
    (void)fs.Delete(names.journal);
    return CreateErrno(err);
  }
  f->data.io = BehindOverlay(std::move(data), 1);
  auto remove_files = [&](Code code) {
    f.reset();
    (void)fs.Delete(names.data);
    if (key_count > 0) (void)fs.Delete(names.index);
    (void)fs.Delete(names.journal);
    return code;
  };
  if (key_count == 0) {
    (void)fs.Delete(names.index);
  } else if ((err = fs.Create(names.index, &index))) {
    return remove_files(CreateErrno(err));
  } else {
    f->index.io = BehindOverlay(std::move(index), ChangeOverlay::kMaxRuns);
  }
  Code c = LayOutNewFile(*f, record_length, table);
  if (c) return remove_files(c);
  KeyedFile* raw = f.release();
  Engine().open_files.push_back(raw);
  // The close commits the new files' bytes; then their directory entries are made durable.
  if (CloseInternal(raw) || EngineSyncDirectory(fs, names.data) != 0 ||
      (key_count > 0 && EngineSyncDirectory(fs, names.index) != 0)) {
    (void)fs.Delete(names.data);
    (void)fs.Delete(names.index);
    (void)fs.Delete(names.companion);
    (void)fs.Delete(names.journal);
    return kIsamCreateCloseFailed;
  }
  return OpenCode(file, name);
}

}  // namespace

void CreateKeyedFile(KeyedFile*& file, std::string_view name, int32_t record_length,
                     int16_t key_count, const KeyTable& key_table) {
  TerminationGuard guard;
  BeginStatus();
  FinishStatus(CreateCode(file, name, record_length, key_count, key_table));
}

void RenameKeyedFile(std::string_view from, std::string_view to) {
  TerminationGuard guard;
  BeginStatus();
  constexpr uint8_t kDosRename = 0x56;
  KeyedFileNames a = MakeKeyedFileNames(from), b = MakeKeyedFileNames(to);
  FileSystem& fs = EngineFs();
  const std::pair<const std::string*, const std::string*> steps[] = {
      {&a.index, &b.index}, {&a.companion, &b.companion}, {&a.journal, &b.journal},
      {&a.data, &b.data}};
  for (const auto& [old_name, new_name] : steps) {
    if (!fs.Exists(*old_name)) continue;
    int err = fs.Rename(*old_name, *new_name);
    if (err) return FinishStatus(CodeForErrno(err, kDosRename));
  }
  int err = EngineSyncDirectory(fs, b.data);
  if (err == 0 && b.index != b.data) err = EngineSyncDirectory(fs, b.index);
  FinishStatus(err ? CodeForErrno(err, kDosRename) : 0);
}

void OpenKeyedFile(KeyedFile*& file, std::string_view name) {
  TerminationGuard guard;
  BeginStatus();
  FinishStatus(OpenCode(file, name));
}

}  // namespace stockhand
