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
// first 1,000 of the tenth. Times are medians of the repeated steps, ns per operation (the cold
// open in ms for the whole step). The last table gives engine / best peer for every step.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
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
constexpr int kLookups = 100000;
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

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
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

// Every step on one store; false (with the error reported) when one fails.
bool RunSteps(Store& s, const Workload& w, bool durable, Measured& m, std::string& error) {
  auto fail = [&](const char* what) {
    error = std::string(what) + ": " + s.Error();
    return false;
  };
  const int n = w.n;
  if (RunScratchDir("isam").path().empty()) return fail("no scratch directory");
  if (!s.Create(Dir(s.Name(), n)) || !s.SetDurable(false)) return fail("create");
  int timed_from = durable ? n - kDurableChanges : 0;
  for (int i = 0; i < timed_from; ++i)
    if (!s.Insert(w, i)) return fail("insert");
  if (durable && !s.SetDurable(true)) return fail("no durable mode");
  double t = Timed([&] {
    for (int i = timed_from; i < n; ++i)
      if (!s.Insert(w, i)) return false;
    return true;
  });
  if (t < 0) return fail("insert");
  m.value[0] = t * 1e9 / (n - timed_from);

  std::vector<uint8_t> record(kRecordLength);
  std::vector<double> runs;
  for (int run = 0; run < 3; ++run) {
    t = Timed([&] {
      for (int j = 0; j < kLookups; ++j)
        if (!s.Lookup(w, w.lookup_order[size_t(j) % w.lookup_order.size()], record.data()))
          return false;
      return true;
    });
    if (t < 0) return fail("look-up");
    runs.push_back(t * 1e9 / kLookups);
  }
  m.value[1] = Median(runs);

  runs.clear();
  for (int run = 0; run < 3; ++run) {
    long seen = -1;
    t = Timed([&] { return (seen = s.Walk(record.data())) == n; });
    if (t < 0) return fail(seen < 0 ? "walk" : "walk saw another count");
    runs.push_back(t * 1e9 / n);
  }
  m.value[2] = Median(runs);

  size_t churn = durable ? std::min<size_t>(w.churn.size(), kDurableChanges) : w.churn.size();
  t = Timed([&] {
    for (size_t k = 0; k < churn; ++k)
      if (!s.Remove(w, w.churn[k])) return false;
    return true;
  });
  if (t < 0) return fail("remove");
  m.value[3] = t * 1e9 / double(churn);
  t = Timed([&] {
    for (size_t k = 0; k < churn; ++k)
      if (!s.Insert(w, w.churn[k])) return false;
    return true;
  });
  if (t < 0) return fail("insert again");
  m.value[4] = t * 1e9 / double(churn);

  runs.clear();
  for (int run = 0; run < 5; ++run) {
    if (!s.Close()) return fail("close");
    ColdResult cold = DropFromPageCache(s.Files());
    if (!cold.ok) return fail("drop from the page cache");
    m.cold_resident = std::max(m.cold_resident, cold.resident_fraction);
    if (!cold.refused.empty()) m.cold_refused = cold.refused;
    t = Timed([&] {
      if (!s.Open()) return false;
      for (int j = 0; j < kColdLookups; ++j)
        if (!s.Lookup(w, w.cold_lookups[size_t(j)], record.data())) return false;
      return true;
    });
    if (t < 0) return fail("cold open");
    runs.push_back(t * 1e3);
  }
  m.value[5] = Median(runs);
  if (!s.SetDurable(false)) return fail("leave durable mode");
  bool closed = s.Close();
  std::filesystem::remove_all(Dir(s.Name(), n));
  return closed || fail("close");
}

void BM_Store(benchmark::State& state, std::function<std::unique_ptr<Store>()> make, bool durable) {
  int n = int(state.range(0));
  const Workload& w = MakeWorkload(n);
  for (auto _ : state) {
    std::unique_ptr<Store> s = make();
    Measured m;
    std::string error;
    double t0 = Now();
    if (!RunSteps(*s, w, durable, m, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(Now() - t0);
    for (int k = 0; k < kStepCount; ++k) state.counters[kSteps[k]] = m.value[k];
    Results()[durable][n][s->Name()] = m;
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

void PrintTable() {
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
  } contenders[] = {
      {"engine", [] { return MakeEngineStore(); }},
      {"SQLite", [] { return MakeSqliteStore(false); }},
      {"SQLite exclusive", [] { return MakeSqliteStore(true); }},
      {"LMDB", [] { return MakeLmdbStore(false); }},
      {"LMDB writemap", [] { return MakeLmdbStore(true); }},
      {"Berkeley DB", [] { return MakeBdbStore(); }},
  };
  benchmark::RegisterBenchmark("cache/hit", BM_CacheHit)->Arg(16)->Arg(16000);
  for (bool durable : {false, true})
    for (int n : {10000, 200000})
      for (const Contender& c : contenders) {
        if (n == 10000 && !durable) StoreOrder().push_back(c.name);
        std::string name = std::string(durable ? "durable/" : "nosync/") + c.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        benchmark::RegisterBenchmark(name.c_str(), BM_Store, c.make, durable)
            ->Arg(n)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
      }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();
  return 0;
}
