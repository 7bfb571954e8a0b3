// Packed BCD <-> binary mantissa, several digits per machine operation.
#include "decimal/decimal_internal.h"

namespace stockhand::decimal_detail {
namespace {

constexpr uint64_t kNibbles = 0x0F0F0F0F0F0F0F0Full;

// Bytes 1..8 little-endian: nibble i (from bit 0) is digit position i + 1.
uint64_t LoadLow16(const Decimal& x) {
  uint64_t v = 0;
  for (int i = 8; i >= 1; --i) v = (v << 8) | x.bytes[i];
  return v;
}

void StoreLow16(uint64_t v, Decimal& r) {
  for (int i = 1; i <= 8; ++i, v >>= 8) r.bytes[i] = static_cast<uint8_t>(v);
}

// True when some nibble of v is above 9 (bit 3 set together with bit 2 or bit 1).
bool HasBadNibble(uint64_t v) {
  return (v & 0x8888888888888888ull & ((v << 1) | (v << 2))) != 0;
}

// 16 packed BCD digits to binary: pairs, then groups of 4, 8 and 16 digits.
uint64_t Bcd16ToBinary(uint64_t v) {
  v = (v & kNibbles) + ((v >> 4) & kNibbles) * 10;
  v = (v & 0x00FF00FF00FF00FFull) + ((v >> 8) & 0x00FF00FF00FF00FFull) * 100;
  v = (v & 0x0000FFFF0000FFFFull) + ((v >> 16) & 0x0000FFFF0000FFFFull) * 10000;
  return (v & 0xFFFFFFFFull) + (v >> 32) * 100000000ull;
}

// x < 10^8 to 8 packed BCD digits: two 4-digit lanes, split into 2-digit and 1-digit lanes by
// multiply-and-shift reciprocals that are exact in these ranges.
uint32_t BinaryToBcd8(uint32_t x) {
  uint64_t v = (x % 10000) | (static_cast<uint64_t>(x / 10000) << 32);
  uint64_t q = ((v * 5243) >> 19) & 0x0000007F0000007Full;  // lane / 100 for lane < 10000
  v = (v - q * 100) | (q << 16);
  q = ((v * 103) >> 10) & 0x000F000F000F000Full;  // lane / 10 for lane < 100
  v += q * 6;                                     // tens into the high nibble
  v = (v | (v >> 8)) & 0x0000FFFF0000FFFFull;
  return static_cast<uint32_t>(v | (v >> 16));
}

uint8_t BinaryToBcd2(uint32_t x) {
  return static_cast<uint8_t>(x + (x / 10) * 6);
}

// The slow road for damaged bytes: digit by digit, a nibble above 9 read as 9.
uint64_t ClampedMantissa(const Decimal& x) {
  uint64_t m = 0;
  for (int p = 18; p >= 1; --p) {
    int d = DigitAt(x, p);
    m = m * 10 + static_cast<uint64_t>(d > 9 ? 9 : d);
  }
  return m;
}

}  // namespace

bool Unpack(const Decimal& x, Unpacked& u) {
  uint64_t low = LoadLow16(x);
  uint8_t top = x.bytes[9];
  u.exp = x.bytes[0] & 0x7F;
  u.neg = (x.bytes[0] & 0x80) != 0;
  if (HasBadNibble(low) || HasBadNibble(top)) {
    u.mant = ClampedMantissa(x);
  } else {
    u.mant = Bcd16ToBinary(low) + ((top >> 4) * 10 + (top & 0x0F)) * kPow10[16];
  }
  if (u.mant >= kMantMin) return true;
  if (u.mant == 0) return false;
  int shift = 18 - DigitCount(u.mant);
  u.mant *= kPow10[shift];
  u.exp -= shift;
  return true;
}

void PackDigits(uint64_t mant, Decimal& r) {
  uint64_t top = mant / kPow10[16];
  uint64_t rest = mant % kPow10[16];
  uint32_t upper = static_cast<uint32_t>(rest / kPow10[8]);
  uint32_t lower = static_cast<uint32_t>(rest % kPow10[8]);
  StoreLow16(BinaryToBcd8(lower) | (static_cast<uint64_t>(BinaryToBcd8(upper)) << 32), r);
  r.bytes[9] = BinaryToBcd2(static_cast<uint32_t>(top));
}

DecimalStatus Finish(uint64_t mant, int exp, bool neg, Decimal& r) {
  if (exp >= 128) return DecimalStatus::kOverflow;
  PackDigits(mant, r);
  r.bytes[0] = exp <= 0 ? 0 : static_cast<uint8_t>((neg ? 0x80 : 0) | exp);
  return DecimalStatus::kOk;
}

int DigitCount(uint64_t v) {
  int n = 1;
  while (n < 20 && v >= kPow10[n]) ++n;
  return n;
}

}  // namespace stockhand::decimal_detail
