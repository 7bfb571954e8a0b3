// Creating and opening keyed files, and the naming rule of their three files.
#include <algorithm>
#include <cerrno>

#include "base/exit_hooks.h"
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

}  // namespace

KeyedFileNames MakeKeyedFileNames(std::string_view name) {
  std::string clean;
  for (char c : name)
    if (c != ' ') clean += c;
  size_t semi = clean.find(';');
  std::string main = clean.substr(0, semi);
  std::string index = semi == std::string::npos ? main : clean.substr(semi + 1);
  return KeyedFileNames{WithExtension(main, "DAT"), WithExtension(index, "IX"),
                        WithExtension(main, "DIA")};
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

// The core open: N.DAT and N.IX opened, headers read and checked.
[[nodiscard]] Code CoreOpen(const KeyedFileNames& names, KeyedFile** out) {
  auto f = std::make_unique<KeyedFile>();
  f->data.path = names.data;
  f->index.path = names.index;
  int err = EngineFs().Open(names.data, &f->data.io);
  if (err) return OpenErrno(err);
  bool update_in_progress = false;
  Code c = ReadHeaders(*f, &update_in_progress);
  if (c) return c;
  if (f->key_count > 0) {
    err = EngineFs().Open(names.index, &f->index.io);
    if (err) return err == EMFILE || err == ENFILE ? kIsamTooManyFiles : kIsamDefective;
  }
  for (int k = 1; k <= f->key_count; ++k) {
    PartDescriptor& d = f->parts[k];
    d.section_offset = f->row_size;
    if ((c = ReadPartHeader(*f, k))) return c;
    f->row_size += d.slot_size;
    f->row_count = std::max(f->row_count, d.slots_used);
  }
  if (update_in_progress) return kIsamDefective;
  f->update_begun = false;
  *out = f.release();
  Engine().open_files.push_back(*out);
  return 0;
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
  Code c = CoreOpen(names, &f);
  if (c) return release(c == kIsamFileCall ? kIsamOpenLockRefused : c);
  f->companion.path = names.companion;
  f->companion.io = std::move(stand_in.companion.io);
  f->station = std::move(stand_in.station);
  f->station->area_size = AreaSize(f->key_count);
  f->station->all_areas_length = f->station->area_size * (Driver().StationCount() + 1);
  c = FinishOpenProtocol(*f, existed);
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
  int err = fs.Create(names.data, &f->data.io);
  if (err) return CreateErrno(err);
  auto remove_files = [&](Code code) {
    f.reset();
    (void)fs.Delete(names.data);
    if (key_count > 0) (void)fs.Delete(names.index);
    return code;
  };
  if (key_count == 0) {
    (void)fs.Delete(names.index);
  } else if ((err = fs.Create(names.index, &f->index.io))) {
    return remove_files(CreateErrno(err));
  }
  Code c = LayOutNewFile(*f, record_length, table);
  if (c) return remove_files(c);
  KeyedFile* raw = f.release();
  Engine().open_files.push_back(raw);
  if (CloseInternal(raw)) {
    (void)fs.Delete(names.data);
    (void)fs.Delete(names.index);
    (void)fs.Delete(names.companion);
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

void OpenKeyedFile(KeyedFile*& file, std::string_view name) {
  TerminationGuard guard;
  BeginStatus();
  FinishStatus(OpenCode(file, name));
}

}  // namespace stockhand
