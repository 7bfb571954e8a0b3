/*
 * Builds the benchmark data from a generator seeded by n alone, so a size gives the same data on
 * every run. A workload is made at its first request and kept until the program ends, so the
 * returned reference stays valid.
 */
#include "workload.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>

#include "base/bytes.h"

namespace stockhand::bench {

std::string Pad(std::string s, size_t width) {
  // Longer text is cut to the width too.
  s.resize(width, ' ');
  return s;
}

const Workload& MakeWorkload(int n) {
  static std::map<int, std::unique_ptr<Workload>> made;
  auto& slot = made[n];
  if (slot) return *slot;
  slot = std::make_unique<Workload>();
  Workload& w = *slot;
  w.n = n;
  std::mt19937 rng(4242u + unsigned(n));
  // The first n of 3n shuffled numbers are unique; 17 becomes "2-00000017", as 1 + 17 % 8 is 2.
  std::vector<int> numbers(size_t(n) * 3);
  for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = int(i);
  std::shuffle(numbers.begin(), numbers.end(), rng);
  for (int i = 0; i < n; ++i) {
    char part[24], desc[40];
    std::snprintf(part, sizeof part, "%d-%08d", 1 + numbers[size_t(i)] % 8, numbers[size_t(i)]);
    std::snprintf(desc, sizeof desc, "DESCRIPTION %06u", unsigned(rng() % unsigned(n / 20 + 1)));
    w.part_keys.push_back(Pad(part, kPartKeyLength));
    w.desc_keys.push_back(Pad(desc, kDescKeyLength));
    std::vector<uint8_t> r(kRecordLength, 0);
    PutShortString(r.data() + 5, kPartKeyLength, w.part_keys.back());
    PutShortString(r.data() + 37, kDescKeyLength, w.desc_keys.back());
    PutI16(r.data() + 68, int16_t(rng() % 100));
    w.records.push_back(std::move(r));
  }
  // Records may repeat here, and n must be above 0 for the remainder.
  for (int i = 0; i < 200000; ++i) w.lookup_order.push_back(int(rng() % unsigned(n)));
  std::vector<int> all(size_t(n), 0);
  for (int i = 0; i < n; ++i) all[size_t(i)] = i;
  std::shuffle(all.begin(), all.end(), rng);
  // The front of a permutation, so no record comes twice.
  w.churn.assign(all.begin(), all.begin() + n / 10);
  std::shuffle(all.begin(), all.end(), rng);
  w.cold_lookups.assign(all.begin(), all.begin() + std::min(n, 1000));
  return w;
}

}  // namespace stockhand::bench
