// The counter program's workload on the keyed-file engine and, in the same run, on SQLite (normal
// and exclusive locking), LMDB (with and without its write map) and Berkeley DB, all given the
// same cache (kCacheBytes; LMDB reads through the operating system's cache). For 10,000 and
// 200,000 records of 236 bytes with a unique 20-byte key and a 30-byte key with duplicates:
//   insert each record with both keys, one lock or transaction per record;
//   look up by the unique key and read the record (100,000 times);
//   walk by description, reading each record;
//   remove a tenth at random, and insert them again, one lock or transaction each;
//   open cold (the files synced and dropped from the operating system's cache, mincore() telling
//   how much stayed) and look up 1,000 different records.
// Both without syncs and durable (every change on the disk when it returns); a durable change
// costs a disk sync or more, so the durable changes are timed on the last 1,000 inserts and the
// first 1,000 of the tenth. The inserts before them are made without syncs; entering durable
// mode, untimed, first puts everything each store holds on the disk (the engine closes and
// reopens, its close checkpointing; LMDB forces a sync; Berkeley DB checkpoints and flushes its
// log; then every file of the store is synced), so that no store pays inside the timing for
// pages left unsynced by the untimed inserts, and none is spared them. All stores of a contest
// (one mode, one n) stand side by side: the look-ups (a warm-up pass over all 100,000, then 15
// timed passes of 20,000, each fifth of the same record order three times, each turn starting
// with 5,000 untimed look-ups that bring the store's working set back), the walks (5 timed after
// one of warm-up), the cold opens (5) and the durable changes (each step's 1,000 in ten turns of
// 100, since a neighbour's burst of disk writes can hold a sync up for milliseconds) are run with
// the stores taking turns, the order turned at each round, so that a busy neighbour or the
// processor's clock weighs on every store alike; short passes let the turns come often. Times
// are medians of the repeated steps or turns, ns per operation (the cold open in ms for the
// whole step), printed with the quickest and slowest run. The last table gives engine / best
// peer for every step. --stores=engine,LMDB_writemap runs only the stores named.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cold_cache.h"
#include "isam/engine.h"
#include "isam/keyed_file.h"
#include "isam/page_cache.h"
#include "scratch_dir.h"
#include "store.h"
#include "workload.h"

namespace stockhand::bench {
namespace {

constexpr int kDurableChanges = 1000;
constexpr int kDurableTurns = 10;    // the durable changes of a step, made in turns of 100
constexpr int kLookups = 100000;     // the records looked up, in the workload's order
constexpr int kLookupSlice = 20000;  // the look-ups of one timed pass: a fifth of them
constexpr int kLookupRuns = 15;      // timed look-up passes per store, after one of all kLookups
constexpr int kLookupWarm = 5000;    // untimed look-ups at the start of each turn
constexpr int kWalkRuns = 5;         // timed walks per store, after one of warm-up
constexpr int kColdRuns = 5;
constexpr int kColdLookups = 1000;  // as many as Workload::cold_lookups holds

const char* const kSteps[] = {"insert, lock per record",
                              "look-up and read",
                              "walk by description, reading each",
                              "remove",
                              "insert again",
                              "open cold, 1,000 look-ups (ms)"};
constexpr int kStepCount = 6;

struct Measured {
  double value[kStepCount] = {};  // ns per operation (ms for the cold open); 0 = not measured
  double low[kStepCount] = {};    // the quickest and slowest of the repeated runs of a step
  double high[kStepCount] = {};
  double cold_resident = 0;       // worst fraction of the files still cached at a cold open
  std::string cold_refused;       // why the files could not be dropped, when they could not
};

// results[mode][n][store name]
std::map<bool, std::map<int, std::map<std::string, Measured>>>& Results() {
  static std::map<bool, std::map<int, std::map<std::string, Measured>>> results;
  return results;
}
std::vector<std::string>& StoreOrder() {
  static std::vector<std::string> order;
  return order;
}
// The stores of each contest, in StoreOrder.
std::vector<std::function<std::unique_ptr<Store>()>>& Contenders() {
  static std::vector<std::function<std::unique_ptr<Store>()>> makers;
  return makers;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds taken by `body`, or a negative value when it failed.
double Timed(const std::function<bool()>& body) {
  double t0 = Now();
  bool ok = body();
  double t = Now() - t0;
  return ok ? t : -1;
}

// The store's directory inside the run's own scratch directory.
std::string Dir(const std::string& store, int n) {
  std::string name = store;
  std::replace(name.begin(), name.end(), ' ', '-');
  return RunScratchDir("isam").Path(name + "-" + std::to_string(n));
}

// One store in a contest: its measures, and what stopped it when a step failed (it then takes no
// part in the later steps; its steps not measured stay 0).
struct Contestant {
  std::unique_ptr<Store> store;
  Measured m;
  std::vector<double> runs[kStepCount];  // the repeated steps' runs
  std::string error;

  bool Fail(const char* what) {
    error = std::string(what) + ": " + store->Error();
    return false;
  }
  // The median of the step's runs, and their spread.
  void Settle(int step) {
    std::vector<double>& v = runs[step];
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    m.value[step] = v[v.size() / 2];
    m.low[step] = v.front();
    m.high[step] = v.back();
  }
};

// Create and insert every record, one lock or transaction each, timed; durable, all but the
// last kDurableChanges untimed and without syncs, then the store made durable (the last ones
// are DurableTurns).
bool Build(Contestant& c, const Workload& w, bool durable) {
  Store& s = *c.store;
  const int n = w.n;
  if (RunScratchDir("isam").path().empty()) return c.Fail("no scratch directory");
  if (!s.Create(Dir(s.Name(), n)) || !s.SetDurable(false)) return c.Fail("create");
  if (durable) {
    for (int i = 0; i < n - kDurableChanges; ++i)
      if (!s.Insert(w, i)) return c.Fail("insert");
    return s.SetDurable(true) || c.Fail("no durable mode");
  }
  double t = Timed([&] {
    for (int i = 0; i < n; ++i)
      if (!s.Insert(w, i)) return false;
    return true;
  });
  if (t < 0) return c.Fail("insert");
  c.m.value[0] = t * 1e9 / n;
  return true;
}

// Turn `turn` of a durable step (0 the last inserts, 3 the removes of the tenth, 4 their inserts
// again): its share of the changes, timed, one lock or transaction each.
bool DurableTurn(Contestant& c, const Workload& w, int step, int turn) {
  Store& s = *c.store;
  const size_t changes =
      step == 0 ? size_t(kDurableChanges) : std::min<size_t>(w.churn.size(), kDurableChanges);
  const size_t from = changes * size_t(turn) / kDurableTurns;
  const size_t to = changes * size_t(turn + 1) / kDurableTurns;
  double t = Timed([&] {
    for (size_t k = from; k < to; ++k) {
      int i = step == 0 ? w.n - kDurableChanges + int(k) : w.churn[k];
      if (!(step == 3 ? s.Remove(w, i) : s.Insert(w, i))) return false;
    }
    return true;
  });
  if (t < 0) return c.Fail(kSteps[step]);
  c.runs[step].push_back(t * 1e9 / double(to - from));
  return true;
}

// A pass of look-ups in the workload's order: round 0 (the warm-up, not timed) looks up all
// kLookups, round r the ((r - 1) mod 5)th fifth of them, after kLookupWarm untimed ones (those
// just before it) that bring the store's working set back after the other stores' turns.
bool LookupPass(Contestant& c, const Workload& w, int round) {
  Store& s = *c.store;
  std::vector<uint8_t> record(kRecordLength);
  auto lookups = [&](int from, int count) {
    for (int j = from; j < from + count; ++j)
      if (!s.Lookup(w, w.lookup_order[size_t(j) % size_t(kLookups)], record.data())) return false;
    return true;
  };
  const int from = round == 0 ? 0 : (round - 1) % (kLookups / kLookupSlice) * kLookupSlice;
  const int count = round == 0 ? kLookups : kLookupSlice;
  if (round > 0 && !lookups(from + kLookups - kLookupWarm, kLookupWarm)) return c.Fail("look-up");
  double t = Timed([&] { return lookups(from, count); });
  if (t < 0) return c.Fail("look-up");
  if (round > 0) c.runs[1].push_back(t * 1e9 / count);
  return true;
}

// A walk by description reading every record; timed unless this is round 0, the warm-up.
bool WalkPass(Contestant& c, const Workload& w, int round) {
  std::vector<uint8_t> record(kRecordLength);
  long seen = -1;
  double t = Timed([&] { return (seen = c.store->Walk(record.data())) == w.n; });
  if (t < 0) return c.Fail(seen < 0 ? "walk" : "walk saw another count");
  if (round > 0) c.runs[2].push_back(t * 1e9 / w.n);
  return true;
}

// Remove a tenth at random and insert them again, one lock or transaction each (durable, the
// first kDurableChanges of the tenth are DurableTurns instead).
bool Churn(Contestant& c, const Workload& w) {
  Store& s = *c.store;
  size_t churn = w.churn.size();
  double t = Timed([&] {
    for (size_t k = 0; k < churn; ++k)
      if (!s.Remove(w, w.churn[k])) return false;
    return true;
  });
  if (t < 0) return c.Fail("remove");
  c.m.value[3] = t * 1e9 / double(churn);
  t = Timed([&] {
    for (size_t k = 0; k < churn; ++k)
      if (!s.Insert(w, w.churn[k])) return false;
    return true;
  });
  if (t < 0) return c.Fail("insert again");
  c.m.value[4] = t * 1e9 / double(churn);
  return true;
}

// Close, drop the files from the operating system's cache, open and look up kColdLookups
// different records.
bool ColdOpen(Contestant& c, const Workload& w) {
  Store& s = *c.store;
  std::vector<uint8_t> record(kRecordLength);
  if (!s.Close()) return c.Fail("close");
  ColdResult cold = DropFromPageCache(s.Files());
  if (!cold.ok) return c.Fail("drop from the page cache");
  c.m.cold_resident = std::max(c.m.cold_resident, cold.resident_fraction);
  if (!cold.refused.empty()) c.m.cold_refused = cold.refused;
  double t = Timed([&] {
    if (!s.Open()) return false;
    for (int j = 0; j < kColdLookups; ++j)
      if (!s.Lookup(w, w.cold_lookups[size_t(j)], record.data())) return false;
    return true;
  });
  if (t < 0) return c.Fail("cold open");
  c.runs[5].push_back(t * 1e3);
  return true;
}

bool Finish(Contestant& c, int n) {
  Store& s = *c.store;
  if (!s.SetDurable(false)) return c.Fail("leave durable mode");
  bool closed = s.Close();
  std::filesystem::remove_all(Dir(s.Name(), n));
  return closed || c.Fail("close");
}

// Runs `step` on every store still in the contest, `rounds` times, the order of the stores turned
// by one at each round: the machine's neighbours, its clock and the state of its caches then
// weigh alike on every store, instead of on whichever store happened to run while they were bad.
void Rounds(std::vector<Contestant>& all, int rounds,
            const std::function<bool(Contestant&, int round)>& step) {
  const size_t count = all.size();
  for (int round = 0; round < rounds; ++round)
    for (size_t i = 0; i < count; ++i) {
      Contestant& c = all[(i + size_t(round)) % count];
      if (c.error.empty()) (void)step(c, round);
    }
}

// Every store's steps for n records: each store is built, then the look-ups and the walks are
// repeated with the stores taking turns (after one pass of warm-up each), then each store's
// changes, then the cold opens in turns. Durable, the last inserts and the changes are made in
// turns as well (each store's kDurableChanges of a step in kDurableTurns). Times are the medians
// of the repeated runs.
void BM_Contest(benchmark::State& state, bool durable) {
  int n = int(state.range(0));
  const Workload& w = MakeWorkload(n);
  for (auto _ : state) {
    double t0 = Now();
    std::vector<Contestant> all(Contenders().size());
    for (size_t i = 0; i < all.size(); ++i) all[i].store = Contenders()[i]();
    auto durable_step = [&](int step) {
      Rounds(all, kDurableTurns,
             [&](Contestant& c, int turn) { return DurableTurn(c, w, step, turn); });
    };
    Rounds(all, 1, [&](Contestant& c, int) { return Build(c, w, durable); });
    if (durable) durable_step(0);
    Rounds(all, 1 + kLookupRuns, [&](Contestant& c, int round) { return LookupPass(c, w, round); });
    Rounds(all, 1 + kWalkRuns, [&](Contestant& c, int round) { return WalkPass(c, w, round); });
    if (durable) {
      durable_step(3);
      durable_step(4);
    } else {
      Rounds(all, 1, [&](Contestant& c, int) { return Churn(c, w); });
    }
    Rounds(all, kColdRuns, [&](Contestant& c, int) { return ColdOpen(c, w); });
    Rounds(all, 1, [&](Contestant& c, int) { return Finish(c, n); });
    for (Contestant& c : all) {
      for (int k = 0; k < kStepCount; ++k) c.Settle(k);
      if (!c.error.empty()) std::fprintf(stderr, "%s: %s\n", c.store->Name().c_str(), c.error.c_str());
      Results()[durable][n][c.store->Name()] = c.m;
    }
    state.SetIterationTime(Now() - t0);
  }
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

// Whether the cold opens really started cold, from what mincore() saw after each drop.
void PrintColdCheck(const std::map<std::string, Measured>& by_store) {
  constexpr double kWarm = 0.05;
  double resident = 0;
  std::string refused;
  for (const auto& [name, m] : by_store) {
    resident = std::max(resident, m.cold_resident);
    if (!m.cold_refused.empty()) refused = name + ": " + m.cold_refused;
  }
  std::printf("  cold opens: at most %.1f%% of a store's file pages were still cached\n",
              resident * 100);
  if (resident > kWarm)
    std::printf("  NOT COLD: this machine kept the files cached (%s); the cold-open figures are "
                "of a warm open\n",
                refused.empty() ? "tmpfs, or DONTNEED not honoured" : refused.c_str());
}

// Every store's figures: medians, and the quickest and slowest run of the repeated steps, each
// column as wide as its widest cell.
void PrintStores(std::map<std::string, Measured>& by_store) {
  const char* const heads[kStepCount] = {"insert", "look-up (runs)", "walk (runs)",
                                         "remove", "insert again", "cold ms (runs)"};
  std::vector<std::pair<std::string, std::vector<std::string>>> rows;
  size_t widths[kStepCount];
  for (int k = 0; k < kStepCount; ++k) widths[k] = std::strlen(heads[k]);
  for (const std::string& name : StoreOrder()) {
    if (!by_store.count(name)) continue;
    const Measured& m = by_store[name];
    std::vector<std::string> cells;
    for (int k = 0; k < kStepCount; ++k) {
      char cell[96];
      int digits = k == kStepCount - 1 ? 1 : 0;
      if (m.value[k] <= 0)
        std::snprintf(cell, sizeof cell, "-");
      else if (m.high[k] > 0)
        std::snprintf(cell, sizeof cell, "%.*f (%.*f-%.*f)", digits, m.value[k], digits, m.low[k],
                      digits, m.high[k]);
      else
        std::snprintf(cell, sizeof cell, "%.*f", digits, m.value[k]);
      cells.push_back(cell);
      widths[k] = std::max(widths[k], cells.back().size());
    }
    rows.emplace_back(name, std::move(cells));
  }
  std::printf("  %-18s", "store");
  for (int k = 0; k < kStepCount; ++k) std::printf(" %*s", int(widths[k]), heads[k]);
  std::printf("\n");
  for (const auto& [name, cells] : rows) {
    std::printf("  %-18s", name.c_str());
    for (int k = 0; k < kStepCount; ++k) std::printf(" %*s", int(widths[k]), cells[size_t(k)].c_str());
    std::printf("\n");
  }
}

void PrintTable() {
  for (bool durable : {false, true})
    for (int n : {10000, 200000}) {
      auto& by_store = Results()[durable][n];
      if (by_store.empty()) continue;
      std::printf("\n%s, %d records: ns per operation (the cold open in ms), medians\n",
                  durable ? "Durable" : "Without syncs", n);
      PrintStores(by_store);
    }
  for (bool durable : {false, true}) {
    if (Results()[durable].empty()) continue;
    std::printf("\n%s: engine / best peer, ns per operation (below 1.00: the engine is ahead)\n",
                durable ? "Durable (every change synced)" : "Without syncs");
    for (int n : {10000, 200000}) {
      auto& by_store = Results()[durable][n];
      if (by_store.empty()) continue;
      std::printf("  %d records\n", n);
      std::printf("  %-36s %-18s %10s %10s %7s\n", "step", "best peer", "peer", "engine", "ratio");
      for (int k = 0; k < kStepCount; ++k) {
        std::string best;
        double best_value = 0;
        for (const std::string& name : StoreOrder()) {
          if (name == "engine" || !by_store.count(name)) continue;
          double v = by_store[name].value[k];
          if (v > 0 && (best.empty() || v < best_value)) best = name, best_value = v;
        }
        bool engine = by_store.count("engine") && by_store["engine"].value[k] > 0;
        double ours = engine ? by_store["engine"].value[k] : 0;
        char ratio[16] = "n/a", ours_text[16] = "n/a";
        if (engine) std::snprintf(ours_text, sizeof ours_text, "%.0f", ours);
        if (engine && best_value > 0) std::snprintf(ratio, sizeof ratio, "%.2f", ours / best_value);
        if (k == kStepCount - 1 && engine) std::snprintf(ours_text, sizeof ours_text, "%.2f", ours);
        std::printf("  %-36s %-18s %10.*f %10s %7s\n", kSteps[k], best.empty() ? "-" : best.c_str(),
                    k == kStepCount - 1 ? 2 : 0, best_value, ours_text, ratio);
      }
      PrintColdCheck(by_store);
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory of the whole run: %.1f MiB\n", double(usage.ru_maxrss) / 1024);
}

}  // namespace
}  // namespace stockhand::bench

int main(int argc, char** argv) {
  using namespace stockhand::bench;
  struct Contender {
    const char* name;
    std::function<std::unique_ptr<Store>()> make;
  } const contenders[] = {
      {"engine", [] { return MakeEngineStore(); }},
      {"SQLite", [] { return MakeSqliteStore(false); }},
      {"SQLite exclusive", [] { return MakeSqliteStore(true); }},
      {"LMDB", [] { return MakeLmdbStore(false); }},
      {"LMDB writemap", [] { return MakeLmdbStore(true); }},
      {"Berkeley DB", [] { return MakeBdbStore(); }},
  };
  // --stores=engine,LMDB_writemap (blanks as underscores) runs only those stores.
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]).substr(0, 9) == "--stores=") {
      std::string list = argv[i] + 9;
      for (size_t at = 0; at <= list.size();) {
        size_t comma = std::min(list.find(',', at), list.size());
        only.push_back(list.substr(at, comma - at));
        at = comma + 1;
      }
      for (int j = i; j < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      break;
    }
  for (const Contender& c : contenders) {
    std::string flag = c.name;
    std::replace(flag.begin(), flag.end(), ' ', '_');
    if (!only.empty() && std::find(only.begin(), only.end(), flag) == only.end()) continue;
    StoreOrder().push_back(c.name);
    Contenders().push_back(c.make);
  }
  benchmark::RegisterBenchmark("cache/hit", BM_CacheHit)->Arg(16)->Arg(16000);
  for (bool durable : {false, true})
    benchmark::RegisterBenchmark(durable ? "durable" : "nosync", BM_Contest, durable)
        ->Arg(10000)
        ->Arg(200000)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();
  return 0;
}
