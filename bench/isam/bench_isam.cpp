// The counter program's workload on the keyed-file engine and, in the same run, on SQLite
// (journal off, synchronous off: like the engine, it never flushes). For 10,000 and 200,000
// records of 236 bytes with a unique 20-byte key and a 30-byte key with duplicates:
//   a) insert each record with both keys, locking and unlocking around each one;
//   b) random look-ups by the unique key, reading the record;
//   c) walk the duplicate index in order, reading each record;
//   d) remove 10% at random and insert them again (one lock per record);
//   e) open cold and do 1,000 look-ups.
// Each step reports its time per record; the summary at the end gives engine / SQLite ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "isam/engine.h"
#include "isam/keyed_file.h"
#include "isam/page_cache.h"

namespace stockhand {
namespace {

constexpr int kRecordLength = 236;

// The records: part number (unique), description (about 20 parts share one), record bytes.
struct Workload {
  std::vector<std::string> part_keys;  // blank-padded to 20
  std::vector<std::string> desc_keys;  // blank-padded to 30
  std::vector<std::vector<uint8_t>> records;
  std::vector<int> lookup_order;  // random indexes for look-ups
  std::vector<int> churn;         // the 10% removed and inserted again
};

std::string Pad(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

const Workload& MakeWorkload(int n) {
  static std::map<int, std::unique_ptr<Workload>> cache;
  auto& slot = cache[n];
  if (slot) return *slot;
  slot = std::make_unique<Workload>();
  Workload& w = *slot;
  std::mt19937 rng(4242u + unsigned(n));
  std::vector<int> numbers(size_t(n) * 3);
  for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = int(i);
  std::shuffle(numbers.begin(), numbers.end(), rng);
  for (int i = 0; i < n; ++i) {
    char part[24], desc[40];
    std::snprintf(part, sizeof part, "%d-%08d", 1 + numbers[size_t(i)] % 8, numbers[size_t(i)]);
    std::snprintf(desc, sizeof desc, "DESCRIPTION %06u", unsigned(rng() % unsigned(n / 20 + 1)));
    w.part_keys.push_back(Pad(part, 20));
    w.desc_keys.push_back(Pad(desc, 30));
    std::vector<uint8_t> r(kRecordLength, 0);
    PutShortString(r.data() + 5, 20, w.part_keys.back());
    PutShortString(r.data() + 37, 30, w.desc_keys.back());
    PutI16(r.data() + 68, int16_t(rng() % 100));
    w.records.push_back(std::move(r));
  }
  for (int i = 0; i < 200000; ++i) w.lookup_order.push_back(int(rng() % unsigned(n)));
  std::vector<int> all(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) all[size_t(i)] = i;
  std::shuffle(all.begin(), all.end(), rng);
  w.churn.assign(all.begin(), all.begin() + n / 10);
  return w;
}

std::string Dir(const char* engine, int n) {
  auto dir = std::filesystem::temp_directory_path() /
             ("stockhand-bench-" + std::string(engine) + "-" + std::to_string(n));
  std::filesystem::create_directories(dir);
  return dir.string();
}

// Nanoseconds per record of each step, for the summary.
std::map<std::string, double>& Results() {
  static std::map<std::string, double> results;
  return results;
}

void Record(benchmark::State& state, const std::string& step, double seconds, long items) {
  state.SetIterationTime(seconds);
  state.counters["ns_per_record"] = seconds * 1e9 / double(items);
  Results()[step + "/" + std::to_string(state.range(0))] = seconds * 1e9 / double(items);
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---- The engine ---------------------------------------------------------------------------------

struct IsamStore {
  std::string name;
  KeyedFile* file = nullptr;
  std::vector<int32_t> refs;
};

IsamStore& Isam(int n) {
  static std::map<int, IsamStore> stores;
  return stores[n];
}

bool Fail(benchmark::State& state, const char* what) {
  state.SkipWithError((std::string(what) + " failed: " + std::to_string(EngineError())).c_str());
  return false;
}

bool IsamInsertOne(IsamStore& s, const Workload& w, int i) {
  LockFile(s.file);
  int32_t ref = 0;
  InsertRecord(s.file, ref, w.records[size_t(i)].data());
  if (EngineOk()) InsertKey(s.file, 1, ref, w.part_keys[size_t(i)]);
  if (EngineOk()) InsertKey(s.file, 2, ref, w.desc_keys[size_t(i)]);
  bool ok = EngineOk();
  UnlockFile(s.file);
  s.refs[size_t(i)] = ref;
  return ok && EngineOk();
}

void BM_IsamInsert(benchmark::State& state) {
  int n = int(state.range(0));
  const Workload& w = MakeWorkload(n);
  IsamStore& s = Isam(n);
  for (auto _ : state) {
    if (s.file) CloseKeyedFile(s.file);
    if (PageBufferCount() == 0) EngineStart(20000);
    s.name = Dir("isam", n) + "/PARTS";
    s.refs.assign(size_t(n), 0);
    CreateKeyedFile(s.file, s.name, kRecordLength, 2, MakeKeyTable({{20, false}, {30, true}}));
    if (!EngineOk()) return (void)Fail(state, "create");
    double t0 = Now();
    for (int i = 0; i < n; ++i)
      if (!IsamInsertOne(s, w, i)) return (void)Fail(state, "insert");
    Record(state, "a insert", Now() - t0, n);
  }
}

bool IsamLookups(IsamStore& s, const Workload& w, int count, uint8_t* record) {
  for (int j = 0; j < count; ++j) {
    int i = w.lookup_order[size_t(j) % w.lookup_order.size()];
    int32_t ref = 0;
    LookupKey(s.file, 1, ref, w.part_keys[size_t(i)]);
    if (EngineOk()) ReadRecord(s.file, ref, record);
    if (!EngineOk()) return false;
  }
  return true;
}

void BM_IsamLookup(benchmark::State& state) {
  int n = int(state.range(0));
  const Workload& w = MakeWorkload(n);
  IsamStore& s = Isam(n);
  std::vector<uint8_t> record(kRecordLength);
  const int count = 100000;
  for (auto _ : state) {
    double t0 = Now();
    if (!IsamLookups(s, w, count, record.data())) return (void)Fail(state, "lookup");
    Record(state, "b lookup", Now() - t0, count);
  }
}

// The walk as the printouts make it (each call takes its own read lock), or under one lock for
// the whole walk, as SQLite's single statement holds one read transaction.
void IsamWalk(benchmark::State& state, bool one_lock) {
  int n = int(state.range(0));
  IsamStore& s = Isam(n);
  std::vector<uint8_t> record(kRecordLength);
  for (auto _ : state) {
    double t0 = Now();
    if (one_lock) LockFile(s.file);
    RewindIndex(s.file, 2);
    int32_t ref = 0;
    std::string key;
    long seen = 0;
    for (;; ++seen) {
      KeyAfter(s.file, 2, ref, key);
      if (!EngineOk()) break;
      ReadRecord(s.file, ref, record.data());
      if (!EngineOk()) return (void)Fail(state, "read");
    }
    if (EngineError() != kIsamNoNext || seen != n) return (void)Fail(state, "walk");
    if (one_lock) UnlockFile(s.file);
    Record(state, one_lock ? "c walk, one lock" : "c walk", Now() - t0, n);
  }
}

void BM_IsamWalk(benchmark::State& state) {
  IsamWalk(state, false);
}
void BM_IsamWalkOneLock(benchmark::State& state) {
  IsamWalk(state, true);
}

void BM_IsamChurn(benchmark::State& state) {
  int n = int(state.range(0));
  const Workload& w = MakeWorkload(n);
  IsamStore& s = Isam(n);
  for (auto _ : state) {
    double t0 = Now();
    for (int i : w.churn) {
      LockFile(s.file);
      int32_t ref = s.refs[size_t(i)];
      RemoveKey(s.file, 1, ref, w.part_keys[size_t(i)]);
      if (EngineOk()) RemoveKey(s.file, 2, ref, w.desc_keys[size_t(i)]);
      if (EngineOk()) RemoveRecord(s.file, ref);
      bool ok = EngineOk();
      UnlockFile(s.file);
      if (!ok || !EngineOk()) return (void)Fail(state, "remove");
    }
    for (int i : w.churn)
      if (!IsamInsertOne(s, w, i)) return (void)Fail(state, "reinsert");
    Record(state, "d remove+reinsert", Now() - t0, long(w.churn.size()));
  }
}

void BM_IsamColdOpen(benchmark::State& state) {
  int n = int(state.range(0));
  const Workload& w = MakeWorkload(n);
  IsamStore& s = Isam(n);
  std::vector<uint8_t> record(kRecordLength);
  for (auto _ : state) {
    CloseKeyedFile(s.file);
    FreePageBuffers();
    double t0 = Now();
    EngineStart(20000);
    OpenKeyedFile(s.file, s.name);
    if (!EngineOk()) return (void)Fail(state, "open");
    if (!IsamLookups(s, w, 1000, record.data())) return (void)Fail(state, "lookup");
    Record(state, "e cold open", Now() - t0, 1000);
  }
}

// ---- SQLite -------------------------------------------------------------------------------------

struct SqliteStore {
  std::string path;
  sqlite3* db = nullptr;
  sqlite3_stmt *insert = nullptr, *lookup = nullptr, *remove = nullptr, *walk = nullptr;
  void Close() {
    for (sqlite3_stmt* st : {insert, lookup, remove, walk}) sqlite3_finalize(st);
    insert = lookup = remove = walk = nullptr;
    if (db) sqlite3_close(db);
    db = nullptr;
  }
  bool Open() {
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "CREATE TABLE IF NOT EXISTS parts(id INTEGER PRIMARY KEY, partno TEXT NOT NULL "
                 "UNIQUE, descr TEXT NOT NULL, rec BLOB NOT NULL);"
                 "CREATE INDEX IF NOT EXISTS parts_descr ON parts(descr);",
                 nullptr, nullptr, nullptr);
    return sqlite3_prepare_v2(db, "INSERT INTO parts(partno, descr, rec) VALUES(?,?,?)", -1,
                              &insert, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db, "SELECT rec FROM parts WHERE partno=?", -1, &lookup, nullptr) ==
               SQLITE_OK &&
           sqlite3_prepare_v2(db, "DELETE FROM parts WHERE partno=?", -1, &remove, nullptr) ==
               SQLITE_OK &&
           sqlite3_prepare_v2(db, "SELECT rec FROM parts ORDER BY descr", -1, &walk, nullptr) ==
               SQLITE_OK;
  }
};

SqliteStore& Sql(int n) {
  static std::map<int, SqliteStore> stores;
  return stores[n];
}

bool SqlInsertOne(SqliteStore& s, const Workload& w, int i) {
  sqlite3_bind_text(s.insert, 1, w.part_keys[size_t(i)].data(), 20, SQLITE_STATIC);
  sqlite3_bind_text(s.insert, 2, w.desc_keys[size_t(i)].data(), 30, SQLITE_STATIC);
  sqlite3_bind_blob(s.insert, 3, w.records[size_t(i)].data(), kRecordLength, SQLITE_STATIC);
  bool ok = sqlite3_step(s.insert) == SQLITE_DONE;
  sqlite3_reset(s.insert);
  return ok;
}

bool SqlLookups(SqliteStore& s, const Workload& w, int count, uint8_t* record) {
  for (int j = 0; j < count; ++j) {
    int i = w.lookup_order[size_t(j) % w.lookup_order.size()];
    sqlite3_bind_text(s.lookup, 1, w.part_keys[size_t(i)].data(), 20, SQLITE_STATIC);
    if (sqlite3_step(s.lookup) != SQLITE_ROW) return false;
    std::memcpy(record, sqlite3_column_blob(s.lookup, 0), kRecordLength);
    sqlite3_reset(s.lookup);
  }
  return true;
}

bool SqlFail(benchmark::State& state, SqliteStore& s, const char* what) {
  state.SkipWithError((std::string(what) + ": " + sqlite3_errmsg(s.db)).c_str());
  return false;
}

void BM_SqliteInsert(benchmark::State& state) {
  int n = int(state.range(0));
  const Workload& w = MakeWorkload(n);
  SqliteStore& s = Sql(n);
  for (auto _ : state) {
    s.Close();
    s.path = Dir("sqlite", n) + "/parts.db";
    std::filesystem::remove(s.path);
    if (!s.Open()) return (void)SqlFail(state, s, "open");
    double t0 = Now();
    for (int i = 0; i < n; ++i)
      if (!SqlInsertOne(s, w, i)) return (void)SqlFail(state, s, "insert");
    Record(state, "a insert sqlite", Now() - t0, n);
  }
}

void BM_SqliteLookup(benchmark::State& state) {
  int n = int(state.range(0));
  const Workload& w = MakeWorkload(n);
  SqliteStore& s = Sql(n);
  std::vector<uint8_t> record(kRecordLength);
  const int count = 100000;
  for (auto _ : state) {
    double t0 = Now();
    if (!SqlLookups(s, w, count, record.data())) return (void)SqlFail(state, s, "lookup");
    Record(state, "b lookup sqlite", Now() - t0, count);
  }
}

void BM_SqliteWalk(benchmark::State& state) {
  int n = int(state.range(0));
  SqliteStore& s = Sql(n);
  std::vector<uint8_t> record(kRecordLength);
  for (auto _ : state) {
    double t0 = Now();
    long seen = 0;
    while (sqlite3_step(s.walk) == SQLITE_ROW) {
      std::memcpy(record.data(), sqlite3_column_blob(s.walk, 0), kRecordLength);
      ++seen;
    }
    sqlite3_reset(s.walk);
    if (seen != n) return (void)SqlFail(state, s, "walk");
    Record(state, "c walk sqlite", Now() - t0, n);
    Results()["c walk, one lock sqlite/" + std::to_string(n)] =
        Results()["c walk sqlite/" + std::to_string(n)];
  }
}

void BM_SqliteChurn(benchmark::State& state) {
  int n = int(state.range(0));
  const Workload& w = MakeWorkload(n);
  SqliteStore& s = Sql(n);
  for (auto _ : state) {
    double t0 = Now();
    for (int i : w.churn) {
      sqlite3_bind_text(s.remove, 1, w.part_keys[size_t(i)].data(), 20, SQLITE_STATIC);
      if (sqlite3_step(s.remove) != SQLITE_DONE) return (void)SqlFail(state, s, "delete");
      sqlite3_reset(s.remove);
    }
    for (int i : w.churn)
      if (!SqlInsertOne(s, w, i)) return (void)SqlFail(state, s, "reinsert");
    Record(state, "d remove+reinsert sqlite", Now() - t0, long(w.churn.size()));
  }
}

void BM_SqliteColdOpen(benchmark::State& state) {
  int n = int(state.range(0));
  const Workload& w = MakeWorkload(n);
  SqliteStore& s = Sql(n);
  std::vector<uint8_t> record(kRecordLength);
  for (auto _ : state) {
    s.Close();
    double t0 = Now();
    if (!s.Open()) return (void)SqlFail(state, s, "open");
    if (!SqlLookups(s, w, 1000, record.data())) return (void)SqlFail(state, s, "lookup");
    Record(state, "e cold open sqlite", Now() - t0, 1000);
  }
}

// The bare file calls one locked insertion must make, on plain descriptors: the refresh read of
// the companion file, the update-in-progress byte, the record, two index pages (about half
// full), two index headers, the data header and the marker.
void BM_BareCalls(benchmark::State& state) {
  int n = int(state.range(0));
  std::string dir = Dir("bare", n);
  int dia = open((dir + "/X.DIA").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  int dat = open((dir + "/X.DAT").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  int ix = open((dir + "/X.IX").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  std::vector<uint8_t> bytes(4228, 0);
  ssize_t sink = 0;
  for (auto _ : state) {
    double t0 = Now();
    for (int i = 0; i < n; ++i) {
      sink += pread(dia, bytes.data(), 4, 0);
      sink += pwrite(dat, bytes.data(), 1, 20);
      sink += pwrite(dat, bytes.data(), kRecordLength, off_t(i + 1) * kRecordLength);
      off_t row = off_t(1 + i % 5000) * 4228;
      sink += pwrite(ix, bytes.data(), 6 + 46 * 29, row);
      sink += pwrite(ix, bytes.data(), 6 + 46 * 39, row + 1804);
      sink += pwrite(ix, bytes.data(), 26, 0);
      sink += pwrite(ix, bytes.data(), 26, 1804);
      sink += pwrite(dat, bytes.data(), 21, 0);
      sink += pwrite(dia, bytes.data(), 2, 1);
    }
    Record(state, "bare calls of a", Now() - t0, n);
  }
  benchmark::DoNotOptimize(sink);
  close(dia);
  close(dat);
  close(ix);
  std::filesystem::remove_all(dir);
}

// A 200,000-part store on the engine alone: build it, look up, walk; report peak memory.
int MemoryOnly() {
  const int n = 200000;
  EngineStart(20000);
  KeyedFile* f = nullptr;
  std::string name = Dir("memory", n) + "/PARTS";
  CreateKeyedFile(f, name, kRecordLength, 2, MakeKeyTable({{20, false}, {30, true}}));
  std::vector<uint8_t> r(kRecordLength, 0);
  char part[24], desc[40];
  for (int i = 0; i < n && EngineOk(); ++i) {
    std::snprintf(part, sizeof part, "%d-%08d", 1 + i % 8, (i * 7919) % 1000003);
    std::snprintf(desc, sizeof desc, "DESCRIPTION %06d", (i * 31) % (n / 20));
    LockFile(f);
    int32_t ref = 0;
    InsertRecord(f, ref, r.data());
    InsertKey(f, 1, ref, Pad(part, 20));
    InsertKey(f, 2, ref, Pad(desc, 30));
    UnlockFile(f);
  }
  bool ok = EngineOk();
  RewindIndex(f, 2);
  int32_t ref = 0;
  std::string key;
  for (KeyAfter(f, 2, ref, key); EngineOk(); KeyAfter(f, 2, ref, key)) ReadRecord(f, ref, r.data());
  CloseKeyedFile(f);
  std::filesystem::remove_all(Dir("memory", n));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("200,000-part store on the engine: %s, peak resident memory %.1f MiB\n",
              ok ? "built" : "FAILED", double(usage.ru_maxrss) / 1024);
  return ok ? 0 : 1;
}

// A cached page is found through the hash index beside the ring: the same cost with 16 buffers
// or 16,000.
void BM_CacheHit(benchmark::State& state) {
  const int buffers = int(state.range(0));
  PageCache cache;
  cache.Init(buffers);
  KeyedFile owner;
  PageBuffer* b = nullptr;
  for (int32_t p = 1; p <= buffers; ++p) (void)cache.Get(&owner, 1, p, true, &b);
  uint32_t x = 1;
  for (auto _ : state) {
    x = x * 1664525u + 1013904223u;
    int16_t c = cache.Get(&owner, 1, int32_t(1 + (x >> 8) % uint32_t(buffers)), false, &b);
    benchmark::DoNotOptimize(c);
    benchmark::DoNotOptimize(b);
  }
}

void Register(const char* name, void (*fn)(benchmark::State&), int n, int iterations) {
  benchmark::RegisterBenchmark(name, fn)
      ->Arg(n)
      ->Iterations(iterations)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

void PrintSummary() {
  std::printf("\nengine / SQLite, time per record (below 1.00: the engine is ahead)\n");
  for (int n : {10000, 200000}) {
    for (const char* step : {"a insert", "b lookup", "c walk", "c walk, one lock",
                             "d remove+reinsert", "e cold open"}) {
      std::string ours = std::string(step) + "/" + std::to_string(n);
      std::string theirs = std::string(step) + " sqlite/" + std::to_string(n);
      if (!Results().count(ours) || !Results().count(theirs)) continue;
      std::printf("  %7d  %-18s engine %9.0f ns  sqlite %9.0f ns  ratio %.2f\n", n, step,
                  Results()[ours], Results()[theirs], Results()[ours] / Results()[theirs]);
    }
    std::string bare = "bare calls of a/" + std::to_string(n);
    std::string ours = "a insert/" + std::to_string(n);
    if (Results().count(bare) && Results().count(ours))
      std::printf("  %7d  a insert: engine / its bare pread+pwrite calls = %.2f\n", n,
                  Results()[ours] / Results()[bare]);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory of the whole run: %.1f MiB\n", double(usage.ru_maxrss) / 1024);
}

}  // namespace
}  // namespace stockhand

int main(int argc, char** argv) {
  using namespace stockhand;
  if (argc > 1 && std::string(argv[1]) == "--memory-only") return MemoryOnly();
  benchmark::RegisterBenchmark("cache/hit", BM_CacheHit)->Arg(16)->Arg(16000);
  for (int n : {10000, 200000}) {
    Register("bare/a_insert_calls", BM_BareCalls, n, 1);
    Register("isam/a_insert", BM_IsamInsert, n, 1);
    Register("sqlite/a_insert", BM_SqliteInsert, n, 1);
    Register("isam/b_lookup", BM_IsamLookup, n, 3);
    Register("sqlite/b_lookup", BM_SqliteLookup, n, 3);
    Register("isam/c_walk", BM_IsamWalk, n, 3);
    Register("isam/c_walk_one_lock", BM_IsamWalkOneLock, n, 3);
    Register("sqlite/c_walk", BM_SqliteWalk, n, 3);
    Register("isam/d_remove_reinsert", BM_IsamChurn, n, 1);
    Register("sqlite/d_remove_reinsert", BM_SqliteChurn, n, 1);
    Register("isam/e_cold_open", BM_IsamColdOpen, n, 5);
    Register("sqlite/e_cold_open", BM_SqliteColdOpen, n, 5);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  for (int n : {10000, 200000}) {
    if (Isam(n).file) CloseKeyedFile(Isam(n).file);
    Sql(n).Close();
    std::filesystem::remove_all(Dir("isam", n));
    std::filesystem::remove_all(Dir("sqlite", n));
  }
  return 0;
}
