// One embedded store under the counter program's workload, behind the same small interface for
// the keyed-file engine and each peer (SQLite, LMDB, Berkeley DB), so that every benchmark drives
// them alike. Every change (an insert with both keys, a removal with both keys) is one lock or one
// transaction of its own; a look-up and a walk read the record as well as the key.
//
// Durable mode: each change is on the disk when it returns (the engine's durable path, SQLite
// synchronous FULL with its write-ahead log, LMDB syncing each commit, Berkeley DB syncing each
// transaction). Otherwise no store flushes anything. Entering durable mode first puts everything
// the store holds on the disk (its own checkpoint or sync, then every file of the store synced),
// so that the durable changes that follow pay for their own writes only, never for the unsynced
// pages of the changes made before without syncs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workload.h"

namespace stockhand::bench {

// The cache every store is given (the engine's page buffers, SQLite's page cache, Berkeley DB's
// buffer pool). LMDB has none of its own: it reads through the operating system's page cache.
inline constexpr uint64_t kCacheBytes = uint64_t{64} << 20;

class Store {
 public:
  virtual ~Store() = default;
  virtual std::string Name() const = 0;
  // An empty store in `dir` (whatever was there is removed first), not durable.
  bool Create(const std::string& dir);
  // Durable or not for the changes from now on; false when the store has no durable mode or
  // could not put what it holds on the disk.
  bool SetDurable(bool durable);
  virtual bool Insert(const Workload& w, int i) = 0;
  virtual bool Lookup(const Workload& w, int i, uint8_t* record) = 0;
  // Every record in description order, each read; the number seen, or -1 on a failure.
  virtual long Walk(uint8_t* record) = 0;
  virtual bool Remove(const Workload& w, int i) = 0;
  virtual bool Close() = 0;
  virtual bool Open() = 0;
  // The files of the store, to be dropped from the operating system's cache for a cold open.
  std::vector<std::string> Files() const;
  // Syncs every file of the store (their data and sizes on the disk); false when one failed.
  bool SyncFiles() const;
  // What went wrong last, for the report.
  virtual std::string Error() const = 0;

 protected:
  // Makes the empty store's files in dir_; most stores do so at their first Open.
  virtual bool CreateFiles() { return Open(); }
  // Switches the store's syncs on or off for the changes from now on.
  virtual bool SwitchDurable(bool durable) = 0;
  // Puts every change made so far on the disk by the store's own means (a checkpoint, a forced
  // sync); the files are synced after it.
  virtual bool Flush() = 0;

  std::string dir_;
  bool durable_ = false;
};

std::unique_ptr<Store> MakeEngineStore();
std::unique_ptr<Store> MakeSqliteStore(bool exclusive);
std::unique_ptr<Store> MakeLmdbStore(bool writemap);
std::unique_ptr<Store> MakeBdbStore();

}  // namespace stockhand::bench
