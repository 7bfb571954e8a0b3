// LMDB as a store: one database from part number to record and one with duplicates from
// description to part number; each change is one write transaction. Without syncs the
// environment runs with MDB_NOSYNC (and MDB_MAPASYNC with the write map); durable, every commit
// syncs, after a forced sync of what the commits before left unsynced. LMDB has no cache of its
// own: it reads the map through the operating system's cache.
#include <lmdb.h>

#include <cstring>

#include "store.h"

namespace stockhand::bench {
namespace {

constexpr size_t kMapBytes = size_t{4} << 30;

MDB_val Val(const std::string& s) {
  return MDB_val{s.size(), const_cast<char*>(s.data())};
}

class LmdbStore : public Store {
 public:
  explicit LmdbStore(bool writemap) : writemap_(writemap) {}
  ~LmdbStore() override { Close(); }
  std::string Name() const override { return writemap_ ? "LMDB writemap" : "LMDB"; }

  bool SwitchDurable(bool durable) override {
    unsigned flags = MDB_NOSYNC | (writemap_ ? MDB_MAPASYNC : 0);
    return Check(mdb_env_set_flags(env_, flags, durable ? 0 : 1));
  }
  // The commits made without syncs (pages written, or dirty in the write map) forced out.
  bool Flush() override { return Check(mdb_env_sync(env_, 1)); }
  bool Insert(const Workload& w, int i) override {
    MDB_txn* txn = nullptr;
    if (!Check(mdb_txn_begin(env_, nullptr, 0, &txn))) return false;
    MDB_val part = Val(w.part_keys[size_t(i)]), desc = Val(w.desc_keys[size_t(i)]);
    MDB_val rec{size_t(kRecordLength), const_cast<uint8_t*>(w.records[size_t(i)].data())};
    MDB_val part_again = part;
    bool ok = Check(mdb_put(txn, parts_, &part, &rec, MDB_NOOVERWRITE)) &&
              Check(mdb_put(txn, descs_, &desc, &part_again, 0));
    return Finish(txn, ok);
  }
  // Each look-up is a read transaction of its own; the handle is kept and renewed, LMDB's own
  // quick way to repeat them.
  bool Lookup(const Workload& w, int i, uint8_t* record) override {
    if (!read_txn_ && !Check(mdb_txn_begin(env_, nullptr, MDB_RDONLY, &read_txn_))) return false;
    if (!read_reset_ || Check(mdb_txn_renew(read_txn_))) {
      MDB_val part = Val(w.part_keys[size_t(i)]), rec;
      bool ok = Check(mdb_get(read_txn_, parts_, &part, &rec));
      if (ok) std::memcpy(record, rec.mv_data, kRecordLength);
      mdb_txn_reset(read_txn_);
      read_reset_ = true;
      return ok;
    }
    return false;
  }
  long Walk(uint8_t* record) override {
    MDB_txn* txn = nullptr;
    MDB_cursor* cursor = nullptr;
    if (!Check(mdb_txn_begin(env_, nullptr, MDB_RDONLY, &txn))) return -1;
    long seen = 0;
    if (Check(mdb_cursor_open(txn, descs_, &cursor))) {
      MDB_val desc, part, rec;
      int rc;
      for (rc = mdb_cursor_get(cursor, &desc, &part, MDB_FIRST); rc == 0;
           rc = mdb_cursor_get(cursor, &desc, &part, MDB_NEXT)) {
        if (!Check(mdb_get(txn, parts_, &part, &rec))) break;  // rc stays 0: a failure
        std::memcpy(record, rec.mv_data, kRecordLength);
        ++seen;
      }
      if (rc != MDB_NOTFOUND) seen = -1;
      mdb_cursor_close(cursor);
    }
    mdb_txn_abort(txn);
    return seen;
  }
  bool Remove(const Workload& w, int i) override {
    MDB_txn* txn = nullptr;
    if (!Check(mdb_txn_begin(env_, nullptr, 0, &txn))) return false;
    MDB_val part = Val(w.part_keys[size_t(i)]), desc = Val(w.desc_keys[size_t(i)]);
    MDB_val part_again = part;
    bool ok = Check(mdb_del(txn, parts_, &part, nullptr)) &&
              Check(mdb_del(txn, descs_, &desc, &part_again));
    return Finish(txn, ok);
  }
  bool Close() override {
    if (read_txn_) mdb_txn_abort(read_txn_);
    read_txn_ = nullptr;
    read_reset_ = false;
    if (!env_) return true;
    mdb_env_close(env_);  // the handles of the databases go with it
    env_ = nullptr;
    return true;
  }
  bool Open() override {
    unsigned flags = MDB_NOTLS | (writemap_ ? MDB_WRITEMAP : 0);
    if (!Check(mdb_env_create(&env_)) || !Check(mdb_env_set_mapsize(env_, kMapBytes)) ||
        !Check(mdb_env_set_maxdbs(env_, 2)) ||
        !Check(mdb_env_open(env_, dir_.c_str(), flags, 0644)))
      return false;
    MDB_txn* txn = nullptr;
    if (!Check(mdb_txn_begin(env_, nullptr, 0, &txn))) return false;
    bool ok = Check(mdb_dbi_open(txn, "parts", MDB_CREATE, &parts_)) &&
              Check(mdb_dbi_open(txn, "descs", MDB_CREATE | MDB_DUPSORT, &descs_));
    return Finish(txn, ok) && SwitchDurable(durable_);
  }
  std::string Error() const override { return mdb_strerror(error_); }

 private:
  bool Check(int rc) {
    if (rc != 0) error_ = rc;
    return rc == 0;
  }
  bool Finish(MDB_txn* txn, bool ok) {
    if (!ok) {
      mdb_txn_abort(txn);
      return false;
    }
    return Check(mdb_txn_commit(txn));
  }

  bool writemap_;
  MDB_env* env_ = nullptr;
  MDB_txn* read_txn_ = nullptr;  // the look-ups' read transaction, reset between them
  bool read_reset_ = false;
  MDB_dbi parts_ = 0, descs_ = 0;
  int error_ = 0;
};

}  // namespace

std::unique_ptr<Store> MakeLmdbStore(bool writemap) {
  return std::make_unique<LmdbStore>(writemap);
}

}  // namespace stockhand::bench
