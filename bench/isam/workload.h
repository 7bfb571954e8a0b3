// The counter program's data for the store benchmarks: n PARTS-shaped records of 236 bytes, each
// with a unique 20-byte part number and a 30-byte description that about 20 parts share, plus the
// random orders of the look-ups (those after a cold open each of another record) and of the tenth
// that is removed and inserted again. Shared by
// every benchmark that compares the engine with its peers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stockhand::bench {

inline constexpr int kRecordLength = 236;
inline constexpr int kPartKeyLength = 20;
inline constexpr int kDescKeyLength = 30;

struct Workload {
  int n = 0;
  std::vector<std::string> part_keys;  // blank-padded to 20
  std::vector<std::string> desc_keys;  // blank-padded to 30
  std::vector<std::vector<uint8_t>> records;
  std::vector<int> lookup_order;  // random record numbers for the look-ups
  std::vector<int> cold_lookups;  // 1,000 distinct random record numbers for the cold open
  std::vector<int> churn;         // the tenth removed and inserted again
};

// The workload of n records, made once per n (the same for every store).
const Workload& MakeWorkload(int n);

// Blank-padded to `width`.
std::string Pad(std::string s, size_t width);

}  // namespace stockhand::bench
