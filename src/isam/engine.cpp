// Engine frame: start and stop, the open-file list, creating, opening and closing keyed files,
// and the exit hook that closes every open file on any way out of the program.
#include "isam/engine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/exit_hooks.h"
#include "isam/journal.h"
#include "isam/keyed_file.h"
#include "isam/status_internal.h"

namespace stockhand {

StationDriver& SingleStation() {
  static StationDriver* driver = new SingleStationDriver;  // never destroyed, like the engine
  return *driver;
}

FileSystem& EngineFs() {
  return Engine().fs ? *Engine().fs : PosixFileSystem();
}

namespace {

// Appends are held only by a station alone with the syncs off (held_appends.h): turning the
// syncs on or letting other stations in puts what the open files hold onto them at once. A
// flush that fails keeps its bytes, for the next write of the file to put and report.
void StopHoldingAppends() {
  for (KeyedFile* f : Engine().open_files) {
    SetHoldingAppends(*f, false);
    (void)PutHeldAppends(*f);
  }
}

}  // namespace

void SelectStationDriver(StationDriver* driver) {
  Engine().driver = driver;
  if (driver) StopHoldingAppends();
}
void SelectSingleStationDriver() {
  Engine().driver = nullptr;
}
StationDriver& CurrentStationDriver() {
  return Driver();
}
void SetEngineSyncs(bool on) {
  Engine().syncs = on;
  if (on) StopHoldingAppends();
}
void SetEngineFileSystem(FileSystem* fs) {
  Engine().fs = fs;
}
int PageBufferCount() {
  return Engine().cache.count();
}

KeyTable MakeKeyTable(std::initializer_list<KeySpec> keys) {
  KeyTable table{};
  size_t i = 0;
  for (const KeySpec& k : keys) {
    if (i + 1 >= table.size()) break;
    table[i++] = static_cast<uint8_t>(k.length);
    table[i++] = k.duplicates ? 1 : 0;
  }
  return table;
}

// ---- Closing ----------------------------------------------------------------------------------

namespace {

void Forget(KeyedFile* f) {
  auto& list = Engine().open_files;
  list.erase(std::remove(list.begin(), list.end(), f), list.end());
  delete f;
}

bool DriveGone(const std::string& path) {
  int err = EngineFs().Stat(path);
  return err == ENOMEDIUM || err == ENXIO;
}

}  // namespace

// Everything of CloseKeyedFile but the status; 0 or the first failure. A change that cannot be
// committed goes with the file: the disk keeps the last commit (or a whole journal that the
// next open finishes), never half of it.
Code CloseInternal(KeyedFile* f) {
  Code failed = 0;
  if (f->station) {
    if (f->station->write_locked) failed = UnlockInternal(*f);
    if (failed) (void)AbandonStretch(*f);
    Code r = ReleaseAllRegions(*f);
    if (!failed) failed = r;
  }
  if (DriveGone(f->data.path) || (f->key_count > 0 && DriveGone(f->index.path)))
    return kIsamDriveNotReady;
  if (!failed) failed = CommitAtClose(*f);
  if (!failed) failed = PutHeldAppends(*f);
  Engine().cache.DropFile(f, 0);
  Forget(f);
  return failed ? kIsamCloseFailed : 0;
}

namespace {

// A stretch still open at the way out is finished as UnlockFile would, unless one of its calls
// failed: the program is then stopping because of that failure, and half of the stretch (a
// record without its keys) must not become the file's state.
void EngineExitHook() {
  TerminationGuard guard;
  auto& list = Engine().open_files;
  for (KeyedFile* f : std::vector<KeyedFile*>(list)) {
    if (!f->station || !f->station->write_locked) continue;
    if (f->change_failed || f->structure_broken)
      (void)AbandonStretch(*f);
    else
      (void)UnlockInternal(*f);
  }
  Code first = 0;
  while (!list.empty()) {
    Code c = CloseInternal(list.front());
    if (c == kIsamDriveNotReady) Forget(list.front());
    if (!first) first = c;
  }
  FinishStatus(first);
}

}  // namespace

void CloseKeyedFile(KeyedFile*& file) {
  TerminationGuard guard;
  BeginStatus();
  if (!IsOpenFile(file)) return FinishStatus(kIsamNotOpen);
  Code c = CloseInternal(file);
  if (c != kIsamDriveNotReady) file = nullptr;
  FinishStatus(c);
}

// ---- Engine start and stop --------------------------------------------------------------------

uint16_t EngineStartWithBudget(uint64_t budget_bytes) {
  TerminationGuard guard;
  BeginStatus();
  uint64_t count = budget_bytes / kPageBufferBytes;
  if (count > 65535) count = 65535;
  if (count < kMinPageBuffers) {
    FinishStatus(kIsamNoBuffers);
    return static_cast<uint16_t>(count);
  }
  if (Engine().cache.count() > 0) FreePageBuffers();
  if (!Engine().cache.Init(static_cast<int>(count))) {
    FinishStatus(kIsamNoBuffers);
    return 0;
  }
  if (!Engine().hook_registered) {
    AddExitHook(EngineExitHook);
    Engine().hook_registered = true;
  }
  FinishStatus(0);
  return static_cast<uint16_t>(count);
}

uint16_t EngineStart(int32_t /*keep_free*/) {
  uint64_t budget = 32ull << 20;
  if (const char* env = std::getenv("STOCKHAND_CACHE_MB")) {
    char* end = nullptr;
    double mb = std::strtod(env, &end);
    if (end != env && mb >= 0 && mb < 1e6) budget = static_cast<uint64_t>(mb * 1048576.0);
  }
  return EngineStartWithBudget(budget);
}

void FreePageBuffers() {
  TerminationGuard guard;
  BeginStatus();
  Code first = 0;
  for (KeyedFile* f : Engine().open_files) {
    Code c = Engine().cache.WriteFile(f, 0);
    if (!first) first = c;
  }
  Engine().cache.Clear();
  FinishStatus(first);
}

void EngineStop() {
  BeginStatus();
  if (!Driver().ShutDown()) return FinishStatus(kIsamStopRefused);
  SelectSingleStationDriver();
  FinishStatus(0);
}

void ResetEngineForTest() {
  auto& e = Engine();
  for (KeyedFile* f : e.open_files) {
    if (f->station && f->station->write_locked) ReleaseTerminationSignals();
    delete f;
  }
  e.open_files.clear();
  e.cache.Clear();
  e.driver = nullptr;
  e.fs = nullptr;
  e.syncs = true;
  if (e.hook_registered) RemoveExitHook(EngineExitHook);
  e.hook_registered = false;
  ResetStatusForTest();
}

// ---- Facts ------------------------------------------------------------------------------------

bool IsShared(const KeyedFile* file) {
  BeginStatus();
  return IsOpenFile(file) && file->station != nullptr;
}
bool IsWriteLocked(const KeyedFile* file) {
  return IsOpenFile(file) && file->station && file->station->write_locked;
}
int32_t RecordLength(const KeyedFile* file) {
  return IsOpenFile(file) ? file->parts[0].slot_size : 0;
}
int KeyCount(const KeyedFile* file) {
  return IsOpenFile(file) ? file->key_count : 0;
}
int KeyLength(const KeyedFile* file, int k) {
  return IsOpenFile(file) && k >= 1 && k <= file->key_count ? file->parts[k].key_length : 0;
}
int32_t RowSize(const KeyedFile* file) {
  return IsOpenFile(file) ? file->row_size : 0;
}
int32_t EntryCount(const KeyedFile* file, int k) {
  return IsOpenFile(file) && k >= 1 && k <= file->key_count ? file->parts[k].entry_count : 0;
}

// ---- Locks ------------------------------------------------------------------------------------

void LockFile(KeyedFile* file) {
  TerminationGuard guard;
  BeginStatus();
  if (!IsOpenFile(file)) return FinishStatus(kIsamNotOpen);
  FinishStatus(LockInternal(*file));
}

void UnlockFile(KeyedFile* file) {
  TerminationGuard guard;
  BeginStatus();
  if (!IsOpenFile(file)) return FinishStatus(kIsamNotOpen);
  FinishStatus(UnlockInternal(*file));
}

}  // namespace stockhand
