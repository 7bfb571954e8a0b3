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
// pages left unsynced by the untimed inserts, and none is spared them.
// All stores of a contest (one mode, one n) stand side by side, every step run with the stores
// taking turns, the order turned at each round, so that a busy neighbour or the processor's
// clock weighs on every store alike; short turns let them come often. Each step is timed so:
//   insert, without syncs: all n in 20 turns of a twentieth, each store's next share; the time
//     of its turns summed, per insert over the whole build;
//   insert, durable: the last 1,000 in 10 turns of 100 (a neighbour's burst of disk writes can
//     hold a sync up for milliseconds), the median of the turns;
//   look-up: a warm-up pass over all 100,000, then 15 timed passes of 20,000, each fifth of the
//     same record order three times, each turn starting with 5,000 untimed look-ups that bring
//     the store's working set back; the median of the passes;
//   walk: 5 timed after one of warm-up; the median;
//   remove, then insert again: without syncs, the whole tenth removed in 10 turns, then inserted
//     again in 10, their times summed as for the build; durable, the first 1,000 of the tenth in
//     10 turns of 100 each way, the median of the turns;
//   open cold: 5 times; the median, in ms for the whole step.
// The other figures are in ns per operation; each is printed with the quickest and slowest run
// or turn (the turns of a build grow slower as the store grows). The last table gives engine /
// best peer for every step. --stores=engine,LMDB_writemap runs only the stores named.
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
constexpr int kBuildTurns = 20;      // the build without syncs, in turns of a twentieth
constexpr int kChurnTurns = 10;      // the tenth without syncs, each way in turns of a tenth of it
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
  std::vector<double> runs[kStepCount];  // the repeated steps' runs (or turns), ns per operation
  // A pass split into turns whose figure is the whole pass: the time of its turns, the operations
  // they made.
  double pass_seconds[kStepCount] = {};
  size_t pass_operations[kStepCount] = {};
  std::string error;

  bool Fail(const char* what) {
    error = std::string(what) + ": " + store->Error();
    return false;
  }
  // The median of the step's runs (or the whole pass's time per operation), and their spread.
  void Settle(int step) {
    std::vector<double>& v = runs[step];
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    m.value[step] = pass_operations[step] > 0
                        ? pass_seconds[step] * 1e9 / double(pass_operations[step])
                        : v[v.size() / 2];
    m.low[step] = v.front();
    m.high[step] = v.back();
  }
};

// Create the empty store; durable, insert all but the last kDurableChanges records untimed and
// without syncs, one lock or transaction each, then make the store durable.
bool Start(Contestant& c, const Workload& w, bool durable) {
  Store& s = *c.store;
  const int n = w.n;
  if (RunScratchDir("isam").path().empty()) return c.Fail("no scratch directory");
  if (!s.Create(Dir(s.Name(), n)) || !s.SetDurable(false)) return c.Fail("create");
  if (!durable) return true;
  for (int i = 0; i < n - kDurableChanges; ++i)
    if (!s.Insert(w, i)) return c.Fail("insert");
  return s.SetDurable(true) || c.Fail("no durable mode");
}

// The timed changes of a step, made in `turns` shares: step 0 inserts records first, first + 1,
// ... (count of them), step 3 removes the first count of the tenth, step 4 inserts them again.
// `whole`: the step's figure is the time of all its turns per change, else the median turn.
struct Changes {
  int step;
  int first;
  size_t count;
  int turns;
  bool whole;
};

// Turn `turn` of the changes: its share of them, in order, timed, one lock or transaction each.
bool ChangeTurn(Contestant& c, const Workload& w, const Changes& changes, int turn) {
  Store& s = *c.store;
  const int step = changes.step;
  const size_t from = changes.count * size_t(turn) / size_t(changes.turns);
  const size_t to = changes.count * size_t(turn + 1) / size_t(changes.turns);
  if (to == from) return true;
  double t = Timed([&] {
    for (size_t k = from; k < to; ++k) {
      int i = step == 0 ? changes.first + int(k) : w.churn[k];
      if (!(step == 3 ? s.Remove(w, i) : s.Insert(w, i))) return false;
    }
    return true;
  });
  if (t < 0) {
    if (changes.whole) {  // a pass cut short has no figure, as a step that failed
      c.runs[step].clear();
      c.pass_operations[step] = 0;
    }
    return c.Fail(kSteps[step]);
  }
  c.runs[step].push_back(t * 1e9 / double(to - from));
  if (changes.whole) {
    c.pass_seconds[step] += t;
    c.pass_operations[step] += to - from;
  }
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

// Every store's steps for n records, each with the stores taking turns: the build, the look-ups
// and the walks (after one pass of warm-up each), the removes of the tenth, their inserts again,
// the cold opens.
void BM_Contest(benchmark::State& state, bool durable) {
  int n = int(state.range(0));
  const Workload& w = MakeWorkload(n);
  for (auto _ : state) {
    double t0 = Now();
    std::vector<Contestant> all(Contenders().size());
    for (size_t i = 0; i < all.size(); ++i) all[i].store = Contenders()[i]();
    auto in_turns = [&](const Changes& changes) {
      Rounds(all, changes.turns,
             [&](Contestant& c, int turn) { return ChangeTurn(c, w, changes, turn); });
    };
    const size_t churn =
        durable ? std::min<size_t>(w.churn.size(), kDurableChanges) : w.churn.size();
    const int churn_turns = durable ? kDurableTurns : kChurnTurns;
    Rounds(all, 1, [&](Contestant& c, int) { return Start(c, w, durable); });
    if (durable)
      in_turns({0, n - kDurableChanges, size_t(kDurableChanges), kDurableTurns, false});
    else
      in_turns({0, 0, size_t(n), kBuildTurns, true});
    Rounds(all, 1 + kLookupRuns, [&](Contestant& c, int round) { return LookupPass(c, w, round); });
    Rounds(all, 1 + kWalkRuns, [&](Contestant& c, int round) { return WalkPass(c, w, round); });
    in_turns({3, 0, churn, churn_turns, !durable});
    in_turns({4, 0, churn, churn_turns, !durable});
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
  const char* const heads[kStepCount] = {"insert (turns)", "look-up (runs)", "walk (runs)",
                                         "remove (turns)", "insert again (turns)",
                                         "cold ms (runs)"};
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
