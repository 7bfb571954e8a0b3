// The parts browse at the counter: opening it and one page-down, on a store of 10,000 and of
// 200,000 parts, beside the same ordered read in SQLite (a keyset page of 19 rows by part number,
// journal and syncs off as the engine's own reads need none).
//
//   BM_BrowseOpen/N      open the browse at a typed number: fill 19 rows, read their records,
//                        draw the window; then Esc
//   BM_BrowsePageDown/N  one PgDn in an open browse (20 per browse; the open is not counted)
//   BM_SqliteOpen/N      SELECT the first 19 parts at or after the typed number
//   BM_SqlitePageDown/N  SELECT the next 19 after the last one shown
// The stores are built once per size in a scratch directory of the run, removed at its end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "inventory/inventory_files.h"
#include "inventory/records.h"
#include "isam/engine.h"
#include "isam/index_browser.h"
#include "kit/headless.h"
#include "parts/parts_browse.h"
#include "scratch_dir.h"
#include "shell/prompts.h"
#include "shell/shell.h"

namespace stockhand {
namespace {

namespace fs = std::filesystem;

constexpr int kPageDowns = 20;

std::string Number(int i) {
  char s[24];
  std::snprintf(s, sizeof s, "%d-%07d", 1 + i % 8, i);
  return s;
}

fs::path BenchDir() { return bench::RunScratchDir("browse").path(); }

// A PARTS and REORDER store of n parts in its own directory, kept open for the whole run.
struct EngineStore {
  HeadlessConsole h;
  Shell shell{h.console()};
  InventoryFiles files;
  IndexBrowserSetup browser;
  explicit EngineStore(int n) {
    const fs::path dir = BenchDir() / ("engine-" + std::to_string(n));
    fs::create_directories(dir);
    CreateKeyedFile(files.parts, (dir / "PARTS").string(), kPartRecordSize, 2,
                    MakeKeyTable({{kPartNumberKeyWidth, false}, {kDescriptionKeyWidth, true}}));
    CreateKeyedFile(files.reorder, (dir / "REORDER").string(), kReorderRecordSize, 1,
                    MakeKeyTable({{kPartNumberKeyWidth, false}}));
    // One lock for the whole load (a store is filled once; the counter's sales lock per part).
    std::mt19937 rng(7u);
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), rng);
    LockFile(files.parts);
    for (int i : order) {
      PartRecord p;
      p.PartNumber = MakeKey(Number(i), kPartNumberKeyWidth);
      p.Description = "PART " + std::to_string(i % 997);
      p.QuantityAvailable = static_cast<int16_t>(i % 100);
      const PartBytes bytes = EncodePartRecord(p);
      int32_t ref = 0;
      InsertRecord(files.parts, ref, bytes.data(), bytes.size());
      InsertKey(files.parts, kPartNumberKey, ref, p.PartNumber);
      InsertKey(files.parts, kDescriptionKey, ref, MakeKey(p.Description, kDescriptionKeyWidth));
    }
    UnlockFile(files.parts);
    SetRefind(files.parts, kPartNumberKey);
    RegisterBrowseKeys(browser);
    ChooseColourScheme(shell);
    h.backend().set_exhausted_policy(ExhaustedPolicy::kEscape);
  }
};

EngineStore& Engine(int n) {
  static std::map<int, std::unique_ptr<EngineStore>> stores;
  auto& s = stores[n];
  if (!s) s = std::make_unique<EngineStore>(n);
  return *s;
}

// A browse of the parts from class 4 on, as a partial number opens it.
void RunBrowse(EngineStore& e, int page_downs) {
  for (int i = 0; i < page_downs; ++i) e.h.Press(ExtendedKey(kScanPgDn));
  e.h.Press(CharKey(kKeyEsc));
  PartsBrowser browser(e.shell, e.browser, e.files.parts);
  PartRecord part;
  int32_t ref = 0;
  std::string start = "4-";
  std::string high = "4-";
  high.resize(kPartNumberKeyWidth, static_cast<char>(0xFF));
  browser.Browse(part, ref, "4-", high, start, kPartNumberKey);
}

void BM_BrowseOpen(benchmark::State& state) {
  EngineStore& e = Engine(static_cast<int>(state.range(0)));
  for (auto _ : state) RunBrowse(e, 0);
}

// Each iteration times a browse with 20 page-downs and one without, and counts the difference
// divided by 20: the cost of one page-down alone.
void BM_BrowsePageDown(benchmark::State& state) {
  EngineStore& e = Engine(static_cast<int>(state.range(0)));
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    RunBrowse(e, 0);
    const auto t1 = Clock::now();
    RunBrowse(e, kPageDowns);
    const auto t2 = Clock::now();
    const std::chrono::duration<double> open = t1 - t0, all = t2 - t1;
    state.SetIterationTime(std::max(0.0, (all - open).count()) / kPageDowns);
  }
}

// ---- SQLite ----

struct SqliteStore {
  sqlite3* db = nullptr;
  sqlite3_stmt* page = nullptr;
  explicit SqliteStore(int n) {
    const fs::path file = BenchDir() / ("sqlite-" + std::to_string(n) + ".db");
    fs::remove(file);
    sqlite3_open(file.string().c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "CREATE TABLE parts(number TEXT PRIMARY KEY, description TEXT, location TEXT, "
                 "quantity INTEGER, record BLOB)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO parts VALUES(?,?,?,?,zeroblob(236))", -1, &insert, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < n; ++i) {
      const std::string number = MakeKey(Number(i), kPartNumberKeyWidth);
      const std::string description = "PART " + std::to_string(i % 997);
      sqlite3_bind_text(insert, 1, number.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, description.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, "", -1, SQLITE_STATIC);
      sqlite3_bind_int(insert, 4, i % 100);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
    sqlite3_prepare_v2(db,
                       "SELECT number, description, location, quantity, record FROM parts "
                       "WHERE number > ? AND number < '4.' ORDER BY number LIMIT 19",
                       -1, &page, nullptr);
  }
  ~SqliteStore() {
    sqlite3_finalize(page);
    sqlite3_close(db);
  }
  // One page of 19 rows after `after`; returns the last number read.
  std::string Page(const std::string& after) {
    sqlite3_bind_text(page, 1, after.c_str(), -1, SQLITE_TRANSIENT);
    std::string last = after;
    while (sqlite3_step(page) == SQLITE_ROW) {
      last = reinterpret_cast<const char*>(sqlite3_column_text(page, 0));
      benchmark::DoNotOptimize(sqlite3_column_blob(page, 4));
    }
    sqlite3_reset(page);
    return last;
  }
};

SqliteStore& Sqlite(int n) {
  static std::map<int, std::unique_ptr<SqliteStore>> stores;
  auto& s = stores[n];
  if (!s) s = std::make_unique<SqliteStore>(n);
  return *s;
}

void BM_SqliteOpen(benchmark::State& state) {
  SqliteStore& s = Sqlite(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(s.Page("4-"));
}

void BM_SqlitePageDown(benchmark::State& state) {
  SqliteStore& s = Sqlite(static_cast<int>(state.range(0)));
  std::string last = "4-";
  int pages = 0;
  for (auto _ : state) {
    last = s.Page(last);
    if (++pages == kPageDowns) {
      last = "4-";
      pages = 0;
    }
  }
}

BENCHMARK(BM_BrowseOpen)->Arg(10000)->Arg(200000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowsePageDown)->Arg(10000)->Arg(200000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteOpen)->Arg(10000)->Arg(200000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqlitePageDown)->Arg(10000)->Arg(200000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace stockhand

int main(int argc, char** argv) {
  stockhand::ResetEngineForTest();
  stockhand::EngineStart(stockhand::kEngineKeepFree);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
