// The inventory printout of one class on a store of 10,000 and 200,000 parts: the real printout
// (the class chosen on its selection screen, every step of the walk with its lock and retry
// rules, each record read and decoded, each line formatted and sent to a printer that keeps the
// bytes), beside SQLite reading the same class in part-number order and formatting the same
// lines. The figure to read is per_100_parts (seconds): the cost of the walk per hundred parts printed.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "inventory/inventory_files.h"
#include "inventory/misc_constants.h"
#include "inventory/records.h"
#include "isam/engine.h"
#include "kit/fake_printer.h"
#include "kit/headless.h"
#include "reports/inventory_printout.h"
#include "reports/printout_line.h"
#include "scratch_dir.h"
#include "shell/shell.h"

namespace stockhand {
namespace {

constexpr int kClasses = 8;

std::string BenchDir(const char* what, int n) {
  std::string dir = bench::RunScratchDir("walk").Path(std::string(what) + "-" + std::to_string(n));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Part i of a store of n: spread over the eight classes, in no particular order of insertion.
PartRecord BenchPart(int i) {
  PartRecord p;
  char number[24];
  std::snprintf(number, sizeof number, "%d-%07d", 1 + i % kClasses, (i * 7919) % 9999991);
  p.PartNumber = MakeKey(number, kPartNumberKeyWidth);
  p.Description = "PART " + std::to_string(i % 5000);
  p.QuantityAvailable = static_cast<int16_t>(i % 50);
  p.CostPrice = Decimal{};
  p.HistorySlot = 1;
  return p;
}

void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench_inventory_walk: %s failed (%d)\n", what, EngineError());
    std::abort();
  }
}

// PARTS with its nine system records and n parts.
void MakeEngineStore(const std::string& dir, int n, InventoryFiles& files) {
  EngineStartWithBudget(uint64_t{64} << 20);
  CreateKeyedFile(files.parts, dir + "/PARTS", kPartRecordSize, 2,
                  MakeKeyTable({{kPartNumberKeyWidth, false}, {kDescriptionKeyWidth, true}}));
  Require(EngineOk(), "create");
  SetRefind(files.parts, kPartNumberKey);
  LockFile(files.parts);
  auto add = [&](const PartRecord& p) {
    PartBytes bytes = EncodePartRecord(p);
    int32_t ref = 0;
    InsertRecord(files.parts, ref, bytes.data(), bytes.size());
    Require(EngineOk(), "insert");
    InsertKey(files.parts, kPartNumberKey, ref, MakeKey(p.PartNumber, kPartNumberKeyWidth));
    Require(EngineOk(), "key 1");
    InsertKey(files.parts, kDescriptionKey, ref, MakeKey(p.Description, kDescriptionKeyWidth));
    Require(EngineOk(), "key 2");
  };
  for (int digit = 1; digit <= 9; ++digit) {
    PartRecord sys;
    sys.PartNumber = MakeKey(std::to_string(digit) + "-", kPartNumberKeyWidth);
    sys.Description = kSystemRecordDescription;
    add(sys);
  }
  for (int i = 0; i < n; ++i) add(BenchPart(i));
  UnlockFile(files.parts);
  Require(EngineOk(), "unlock");
}

// The part lines of class 1 in a printout (every page's heading and the total left out).
size_t PartLines(const std::string& printed) {
  size_t count = 0;
  for (size_t at = printed.find("\r\n1-"); at != std::string::npos; at = printed.find("\r\n1-", at + 2))
    ++count;
  return count;
}

void BM_InventoryPrintout(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ResetEngineForTest();
  std::string dir = BenchDir("walk", n);
  InventoryFiles files;
  MakeEngineStore(dir, n, files);
  HeadlessConsole h;
  Shell shell(h.console());
  FakePrinter printer;
  PrinterStream stream(&printer);
  MiscConstants misc;
  misc.ClassName[0] = "BRAKES";
  DataDirectory data(dir);
  ReportContext report{shell, stream, misc, files, data, 46000};
  double parts = 0;
  for (auto _ : state) {
    printer.ClearBytes();
    h.Type("1");
    InventoryPrintout(report);
    parts = static_cast<double>(PartLines(printer.bytes()));
  }
  state.counters["parts"] = parts;
  state.counters["per_100_parts"] = benchmark::Counter(
      parts / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  CloseKeyedFile(files.parts);
  ResetEngineForTest();
  std::filesystem::remove_all(dir);
}

// SQLite: the same records keyed by part number; the class read in order and each line
// formatted and kept as the printer would.
void BM_SqliteClassWalk(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::string dir = BenchDir("sqlite", n);
  sqlite3* db = nullptr;
  sqlite3_open((dir + "/parts.db").c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA cache_size=-65536; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
               "CREATE TABLE parts(partno TEXT PRIMARY KEY, descr TEXT, rec BLOB) WITHOUT ROWID;"
               "CREATE INDEX parts_descr ON parts(descr); BEGIN;",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO parts VALUES(?,?,?)", -1, &insert, nullptr);
  for (int i = 0; i < n; ++i) {
    PartRecord p = BenchPart(i);
    PartBytes bytes = EncodePartRecord(p);
    std::string key = MakeKey(p.PartNumber, kPartNumberKeyWidth);
    std::string descr = MakeKey(p.Description, kDescriptionKeyWidth);
    sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, descr.data(), static_cast<int>(descr.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 3, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_stmt* walk = nullptr;
  sqlite3_prepare_v2(db, "SELECT rec FROM parts WHERE partno >= '1-' AND partno < '2' ORDER BY partno",
                     -1, &walk, nullptr);
  size_t parts = 0;
  std::string printed;
  for (auto _ : state) {
    printed.clear();
    parts = 0;
    while (sqlite3_step(walk) == SQLITE_ROW) {
      PartRecord p = DecodePartRecord(static_cast<const uint8_t*>(sqlite3_column_blob(walk, 0)));
      printed += PartLine(p);
      printed += "\r\n";
      ++parts;
    }
    sqlite3_reset(walk);
    benchmark::DoNotOptimize(printed.data());
  }
  state.counters["parts"] = static_cast<double>(parts);
  state.counters["per_100_parts"] = benchmark::Counter(
      static_cast<double>(parts) / 100.0,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  sqlite3_finalize(walk);
  sqlite3_close(db);
  std::filesystem::remove_all(dir);
}

BENCHMARK(BM_InventoryPrintout)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteClassWalk)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace stockhand

BENCHMARK_MAIN();
