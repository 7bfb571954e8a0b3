// Berkeley DB as a store: a B-tree from part number to record and a B-tree with sorted duplicates
// from description to part number, in a transactional environment (locking, logging, its own
// buffer pool of the common cache size); each change is one transaction. Without syncs the
// transactions commit with DB_TXN_NOSYNC; durable, with DB_TXN_SYNC, after a checkpoint that puts
// the pages and log of the commits before on the disk.
#include <db.h>

#include <cstring>

#include "store.h"

namespace stockhand::bench {
namespace {

DBT Dbt(const void* data, size_t size) {
  DBT d;
  std::memset(&d, 0, sizeof d);
  d.data = const_cast<void*>(data);
  d.size = static_cast<u_int32_t>(size);
  return d;
}

class BdbStore : public Store {
 public:
  ~BdbStore() override { Close(); }
  std::string Name() const override { return "Berkeley DB"; }

  bool SwitchDurable(bool) override { return true; }
  // A checkpoint writes the buffer pool's dirty pages to the databases and syncs them, then the
  // whole log is flushed.
  bool Flush() override {
    return Check(env_->txn_checkpoint(env_, 0, 0, DB_FORCE)) &&
           Check(env_->log_flush(env_, nullptr));
  }
  bool Insert(const Workload& w, int i) override {
    DB_TXN* txn = Begin();
    if (!txn) return false;
    const std::string &part = w.part_keys[size_t(i)], &desc = w.desc_keys[size_t(i)];
    DBT key = Dbt(part.data(), part.size()), rec = Dbt(w.records[size_t(i)].data(), kRecordLength);
    DBT dkey = Dbt(desc.data(), desc.size()), dval = Dbt(part.data(), part.size());
    bool ok = Check(parts_->put(parts_, txn, &key, &rec, DB_NOOVERWRITE)) &&
              Check(descs_->put(descs_, txn, &dkey, &dval, 0));
    return Finish(txn, ok);
  }
  bool Lookup(const Workload& w, int i, uint8_t* record) override {
    const std::string& part = w.part_keys[size_t(i)];
    DBT key = Dbt(part.data(), part.size()), rec = Dbt(record, kRecordLength);
    rec.ulen = kRecordLength;
    rec.flags = DB_DBT_USERMEM;
    return Check(parts_->get(parts_, nullptr, &key, &rec, 0));
  }
  long Walk(uint8_t* record) override {
    DBC* cursor = nullptr;
    if (!Check(descs_->cursor(descs_, nullptr, &cursor, 0))) return -1;
    char desc_buf[64], part_buf[64];
    DBT dkey = Dbt(desc_buf, 0), part = Dbt(part_buf, 0);
    dkey.ulen = part.ulen = sizeof desc_buf;
    dkey.flags = part.flags = DB_DBT_USERMEM;
    long seen = 0;
    int rc;
    while ((rc = cursor->get(cursor, &dkey, &part, DB_NEXT)) == 0) {
      DBT rec = Dbt(record, kRecordLength);
      rec.ulen = kRecordLength;
      rec.flags = DB_DBT_USERMEM;
      if (!Check(parts_->get(parts_, nullptr, &part, &rec, 0))) break;  // rc stays 0: a failure
      ++seen;
    }
    cursor->close(cursor);
    return rc == DB_NOTFOUND ? seen : -1;
  }
  bool Remove(const Workload& w, int i) override {
    DB_TXN* txn = Begin();
    if (!txn) return false;
    const std::string &part = w.part_keys[size_t(i)], &desc = w.desc_keys[size_t(i)];
    DBT key = Dbt(part.data(), part.size());
    DBT dkey = Dbt(desc.data(), desc.size()), dval = Dbt(part.data(), part.size());
    DBC* cursor = nullptr;
    bool ok =
        Check(parts_->del(parts_, txn, &key, 0)) && Check(descs_->cursor(descs_, txn, &cursor, 0));
    if (ok) {  // the one duplicate of this part under its description
      ok = Check(cursor->get(cursor, &dkey, &dval, DB_GET_BOTH)) && Check(cursor->del(cursor, 0));
      cursor->close(cursor);
    }
    return Finish(txn, ok);
  }
  // A clean close: a checkpoint, the databases, the environment, and its region files removed so
  // that the next open starts with an empty buffer pool.
  bool Close() override {
    if (!env_) return true;
    bool ok = Check(env_->txn_checkpoint(env_, 0, 0, 0));
    for (DB* db : {descs_, parts_})
      if (db) ok = Check(db->close(db, 0)) && ok;
    descs_ = parts_ = nullptr;
    ok = Check(env_->close(env_, 0)) && ok;
    env_ = nullptr;
    DB_ENV* remover = nullptr;
    if (Check(db_env_create(&remover, 0)))
      ok = Check(remover->remove(remover, dir_.c_str(), 0)) && ok;
    return ok;
  }
  bool Open() override {
    if (!Check(db_env_create(&env_, 0))) return false;
    u_int32_t flags = DB_CREATE | DB_INIT_MPOOL | DB_INIT_TXN | DB_INIT_LOCK | DB_INIT_LOG;
    if (!Check(env_->set_cachesize(env_, 0, u_int32_t(kCacheBytes), 1)) ||
        !Check(env_->log_set_config(env_, DB_LOG_AUTO_REMOVE, 1)) ||
        !Check(env_->open(env_, dir_.c_str(), flags, 0644)))
      return false;
    return OpenDb(&parts_, "parts.db", 0) && OpenDb(&descs_, "descs.db", DB_DUPSORT);
  }
  std::string Error() const override { return db_strerror(error_); }

 private:
  bool OpenDb(DB** db, const char* name, u_int32_t db_flags) {
    if (!Check(db_create(db, env_, 0))) return false;
    if (db_flags && !Check((*db)->set_flags(*db, db_flags))) return false;
    return Check(
        (*db)->open(*db, nullptr, name, nullptr, DB_BTREE, DB_CREATE | DB_AUTO_COMMIT, 0644));
  }
  DB_TXN* Begin() {
    DB_TXN* txn = nullptr;
    return Check(env_->txn_begin(env_, nullptr, &txn, durable_ ? DB_TXN_SYNC : DB_TXN_NOSYNC))
               ? txn
               : nullptr;
  }
  bool Finish(DB_TXN* txn, bool ok) {
    if (!ok) {
      txn->abort(txn);
      return false;
    }
    return Check(txn->commit(txn, 0));
  }
  bool Check(int rc) {
    if (rc != 0) error_ = rc;
    return rc == 0;
  }

  DB_ENV* env_ = nullptr;
  DB *parts_ = nullptr, *descs_ = nullptr;
  int error_ = 0;
};

}  // namespace

std::unique_ptr<Store> MakeBdbStore() {
  return std::make_unique<BdbStore>();
}

}  // namespace stockhand::bench
