#include "rebuild.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "base/bytes.h"
#include "file_copy.h"
#include "inventory/data_directory.h"
#include "inventory/inventory_files.h"
#include "inventory/records.h"
#include "isam/engine.h"
#include "isam/file_io.h"
#include "isam/layout.h"
#include "isam/station_driver.h"
#include "raw_slots.h"
#include "reorder_step.h"
#include "store_check.h"
#include "tool_store.h"

namespace stockhand {
namespace {

// What a file of the store is made of.
struct Shape {
  const char* name;
  int32_t record_length;
  int key_count;
  KeyTable keys;
  int number_at;       // offset of the part number's length byte
  int description_at;  // offset of the description's length byte
  int location_at;     // offset of the location's length byte, 0 when there is none
};

Shape PartsShape() {
  return {kPartsFileName,
          kPartRecordSize,
          2,
          MakeKeyTable({{kPartNumberKeyWidth, false}, {kDescriptionKeyWidth, true}}),
          5,
          37,
          26};
}

Shape ReorderShape() {
  return {kReorderFileName,
          kReorderRecordSize,
          1,
          MakeKeyTable({{kPartNumberKeyWidth, false}}),
          4,
          25,
          0};
}

// The attempts at the companion file's lock: as long as LockForTool waits.
constexpr int kLockAttempts = 500;
constexpr auto kLockPause = std::chrono::milliseconds(10);

std::string Quoted(const std::string& text) {
  size_t end = text.find_last_not_of(' ');
  return "\"" + (end == std::string::npos ? std::string() : text.substr(0, end + 1)) + "\"";
}

std::string NumberOf(const Shape& shape, const std::vector<uint8_t>& slot) {
  return GetShortString(slot.data() + shape.number_at, kPartNumberCapacity);
}

// Why a live slot cannot be read as a record of the file, or "" when it can.
std::string Unreadable(const Shape& shape, const std::vector<uint8_t>& slot) {
  int number = slot[size_t(shape.number_at)], description = slot[size_t(shape.description_at)];
  if (number < 1 || number > kPartNumberCapacity)
    return "its part number length " + std::to_string(number) + " is outside 1..20";
  if (description > kDescriptionCapacity)
    return "its description length " + std::to_string(description) + " is above 30";
  if (shape.location_at && slot[size_t(shape.location_at)] > kLocationCapacity)
    return "its location length " + std::to_string(slot[size_t(shape.location_at)]) +
           " is above 10";
  return "";
}

// The index entries of a kept record: (key number, key).
std::vector<std::pair<int, std::string>> OwnKeys(const Shape& shape,
                                                 const std::vector<uint8_t>& slot) {
  if (shape.key_count == 1) return {{kReorderKey, MakeKey(NumberOf(shape, slot), 20)}};
  PartRecord part = DecodePartRecord(slot.data());
  return {{kPartNumberKey, MakeKey(part.PartNumber, kPartNumberKeyWidth)},
          {kDescriptionKey, MakeKey(part.Description, kDescriptionKeyWidth)}};
}

enum class SlotUse { kKept, kFree, kSetAside };

// The slots on the old free chain, followed from the header for as long as its links stay
// inside the file and never return to a slot already met.
std::vector<bool> OnFreeChain(const RawSlots& raw) {
  std::vector<bool> on(raw.slots.size(), false);
  int32_t s = raw.header.first_free;
  while (s >= 1 && size_t(s) < raw.slots.size() && !on[size_t(s)]) {
    on[size_t(s)] = true;
    s = GetI32(raw.slots[size_t(s)].data());
  }
  return on;
}

// The rebuild of one file; every step says what it found and did on `out`.
class FileRebuild {
 public:
  FileRebuild(const std::string& dir, Shape shape, std::ostream& out)
      : dir_(dir), shape_(std::move(shape)), out_(out) {}

  bool Run();

 private:
  std::string Path(const std::string& ext) const {
    return DataDirectory(dir_).Path(std::string(shape_.name) + ext);
  }
  std::string TempName() const {
    return DataDirectory(dir_).Path(std::string(shape_.name) + "-rebuild");
  }
  void Say(const std::string& text) { out_ << shape_.name << ": " << text << '\n'; }
  bool Fail(const std::string& text) {
    Say(text + "; nothing was changed");
    return false;
  }
  void SetAsideUnreplayableCompanion();
  void Recover();
  bool LockCompanion();
  void Classify();
  void AddMissingSystemRecords(const std::map<std::string, int32_t>& kept_numbers);
  bool SetAside();
  bool BuildNew();
  bool KeepOldFiles();
  bool CopyIn();
  bool WriteCompanion(const std::vector<uint8_t>& bytes);
  void RemoveTemp();

  std::string dir_;
  Shape shape_;
  std::ostream& out_;
  std::unique_ptr<FileIo> companion_;
  bool companion_saved_ = false;  // N.DIA.old already holds the companion file as found
  RawSlots raw_;
  std::vector<SlotUse> use_;
  std::vector<uint8_t> set_aside_;           // raw records for N.BAD
  std::vector<std::vector<uint8_t>> added_;  // system records made again, after the last slot
};

// A companion file without its marker would have the open replay what follows it: images no
// station of this system writes, which only damage could have put there (and a replayed header
// image may write into any slot of the data file). It is kept as N.DIA.old and left out of the
// open, which makes a fresh one.
void FileRebuild::SetAsideUnreplayableCompanion() {
  std::vector<uint8_t> dia;
  std::string error;
  if (!ReadWholeFile(Path(".DIA"), dia, error)) return;
  if (dia.size() >= 3 && GetU16(&dia[1]) == kConsistentMarker) return;
  if (!WriteFileSafely(Path(".DIA.old"), dia, error)) return;
  companion_saved_ = true;
  std::filesystem::remove(Path(".DIA"));
  Say("its companion file has no consistent marker: it is kept as " + std::string(shape_.name) +
      ".DIA.old and not replayed");
}

// Whatever the engine recovers at an open (a companion file cut back, a journal) comes first.
void FileRebuild::Recover() {
  int16_t code = RecoverByOpening(DataDirectory(dir_).Path(shape_.name));
  if (code != 0)
    Say("the engine refuses to open it (code " + std::to_string(code) +
        "); it is rebuilt from its records");
}

bool FileRebuild::LockCompanion() {
  FileSystem& fs = PosixFileSystem();
  std::string path = Path(".DIA");
  int err = fs.Exists(path) ? fs.Open(path, &companion_) : fs.Create(path, &companion_);
  if (err) return false;
  StationDriver& driver = CurrentStationDriver();
  int32_t areas = AreaSize(shape_.key_count) * (driver.StationCount() + 1);
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    if (driver.LockRegion(*companion_, 0, 1)) {
      if (driver.LockRegion(*companion_, 3, areas)) return true;
      driver.UnlockRegion(*companion_, 0, 1);
    }
    std::this_thread::sleep_for(kLockPause);
  }
  return false;
}

void FileRebuild::Classify() {
  use_.assign(raw_.slots.size(), SlotUse::kFree);
  std::map<std::string, int32_t> first_of_number;
  std::vector<bool> chained = OnFreeChain(raw_);
  int kept = 0, free = 0;
  for (size_t s = 1; s < raw_.slots.size(); ++s) {
    const std::vector<uint8_t>& slot = raw_.slots[s];
    if (!IsLiveSlot(slot) && chained[s]) {
      ++free;
      continue;
    }
    std::string who = (IsLiveSlot(slot) ? "record " : "slot ") + std::to_string(s);
    std::string why = IsLiveSlot(slot) ? Unreadable(shape_, slot)
                                       : "it is neither a record (its first four bytes are not 0) "
                                         "nor on the free chain";
    if (why.empty() && IsLiveSlot(slot)) {
      std::string number = MakeKey(NumberOf(shape_, slot), kPartNumberKeyWidth);
      who += " (" + Quoted(number) + ")";
      auto [it, first] = first_of_number.emplace(number, int32_t(s));
      if (!first) why = "record " + std::to_string(it->second) + " has the same part number";
    }
    if (!why.empty()) {
      Say(who + " set aside in " + shape_.name + ".BAD: " + why);
      use_[s] = SlotUse::kSetAside;
      set_aside_.insert(set_aside_.end(), slot.begin(), slot.end());
      continue;
    }
    use_[s] = SlotUse::kKept;
    ++kept;
  }
  if (!raw_.tail.empty()) {
    Say(std::to_string(raw_.tail.size()) + " bytes of a slot cut off at the end set aside in " +
        shape_.name + ".BAD");
    std::vector<uint8_t> padded = raw_.tail;
    padded.resize(size_t(shape_.record_length), 0);
    set_aside_.insert(set_aside_.end(), padded.begin(), padded.end());
  }
  if (raw_.header.update_in_progress) Say("its update-in-progress byte was set");
  if (raw_.header.slots_used != int32_t(raw_.slots.size()) - 1)
    Say("its header counts " + std::to_string(raw_.header.slots_used) + " slots; the file holds " +
        std::to_string(raw_.slots.size() - 1));
  if (shape_.key_count == 2) AddMissingSystemRecords(first_of_number);
  Say("found " + std::to_string(raw_.slots.size() - 1) + " slots: " + std::to_string(kept) +
      " records kept, " + std::to_string(free) + " free slots, " +
      std::to_string(set_aside_.size() / size_t(shape_.record_length)) + " set aside");
}

// PARTS always holds "1-" to "9-"; one that is gone is made again as the first open makes it.
void FileRebuild::AddMissingSystemRecords(const std::map<std::string, int32_t>& kept_numbers) {
  for (int i = 1; i <= kSystemRecordCount; ++i) {
    PartRecord system;
    system.PartNumber = std::to_string(i) + "-";
    system.Description = kSystemRecordDescription;
    auto it = kept_numbers.find(MakeKey(system.PartNumber, kPartNumberKeyWidth));
    if (it != kept_numbers.end() && use_[size_t(it->second)] == SlotUse::kKept) continue;
    PartBytes bytes = EncodePartRecord(system);
    added_.emplace_back(bytes.begin(), bytes.end());
    Say("system record \"" + system.PartNumber + "\" was missing: it is added again");
  }
}

bool FileRebuild::SetAside() {
  if (set_aside_.empty()) return true;
  std::string error;
  if (AppendToFile(Path(".BAD"), set_aside_, error)) return true;
  return Fail(error);
}

// The new keyed file, made through the engine: every slot at its number, free ones chained,
// the kept records' own entries.
bool FileRebuild::BuildNew() {
  RemoveTemp();
  KeyedFile* file = nullptr;
  CreateKeyedFile(file, TempName(), shape_.record_length, int16_t(shape_.key_count), shape_.keys);
  if (!EngineOk())
    return Fail("cannot make the new files (code " + std::to_string(EngineError()) + ")");
  LockFile(file);
  for (size_t s = 1; s < raw_.slots.size() && EngineOk(); ++s) {
    int32_t ref = 0;
    InsertRecord(file, ref, raw_.slots[s].data());
    if (EngineOk() && ref != int32_t(s)) break;
  }
  // Freed last to first, so that the lowest free slot is the first one used again.
  for (size_t s = raw_.slots.size() - 1; s >= 1 && EngineOk(); --s)
    if (use_[s] != SlotUse::kKept) RemoveRecord(file, int32_t(s));
  for (size_t s = 1; s < raw_.slots.size() && EngineOk(); ++s) {
    if (use_[s] != SlotUse::kKept) continue;
    for (const auto& [key_number, key] : OwnKeys(shape_, raw_.slots[s]))
      if (EngineOk()) InsertKey(file, key_number, int32_t(s), key);
  }
  for (const std::vector<uint8_t>& record : added_) {
    int32_t ref = 0;
    if (EngineOk()) InsertRecord(file, ref, record.data());
    for (const auto& [key_number, key] : OwnKeys(shape_, record))
      if (EngineOk()) InsertKey(file, key_number, ref, key);
  }
  bool ok = EngineOk() && RecordSlotCount(file) >= int32_t(raw_.slots.size());
  int16_t code = EngineError();
  UnlockFile(file);
  ok = ok && EngineOk();
  CloseKeyedFile(file);
  ok = ok && EngineOk();
  if (ok) return true;
  RemoveTemp();
  return Fail("cannot write the new files (code " + std::to_string(code ? code : EngineError()) +
              ")");
}

bool FileRebuild::KeepOldFiles() {
  for (const char* ext : {".DAT", ".IX", ".DIA"}) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!std::filesystem::exists(Path(ext))) continue;
    if (std::string(ext) == ".DIA" && companion_saved_) continue;
    if (!ReadWholeFile(Path(ext), bytes, error) ||
        !WriteFileSafely(Path(std::string(ext) + ".old"), bytes, error))
      return Fail(error);
  }
  return true;
}

// The new bytes over the old files, in place (a counter that has them open keeps the same
// files). Until they are whole, the companion file holds no marker and nothing an open could
// replay, and the data file's update-in-progress byte is 1: a stop half-way leaves files the
// program refuses (10180) until a rebuild is run again, never files that look sound.
bool FileRebuild::CopyIn() {
  std::vector<uint8_t> data, index;
  std::string error;
  if (!ReadWholeFile(TempName() + ".DAT", data, error) ||
      !ReadWholeFile(TempName() + ".IX", index, error))
    return Fail(error);
  bool ok = WriteCompanion({0, 0, 0});
  if (!ok) error = "cannot write " + Path(".DIA");
  data[20] = 1;
  ok = ok && OverwriteInPlace(Path(".DAT"), data, error) &&
       OverwriteInPlace(Path(".IX"), index, error);
  data[20] = 0;
  ok = ok && OverwriteInPlace(Path(".DAT"), data, error);
  // The journal beside the old files has nothing left to finish (the open above finished it);
  // emptied, it can never be replayed over the new bytes.
  if (ok && std::filesystem::exists(Path(".JNL"))) ok = OverwriteInPlace(Path(".JNL"), {}, error);
  // A fresh companion file: the marker, and every station's area flagged so that every counter
  // that has the file open rereads its headers and drops its cached pages.
  int stations = CurrentStationDriver().StationCount() + 1;
  std::vector<uint8_t> dia(3 + size_t(AreaSize(shape_.key_count) * stations), 0xFF);
  dia[0] = 0;
  PutU16(&dia[1], kConsistentMarker);
  if (ok && !(ok = WriteCompanion(dia))) error = "cannot write " + Path(".DIA");
  ok = ok && SyncDirectoryOf(Path(".DAT"), error);
  if (ok) return true;
  Say("writing the new files failed (" + error + "); the old files are " + shape_.name +
      ".DAT.old, .IX.old and .DIA.old; run the rebuild again");
  return false;
}

// The companion file, through the handle that holds its lock: `bytes` and nothing after, synced.
bool FileRebuild::WriteCompanion(const std::vector<uint8_t>& bytes) {
  size_t put = 0;
  return companion_->WriteAt(0, bytes.data(), bytes.size(), &put) == 0 && put == bytes.size() &&
         companion_->Truncate(bytes.size()) == 0 && fsync(companion_->NativeHandle()) == 0;
}

void FileRebuild::RemoveTemp() {
  for (const char* ext : {".DAT", ".IX", ".DIA", ".JNL"}) std::filesystem::remove(TempName() + ext);
}

bool FileRebuild::Run() {
  SetAsideUnreplayableCompanion();
  Recover();
  if (!LockCompanion())
    return Fail("another station holds the files (or " + Path(".DIA") + " cannot be opened)");
  std::string error;
  if (!ReadRawSlots(Path(".DAT"), shape_.record_length, raw_, error)) return Fail(error);
  Classify();
  if (!SetAside() || !BuildNew() || !KeepOldFiles() || !CopyIn()) return false;
  RemoveTemp();
  Say("new " + std::string(shape_.name) + ".DAT, .IX and .DIA written; the old files are kept as " +
      shape_.name + ".DAT.old, .IX.old and .DIA.old");
  companion_.reset();  // closing it releases the lock
  return true;
}

}  // namespace

bool RebuildStore(const std::string& dir, bool parts, bool reorder, std::ostream& out) {
  if (!StartToolEngine(out)) return false;
  bool ok = true;
  if (parts) ok = FileRebuild(dir, PartsShape(), out).Run();
  if (ok && reorder) {
    if (std::filesystem::exists(DataDirectory(dir).Path(std::string(kReorderFileName) + ".DAT")))
      ok = FileRebuild(dir, ReorderShape(), out).Run();
    else
      out << "REORDER: REORDER.DAT is missing; a new, empty REORDER is made\n";
  }
  ok = ok && BringReorderInStep(dir, reorder, out);
  StopToolEngine();
  if (!ok) return false;
  bool sound = true;
  for (const char* name : {kPartsFileName, kReorderFileName})
    for (const std::string& problem : CheckStoreFile(DataDirectory(dir).Path(name))) {
      out << name << ": still: " << problem << '\n';
      sound = false;
    }
  if (sound) out << "check: PARTS and REORDER are sound\n";
  return sound;
}

}  // namespace stockhand
