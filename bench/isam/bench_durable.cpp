// The cost of one committed, durable change, on the keyed-file engine and, in the same run, on the
// embedded stores in their own durable modes:
//   - LMDB with its syncs at every commit (no MDB_NOSYNC, no MDB_NOMETASYNC), with and without
//     its write map;
//   - SQLite with synchronous FULL, in WAL mode and in rollback (DELETE journal) mode, each with
//     normal and with exclusive locking;
//   - Berkeley DB with transactions whose commit flushes the log (no DB_TXN_NOSYNC).
// Every store that keeps a cache of its own is given the same budget (kCacheBytes); LMDB reads
// through the operating system's cache.
// The store holds 10,000 parts of 236 bytes, keyed by a unique 20-byte part number and a 30-byte
// description shared by about twenty parts. Two changes are timed, each committed on its own:
//   sale: the part's record read and written back (a sale lowering its quantity);
//   add:  a new part, its record and both of its keys.
// For the engine the counter syncs_per_change counts the fdatasync/fsync calls per change.
// The files live in a scratch directory of the run under TMPDIR (or /tmp), removed at its end,
// which must be on a real disk for the numbers to mean anything.
#include <benchmark/benchmark.h>
#include <db.h>
#include <lmdb.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "isam/engine.h"
#include "isam/file_io.h"
#include "scratch_dir.h"
#include "sync_counting_fs.h"

namespace stockhand {
namespace {

constexpr int kParts = 10000;
constexpr int kRecordLength = 236;
constexpr uint64_t kCacheBytes = uint64_t{8} << 20;

std::string PartKey(int i) {
  char s[24];
  std::snprintf(s, sizeof s, "%d-%08d", 1 + i % 8, i);
  std::string key(s);
  key.resize(20, ' ');
  return key;
}
std::string DescriptionKey(int i) {
  std::string key = "DESCRIPTION " + std::to_string(i / 20);
  key.resize(30, ' ');
  return key;
}
std::vector<uint8_t> Record(int i, int version) {
  std::vector<uint8_t> r(kRecordLength, uint8_t(version));
  PutI32(r.data(), 0);
  PutShortString(r.data() + 5, 20, PartKey(i));
  PutShortString(r.data() + 37, 30, DescriptionKey(i));
  return r;
}

// An empty directory for one store inside the run's own scratch directory.
std::string FreshDir(const std::string& name) {
  std::string dir = bench::RunScratchDir("durable").Path(name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// The part a timed change touches: spread over the file, the same sequence for every store.
int SoldPart(std::mt19937& random) { return int(random() % kParts); }

// ---- The engine, over the real files, counting its syncs ---------------------------------------

void BM_Engine(benchmark::State& state) {
  const bool add = state.range(0) == 1;
  static SyncCountingFileSystem fs;
  ResetEngineForTest();
  SetEngineFileSystem(&fs);
  EngineStartWithBudget(kCacheBytes);
  std::string name = FreshDir("engine") + "/PARTS";
  KeyedFile* f = nullptr;
  CreateKeyedFile(f, name, kRecordLength, 2, MakeKeyTable({{20, false}, {30, true}}));
  std::vector<int32_t> refs(kParts + 1000000);
  LockFile(f);
  for (int i = 0; i < kParts && EngineOk(); ++i) {
    InsertRecord(f, refs[size_t(i)], Record(i, 0).data());
    InsertKey(f, 1, refs[size_t(i)], PartKey(i));
    InsertKey(f, 2, refs[size_t(i)], DescriptionKey(i));
  }
  UnlockFile(f);
  if (!EngineOk()) return state.SkipWithError("loading the parts failed");
  std::mt19937 random(7);
  std::vector<uint8_t> record(kRecordLength);
  int next = kParts;
  long syncs_before = fs.syncs, changes = 0;
  for (auto _ : state) {
    LockFile(f);
    if (add) {
      int i = next++;
      int32_t ref = 0;
      InsertRecord(f, ref, Record(i, 1).data());
      InsertKey(f, 1, ref, PartKey(i));
      InsertKey(f, 2, ref, DescriptionKey(i));
    } else {
      int i = SoldPart(random);
      ReadRecord(f, refs[size_t(i)], record.data());
      record[100] = uint8_t(record[100] + 1);
      RewriteRecord(f, refs[size_t(i)], record.data());
    }
    UnlockFile(f);
    if (!EngineOk()) return state.SkipWithError("a change failed");
    ++changes;
  }
  state.counters["syncs_per_change"] = double(fs.syncs - syncs_before) / double(changes);
  CloseKeyedFile(f);
  ResetEngineForTest();
}

// ---- LMDB ---------------------------------------------------------------------------------------

void BM_Lmdb(benchmark::State& state, bool writemap) {
  const bool add = state.range(0) == 1;
  std::string dir = FreshDir(writemap ? "lmdb-writemap" : "lmdb");
  MDB_env* env = nullptr;
  mdb_env_create(&env);
  mdb_env_set_maxdbs(env, 2);
  mdb_env_set_mapsize(env, size_t{1} << 30);
  if (mdb_env_open(env, dir.c_str(), writemap ? MDB_WRITEMAP : 0, 0664) != 0)
    return state.SkipWithError("mdb_env_open");
  MDB_txn* txn = nullptr;
  MDB_dbi parts = 0, descriptions = 0;
  mdb_txn_begin(env, nullptr, 0, &txn);
  mdb_dbi_open(txn, "parts", MDB_CREATE, &parts);
  mdb_dbi_open(txn, "descriptions", MDB_CREATE | MDB_DUPSORT, &descriptions);
  auto put = [&](MDB_txn* t, int i, int version) {
    std::string k = PartKey(i), d = DescriptionKey(i);
    std::vector<uint8_t> r = Record(i, version);
    MDB_val key{k.size(), k.data()}, val{r.size(), r.data()};
    MDB_val dkey{d.size(), d.data()}, dval{k.size(), k.data()};
    return mdb_put(t, parts, &key, &val, 0) == 0 && mdb_put(t, descriptions, &dkey, &dval, 0) == 0;
  };
  for (int i = 0; i < kParts; ++i) put(txn, i, 0);
  if (mdb_txn_commit(txn) != 0) return state.SkipWithError("loading the parts failed");
  std::mt19937 random(7);
  int next = kParts;
  for (auto _ : state) {
    mdb_txn_begin(env, nullptr, 0, &txn);
    bool ok = true;
    if (add) {
      ok = put(txn, next++, 1);
    } else {
      std::string k = PartKey(SoldPart(random));
      MDB_val key{k.size(), k.data()}, val{};
      ok = mdb_get(txn, parts, &key, &val) == 0;
      std::vector<uint8_t> r(static_cast<uint8_t*>(val.mv_data),
                             static_cast<uint8_t*>(val.mv_data) + val.mv_size);
      r[100] = uint8_t(r[100] + 1);
      MDB_val out{r.size(), r.data()};
      ok = ok && mdb_put(txn, parts, &key, &out, 0) == 0;
    }
    if (mdb_txn_commit(txn) != 0 || !ok) return state.SkipWithError("a change failed");
  }
  mdb_env_close(env);
}

// ---- SQLite ------------------------------------------------------------------------------------

void BM_Sqlite(benchmark::State& state, const char* journal_mode, bool exclusive) {
  const bool add = state.range(0) == 1;
  std::string path =
      FreshDir(std::string("sqlite-") + journal_mode + (exclusive ? "-exclusive" : "")) +
      "/parts.db";
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  std::string pragmas = "PRAGMA cache_size=-" + std::to_string(kCacheBytes >> 10) + ";" +
                        (exclusive ? "PRAGMA locking_mode=EXCLUSIVE;" : "") +
                        "PRAGMA journal_mode=" + journal_mode + "; PRAGMA synchronous=FULL;"
                        "CREATE TABLE parts(part TEXT PRIMARY KEY, description TEXT, record BLOB);"
                        "CREATE INDEX by_description ON parts(description);";
  if (sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    return state.SkipWithError(sqlite3_errmsg(db));
  sqlite3_stmt *insert = nullptr, *select = nullptr, *update = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO parts VALUES(?,?,?)", -1, &insert, nullptr);
  sqlite3_prepare_v2(db, "SELECT record FROM parts WHERE part=?", -1, &select, nullptr);
  sqlite3_prepare_v2(db, "UPDATE parts SET record=? WHERE part=?", -1, &update, nullptr);
  auto insert_part = [&](int i, int version) {
    std::string k = PartKey(i), d = DescriptionKey(i);
    std::vector<uint8_t> r = Record(i, version);
    sqlite3_bind_text(insert, 1, k.c_str(), int(k.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, d.c_str(), int(d.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 3, r.data(), int(r.size()), SQLITE_TRANSIENT);
    bool ok = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
    return ok;
  };
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (int i = 0; i < kParts; ++i) insert_part(i, 0);
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    return state.SkipWithError("loading the parts failed");
  std::mt19937 random(7);
  int next = kParts;
  for (auto _ : state) {
    bool ok = true;
    if (add) {
      ok = insert_part(next++, 1);  // one statement, its own transaction
    } else {
      std::string k = PartKey(SoldPart(random));
      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      sqlite3_bind_text(select, 1, k.c_str(), int(k.size()), SQLITE_TRANSIENT);
      ok = sqlite3_step(select) == SQLITE_ROW;
      std::vector<uint8_t> r(static_cast<const uint8_t*>(sqlite3_column_blob(select, 0)),
                             static_cast<const uint8_t*>(sqlite3_column_blob(select, 0)) +
                                 sqlite3_column_bytes(select, 0));
      sqlite3_reset(select);
      r[100] = uint8_t(r[100] + 1);
      sqlite3_bind_blob(update, 1, r.data(), int(r.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(update, 2, k.c_str(), int(k.size()), SQLITE_TRANSIENT);
      ok = ok && sqlite3_step(update) == SQLITE_DONE;
      sqlite3_reset(update);
      ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    if (!ok) return state.SkipWithError("a change failed");
  }
  sqlite3_finalize(insert);
  sqlite3_finalize(select);
  sqlite3_finalize(update);
  sqlite3_close(db);
}

void BM_LmdbNoWritemap(benchmark::State& state) { BM_Lmdb(state, false); }
void BM_LmdbWritemap(benchmark::State& state) { BM_Lmdb(state, true); }
void BM_SqliteWal(benchmark::State& state) { BM_Sqlite(state, "WAL", false); }
void BM_SqliteWalExclusive(benchmark::State& state) { BM_Sqlite(state, "WAL", true); }
void BM_SqliteRollback(benchmark::State& state) { BM_Sqlite(state, "DELETE", false); }
void BM_SqliteRollbackExclusive(benchmark::State& state) { BM_Sqlite(state, "DELETE", true); }

// ---- Berkeley DB --------------------------------------------------------------------------------

void BM_BerkeleyDb(benchmark::State& state) {
  const bool add = state.range(0) == 1;
  std::string dir = FreshDir("bdb");
  DB_ENV* env = nullptr;
  db_env_create(&env, 0);
  env->set_cachesize(env, 0, u_int32_t(kCacheBytes), 1);
  if (env->open(env, dir.c_str(),
                DB_CREATE | DB_INIT_TXN | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_LOCK, 0) != 0)
    return state.SkipWithError("DB_ENV->open");
  DB *parts = nullptr, *descriptions = nullptr;
  db_create(&parts, env, 0);
  db_create(&descriptions, env, 0);
  descriptions->set_flags(descriptions, DB_DUP | DB_DUPSORT);
  parts->open(parts, nullptr, "parts.db", nullptr, DB_BTREE, DB_CREATE | DB_AUTO_COMMIT, 0);
  descriptions->open(descriptions, nullptr, "descriptions.db", nullptr, DB_BTREE,
                     DB_CREATE | DB_AUTO_COMMIT, 0);
  auto dbt = [](const void* data, size_t size) {
    DBT t;
    std::memset(&t, 0, sizeof t);
    t.data = const_cast<void*>(data);
    t.size = u_int32_t(size);
    return t;
  };
  auto put = [&](DB_TXN* txn, int i, int version) {
    std::string k = PartKey(i), d = DescriptionKey(i);
    std::vector<uint8_t> r = Record(i, version);
    DBT key = dbt(k.data(), k.size()), val = dbt(r.data(), r.size());
    DBT dkey = dbt(d.data(), d.size()), dval = dbt(k.data(), k.size());
    return parts->put(parts, txn, &key, &val, 0) == 0 &&
           descriptions->put(descriptions, txn, &dkey, &dval, 0) == 0;
  };
  DB_TXN* txn = nullptr;
  env->txn_begin(env, nullptr, &txn, 0);
  for (int i = 0; i < kParts; ++i) put(txn, i, 0);
  if (txn->commit(txn, 0) != 0) return state.SkipWithError("loading the parts failed");
  std::mt19937 random(7);
  int next = kParts;
  for (auto _ : state) {
    env->txn_begin(env, nullptr, &txn, 0);
    bool ok = true;
    if (add) {
      ok = put(txn, next++, 1);
    } else {
      std::string k = PartKey(SoldPart(random));
      DBT key = dbt(k.data(), k.size()), val;
      std::memset(&val, 0, sizeof val);
      ok = parts->get(parts, txn, &key, &val, 0) == 0;
      std::vector<uint8_t> r(static_cast<uint8_t*>(val.data),
                             static_cast<uint8_t*>(val.data) + val.size);
      r[100] = uint8_t(r[100] + 1);
      DBT out = dbt(r.data(), r.size());
      ok = ok && parts->put(parts, txn, &key, &out, 0) == 0;
    }
    if (txn->commit(txn, 0) != 0 || !ok) return state.SkipWithError("a change failed");
  }
  descriptions->close(descriptions, 0);
  parts->close(parts, 0);
  env->close(env, 0);
}

// Argument 0: a sale (one record read and written back); 1: a new part with both keys.
#define DURABLE(bm) \
  BENCHMARK(bm)->ArgName("add")->Arg(0)->Arg(1)->Iterations(300)->Unit(benchmark::kMicrosecond)
DURABLE(BM_Engine);
DURABLE(BM_LmdbNoWritemap);
DURABLE(BM_LmdbWritemap);
DURABLE(BM_SqliteWal);
DURABLE(BM_SqliteWalExclusive);
DURABLE(BM_SqliteRollback);
DURABLE(BM_SqliteRollbackExclusive);
DURABLE(BM_BerkeleyDb);

}  // namespace
}  // namespace stockhand

BENCHMARK_MAIN();
