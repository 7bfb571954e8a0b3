// SQLite as a store: one table keyed by rowid with a unique index on the part number and an index
// on the description; each change is its own transaction (autocommit). Without syncs: journal
// off, synchronous off. Durable: write-ahead log, synchronous FULL. The exclusive form holds the
// file lock for the whole connection (locking_mode EXCLUSIVE), as a single counter would.
#include <sqlite3.h>

#include <cstring>

#include "store.h"

namespace stockhand::bench {
namespace {

class SqliteStore : public Store {
 public:
  explicit SqliteStore(bool exclusive) : exclusive_(exclusive) {}
  ~SqliteStore() override { Close(); }
  std::string Name() const override { return exclusive_ ? "SQLite exclusive" : "SQLite"; }

  // The database file written without syncs before is synced with the store's other files.
  bool Flush() override { return true; }
  bool SwitchDurable(bool durable) override {
    return Exec(durable ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                        : "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
  }
  bool Insert(const Workload& w, int i) override {
    sqlite3_bind_text(insert_, 1, w.part_keys[size_t(i)].data(), kPartKeyLength, SQLITE_STATIC);
    sqlite3_bind_text(insert_, 2, w.desc_keys[size_t(i)].data(), kDescKeyLength, SQLITE_STATIC);
    sqlite3_bind_blob(insert_, 3, w.records[size_t(i)].data(), kRecordLength, SQLITE_STATIC);
    return Step(insert_, SQLITE_DONE);
  }
  bool Lookup(const Workload& w, int i, uint8_t* record) override {
    sqlite3_bind_text(lookup_, 1, w.part_keys[size_t(i)].data(), kPartKeyLength, SQLITE_STATIC);
    if (sqlite3_step(lookup_) != SQLITE_ROW) return Step(lookup_, SQLITE_ROW);
    std::memcpy(record, sqlite3_column_blob(lookup_, 0), kRecordLength);
    sqlite3_reset(lookup_);
    return true;
  }
  long Walk(uint8_t* record) override {
    long seen = 0;
    int rc;
    while ((rc = sqlite3_step(walk_)) == SQLITE_ROW) {
      std::memcpy(record, sqlite3_column_blob(walk_, 0), kRecordLength);
      ++seen;
    }
    sqlite3_reset(walk_);
    return rc == SQLITE_DONE ? seen : -1;
  }
  bool Remove(const Workload& w, int i) override {
    sqlite3_bind_text(remove_, 1, w.part_keys[size_t(i)].data(), kPartKeyLength, SQLITE_STATIC);
    return Step(remove_, SQLITE_DONE);
  }
  bool Close() override {
    for (sqlite3_stmt* st : {insert_, lookup_, remove_, walk_}) sqlite3_finalize(st);
    insert_ = lookup_ = remove_ = walk_ = nullptr;
    bool ok = !db_ || sqlite3_close(db_) == SQLITE_OK;
    db_ = nullptr;
    return ok;
  }
  bool Open() override {
    if (sqlite3_open((dir_ + "/parts.db").c_str(), &db_) != SQLITE_OK) return false;
    std::string pragmas = "PRAGMA cache_size=-" + std::to_string(kCacheBytes >> 10) + ";";
    if (exclusive_) pragmas += "PRAGMA locking_mode=EXCLUSIVE;";
    return Exec(pragmas.c_str()) && SwitchDurable(durable_) &&
           Exec(
               "CREATE TABLE IF NOT EXISTS parts(id INTEGER PRIMARY KEY, partno TEXT NOT NULL "
               "UNIQUE, descr TEXT NOT NULL, rec BLOB NOT NULL);"
               "CREATE INDEX IF NOT EXISTS parts_descr ON parts(descr);") &&
           Prepare("INSERT INTO parts(partno, descr, rec) VALUES(?,?,?)", &insert_) &&
           Prepare("SELECT rec FROM parts WHERE partno=?", &lookup_) &&
           Prepare("DELETE FROM parts WHERE partno=?", &remove_) &&
           Prepare("SELECT rec FROM parts ORDER BY descr", &walk_);
  }
  std::string Error() const override { return db_ ? sqlite3_errmsg(db_) : "not open"; }

 private:
  bool Exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  bool Prepare(const char* sql, sqlite3_stmt** st) {
    return sqlite3_prepare_v2(db_, sql, -1, st, nullptr) == SQLITE_OK;
  }
  static bool Step(sqlite3_stmt* st, int want) {
    bool ok = sqlite3_step(st) == want;
    sqlite3_reset(st);
    return ok;
  }

  bool exclusive_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt *insert_ = nullptr, *lookup_ = nullptr, *remove_ = nullptr, *walk_ = nullptr;
};

}  // namespace

std::unique_ptr<Store> MakeSqliteStore(bool exclusive) {
  return std::make_unique<SqliteStore>(exclusive);
}

}  // namespace stockhand::bench
