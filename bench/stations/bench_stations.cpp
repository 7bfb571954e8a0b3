// One, two and four counters selling at once on one store, each in a process of its own with a
// station of its own, as at a parts store with several counters: the sales all of them together
// post per second, and how long a sale waited for PARTS's write lock.
//
// A sale is what the counter posts for a sold line: under the write lock the part is found and
// read again, its stock lowered and the record rewritten; UnlockFile commits the change (with
// its syncs) and tells the other stations. Each station sells 200 lines over three parts that
// every station sells, so the stations meet at the lock all the time. After each sale a station
// pauses 3 ms, as an operator does before the next line: sold back to back with no pause, the
// station that just unlocked wins the lock again every time against the others' 1 ms retries
// and starves them (the lock is not fair; a counter is never that fast). The data folder is under
// TMPDIR (default /tmp): on a disk the syncs dominate; on tmpfs the locking itself shows.
//
// Counters: sales_per_s, all stations together; lock_wait_us, the mean time a sale spent in
// LockWithRetry (which pauses 1 ms after every attempt, the granted one too, so 1000 is the
// floor); max_wait_ms, the longest such wait; sale_ms, the mean time of one whole sale as its
// station sees it, the operator's pause included.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "inventory/counter_test_support.h"

namespace stockhand {
namespace {

using testing::Counter;
using testing::StationProcess;

constexpr int kSalesPerStation = 200;
constexpr std::chrono::milliseconds kOperatorPause{3};
constexpr std::array<const char*, 3> kParts = {"1-BELT", "2-FILTER", "3-PLUG"};

// A new store in a temporary folder, with the three parts in stock; removed at the end.
class Store {
 public:
  Store() {
    std::string pattern = (std::filesystem::temp_directory_path() / "stockhand-bench-XXXXXX");
    if (mkdtemp(pattern.data())) dir_ = pattern;
    Counter first(dir_);
    std::string why;
    ok_ = first.Open(&why, "yy");
    for (const char* part : kParts) ok_ = ok_ && first.AddPart(part, part, 30000);
  }
  ~Store() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& dir() const { return dir_; }
  bool ok() const { return ok_; }

 private:
  std::string dir_;
  bool ok_ = false;
};

struct Round {
  double seconds = 0;  // from the first station's first sale to the last station's last sale
  double wait_ns = 0;  // lock waits of every sale, summed
  double max_wait_ns = 0;
  double station_ns = 0;  // each station's time from its first sale to its last, summed
  bool ok = true;
};

// Starts `stations` counters, lets them sell at once and collects what they report.
Round SellAtOnce(const std::string& dir, int stations) {
  std::vector<std::unique_ptr<StationProcess>> counters;
  for (int s = 0; s < stations; ++s) {
    counters.push_back(std::make_unique<StationProcess>([&, s](FILE* out, const auto& wait_go) {
      Counter counter(dir);
      std::string why;
      if (!counter.Open(&why)) return 1;
      std::fprintf(out, "ready\n");
      wait_go();
      double sum = 0, max = 0;
      // The steady clock is the system's monotonic clock, the same in every process.
      auto first = std::chrono::steady_clock::now().time_since_epoch();
      for (int i = 0; i < kSalesPerStation; ++i) {
        std::chrono::nanoseconds wait{};
        if (!counter.Sell(kParts[static_cast<size_t>(i + s) % kParts.size()], 1, &wait)) return 2;
        sum += static_cast<double>(wait.count());
        max = std::max(max, static_cast<double>(wait.count()));
        std::this_thread::sleep_for(kOperatorPause);
      }
      auto last = std::chrono::steady_clock::now().time_since_epoch();
      std::fprintf(out, "%.0f %.0f %lld %lld\n", sum, max,
                   static_cast<long long>(std::chrono::nanoseconds(first).count()),
                   static_cast<long long>(std::chrono::nanoseconds(last).count()));
      return 0;
    }));
  }
  Round round;
  for (auto& c : counters) round.ok = round.ok && c->Line() == "ready";
  for (auto& c : counters) c->Go();
  long long begin = 0, end = 0;
  for (auto& c : counters) {
    std::istringstream line(c->Line());
    double sum = 0, max = 0;
    long long first = 0, last = 0;
    round.ok = round.ok && static_cast<bool>(line >> sum >> max >> first >> last);
    round.wait_ns += sum;
    round.max_wait_ns = std::max(round.max_wait_ns, max);
    round.station_ns += static_cast<double>(last - first);
    begin = begin ? std::min(begin, first) : first;
    end = std::max(end, last);
  }
  round.seconds = static_cast<double>(end - begin) / 1e9;
  for (auto& c : counters) round.ok = round.ok && c->Wait() == 0;
  return round;
}

void BM_StationsSellingAtOnce(benchmark::State& state) {
  const int stations = static_cast<int>(state.range(0));
  Store store;
  if (!store.ok()) {
    state.SkipWithError("the store could not be made");
    return;
  }
  double seconds = 0, wait_ns = 0, max_wait_ns = 0, station_ns = 0, sales = 0;
  for (auto _ : state) {
    Round round = SellAtOnce(store.dir(), stations);
    if (!round.ok) {
      state.SkipWithError("a station failed");
      return;
    }
    state.SetIterationTime(round.seconds);
    seconds += round.seconds;
    wait_ns += round.wait_ns;
    max_wait_ns = std::max(max_wait_ns, round.max_wait_ns);
    station_ns += round.station_ns;
    sales += stations * kSalesPerStation;
  }
  state.counters["sales_per_s"] = sales / seconds;
  state.counters["lock_wait_us"] = wait_ns / sales / 1000;  // mean, per sale
  state.counters["max_wait_ms"] = max_wait_ns / 1e6;
  state.counters["sale_ms"] = station_ns / sales / 1e6;
  state.counters["stations"] = stations;
}

BENCHMARK(BM_StationsSellingAtOnce)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace stockhand

BENCHMARK_MAIN();
