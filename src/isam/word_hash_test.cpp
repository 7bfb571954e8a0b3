// The journal's checksum keeps its values: a log an earlier build left is checked with it at the
// next open, so any change of a sum would throw away every record of that log as torn.
#include "isam/word_hash.h"

#include <gtest/gtest.h>

#include <vector>

namespace stockhand {
namespace {

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 131 + 7);
  return v;
}

// Sums of the first n bytes of Pattern, as the first build of the "SHJ2" journal computed them:
// every path through the function (the lanes, the words after them, the bytes after those).
TEST(WordHashTest, KeepsTheSumsOfEveryEarlierBuild) {
  struct Case {
    size_t n;
    uint64_t seed;
    uint64_t sum;
  };
  const Case cases[] = {
      {0, 0, 0xd8a310150df90781ull},
      {5, 0, 0xd7c1bc14278175feull},
      {8, 0, 0x4fae938844b5c223ull},
      {24, 0, 0x30a78d14874e11ccull},
      {31, 0, 0x5bce6b6e8c6ed789ull},
      {32, 0, 0x07f7b8e3bc5d6e25ull},
      {33, 0, 0x49a266ef7015e069ull},
      {63, 0, 0xb60a2fb26f699176ull},
      {64, 0, 0x50d4159a0411632eull},
      {100, 0, 0x897a9897b42c81d5ull},
      {1000, 0, 0x0bf0bdbcc82eb373ull},
      {1027, 0, 0x17f7cfbab1833b23ull},
      {32, 0x5a5a5a5a5a5a5a5aull, 0x03d7db818254830dull},
      {236, 0x123456789abcdef0ull, 0x929370641a557d12ull},
  };
  const std::vector<uint8_t> bytes = Pattern(1100);
  for (const Case& c : cases)
    EXPECT_EQ(WordHash(bytes.data(), c.n, c.seed), c.sum) << c.n << " bytes, seed " << c.seed;
}

}  // namespace
}  // namespace stockhand
