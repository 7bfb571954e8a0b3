// Internal: the checksum of the journal's headers, marks and records ("SHJ2" and "SHJ3").
//
// Four lanes of 64-bit words, each word multiplied in and rotated, so that the work is a few
// cycles per 8 bytes instead of per byte; every input bit reaches all output bits through the
// final mix, and the length is mixed in, so a journal torn anywhere, stale bytes after a shorter
// one or a flipped bit give another sum. Its value is part of the journal's layout: a log left by
// any build is checked with it at the next open, so it never changes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stockhand {

// The checksum of n bytes from p, started from `seed` (a checksum of bytes before them chains
// into the next as its seed).
uint64_t WordHash(const uint8_t* p, size_t n, uint64_t seed);

// The seed with which a journal cycle's epoch is drawn from the time and the process.
inline constexpr uint64_t kWordHashEpochSeed = 0x85ebca77c2b2ae63ull;

}  // namespace stockhand
