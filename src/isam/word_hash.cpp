#include "isam/word_hash.h"

#include "base/bytes.h"

namespace stockhand {
namespace {

constexpr uint64_t kK1 = 0x9e3779b185ebca87ull;
constexpr uint64_t kK2 = 0xc2b2ae3d27d4eb4full;
constexpr uint64_t kK3 = 0x165667b19e3779f9ull;
constexpr uint64_t kK4 = kWordHashEpochSeed;

uint64_t GetU64(const uint8_t* p) {
  return GetU32(p) | (static_cast<uint64_t>(GetU32(p + 4)) << 32);
}
uint64_t Rotl(uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }
uint64_t Round(uint64_t lane, uint64_t word) { return Rotl(lane + word * kK2, 31) * kK1; }

}  // namespace

uint64_t WordHash(const uint8_t* p, size_t n, uint64_t seed) {
  uint64_t h;
  size_t i = 0;
  if (n >= 32) {
    uint64_t lane[4] = {seed + kK1 + kK2, seed + kK2, seed, seed - kK1};
    for (; i + 32 <= n; i += 32)
      for (int l = 0; l < 4; ++l) lane[l] = Round(lane[l], GetU64(p + i + 8 * l));
    h = Rotl(lane[0], 1) + Rotl(lane[1], 7) + Rotl(lane[2], 12) + Rotl(lane[3], 18);
    for (uint64_t v : lane) h = (h ^ Round(0, v)) * kK1 + kK4;
  } else {
    h = seed + kK3;
  }
  h += n;
  for (; i + 8 <= n; i += 8) h = Rotl(h ^ Round(0, GetU64(p + i)), 27) * kK1 + kK4;
  for (; i < n; ++i) h = Rotl(h ^ (p[i] * kK3), 11) * kK1;
  h ^= h >> 33;
  h *= kK2;
  h ^= h >> 29;
  h *= kK3;
  return h ^ (h >> 32);
}

}  // namespace stockhand
