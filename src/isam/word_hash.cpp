/*
 * Computes a 64-bit sum in stages. Input of 32 bytes or more runs through four lanes that are
 * folded into one word; shorter input starts from the seed alone. The length, the whole 8-byte
 * words left over and then the single bytes are mixed in, and a last shuffle spreads the bits.
 */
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
// r must stay within 1 to 63, since a right shift by 64 is undefined.
uint64_t Rotl(uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }
uint64_t Round(uint64_t lane, uint64_t word) { return Rotl(lane + word * kK2, 31) * kK1; }

}  // namespace

uint64_t WordHash(const uint8_t* p, size_t n, uint64_t seed) {
  uint64_t h;
  size_t i = 0;
  if (n >= 32) {
    uint64_t a = seed + kK1 + kK2, b = seed + kK2, c = seed, d = seed - kK1;
    // Two rounds of the lanes at a time, the words' products taken first: the multiplies of
    // the second round's words need not wait on the first round's lanes.
    for (; i + 64 <= n; i += 64) {
      uint64_t w[8];
      for (int k = 0; k < 8; ++k) w[k] = GetU64(p + i + 8 * k) * kK2;
      a = Rotl(a + w[0], 31) * kK1;
      b = Rotl(b + w[1], 31) * kK1;
      c = Rotl(c + w[2], 31) * kK1;
      d = Rotl(d + w[3], 31) * kK1;
      a = Rotl(a + w[4], 31) * kK1;
      b = Rotl(b + w[5], 31) * kK1;
      c = Rotl(c + w[6], 31) * kK1;
      d = Rotl(d + w[7], 31) * kK1;
    }
    // At most one 32-byte block is left here: with n = 100 the loop stops at i = 64, this step
    // takes i to 96, and the last 4 bytes go in singly.
    if (i + 32 <= n) {
      a = Round(a, GetU64(p + i));
      b = Round(b, GetU64(p + i + 8));
      c = Round(c, GetU64(p + i + 16));
      d = Round(d, GetU64(p + i + 24));
      i += 32;
    }
    h = Rotl(a, 1) + Rotl(b, 7) + Rotl(c, 12) + Rotl(d, 18);
    for (uint64_t v : {a, b, c, d}) h = (h ^ Round(0, v)) * kK1 + kK4;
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
