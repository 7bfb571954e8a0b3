// The working form of a Decimal inside the operations, and its conversion to and from the packed
// ten bytes. Private to src/decimal.
//
// The 18 digits d18..d1 are held as one binary integer `mant` = d18 d17 ... d1 (so a normalised
// value has 10^17 <= mant < 10^18) beside the biased exponent and the sign. Every digit-array step
// of the stored algorithms (shifts by whole positions, the guard digit, rounding on one digit) is
// an exact integer operation on `mant`, so the results are the same to the byte.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "decimal/decimal.h"

namespace stockhand::decimal_detail {

inline constexpr uint64_t kPow10[20] = {1ull,
                                        10ull,
                                        100ull,
                                        1000ull,
                                        10000ull,
                                        100000ull,
                                        1000000ull,
                                        10000000ull,
                                        100000000ull,
                                        1000000000ull,
                                        10000000000ull,
                                        100000000000ull,
                                        1000000000000ull,
                                        10000000000000ull,
                                        100000000000000ull,
                                        1000000000000000ull,
                                        10000000000000000ull,
                                        100000000000000000ull,
                                        1000000000000000000ull,
                                        10000000000000000000ull};
inline constexpr uint64_t kMantMin = kPow10[17];  // smallest normalised mantissa
inline constexpr uint64_t kMantEnd = kPow10[18];  // one past the largest

struct Unpacked {
  uint64_t mant;  // 18 digits; 10^17 <= mant < 10^18 for a non-zero value
  int exp;        // biased exponent; may fall to 0 or below only transiently
  bool neg;
};

// The 18 digits as packed BCD: position p (1..18) in nibble p - 1, exactly bytes 1..9 in order.
using Bcd = unsigned __int128;

inline Bcd LoadDigits(const Decimal& x) {
  uint64_t low = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&low, x.bytes + 1, 8);
  } else {
    for (int i = 8; i >= 1; --i) low = (low << 8) | x.bytes[i];
  }
  return low | (static_cast<Bcd>(x.bytes[9]) << 64);
}

inline void StoreDigits(Bcd digits, Decimal& r) {
  uint64_t low = static_cast<uint64_t>(digits);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(r.bytes + 1, &low, 8);
  } else {
    for (int i = 1; i <= 8; ++i, low >>= 8) r.bytes[i] = static_cast<uint8_t>(low);
  }
  r.bytes[9] = static_cast<uint8_t>(digits >> 64);
}

// True when every nibble of v is a decimal digit.
inline bool AllDecimal(uint64_t v) {
  return (v & 0x8888888888888888ull & ((v << 1) | (v << 2))) == 0;
}

// True for the digits of a well-formed non-zero value: decimal nibbles, d18 != 0.
inline bool NormalDigits(Bcd digits) {
  return (digits >> 68) != 0 && AllDecimal(static_cast<uint64_t>(digits)) &&
         AllDecimal(static_cast<uint64_t>(digits >> 64));
}

// 16 packed BCD digits (or fewer, the rest 0) to binary: pairs, then groups of 4, 8 and 16.
inline uint64_t BcdToBinary(uint64_t v) {
  constexpr uint64_t kNibbles = 0x0F0F0F0F0F0F0F0Full;
  v = (v & kNibbles) + ((v >> 4) & kNibbles) * 10;
  v = (v & 0x00FF00FF00FF00FFull) + ((v >> 8) & 0x00FF00FF00FF00FFull) * 100;
  v = (v & 0x0000FFFF0000FFFFull) + ((v >> 16) & 0x0000FFFF0000FFFFull) * 10000;
  return (v & 0xFFFFFFFFull) + (v >> 32) * 100000000ull;
}

// x < 10^8 to 8 packed BCD digits: two 4-digit lanes, split into 2-digit and 1-digit lanes by
// multiply-and-shift reciprocals that are exact in these ranges.
inline uint64_t BinaryToBcd8(uint32_t x) {
  uint64_t v = (x % 10000) | (static_cast<uint64_t>(x / 10000) << 32);
  uint64_t q = ((v * 5243) >> 19) & 0x0000007F0000007Full;  // lane / 100 for lane < 10000
  v = (v - q * 100) | (q << 16);
  q = ((v * 103) >> 10) & 0x000F000F000F000Full;  // lane / 10 for lane < 100
  v += q * 6;                                     // tens into the high nibble
  v = (v | (v >> 8)) & 0x0000FFFF0000FFFFull;
  return (v | (v >> 16)) & 0xFFFFFFFFull;
}

// The two 9-digit halves of well-formed digits: positions 18..10 and 9..1.
inline void DigitHalves(Bcd digits, uint64_t& high, uint64_t& low) {
  constexpr uint64_t kNine = 0xFFFFFFFFFull;
  low = BcdToBinary(static_cast<uint64_t>(digits) & kNine);
  high = BcdToBinary(static_cast<uint64_t>(digits >> 36) & kNine);
}

// The working form of a damaged value (a nibble above 9 counts as 9; a leading zero digit is
// shifted out, the exponent falling with it). Returns false when no digit is non-zero.
bool UnpackDamaged(const Decimal& x, Unpacked& u);

// Loads a value whose exponent is non-zero. Returns false when no digit is non-zero: the value
// then counts as zero.
inline bool Unpack(const Decimal& x, Unpacked& u) {
  Bcd digits = LoadDigits(x);
  if (!NormalDigits(digits)) [[unlikely]]
    return UnpackDamaged(x, u);
  uint64_t high, low;
  DigitHalves(digits, high, low);
  u.mant = high * kPow10[9] + low;
  u.exp = x.bytes[0] & 0x7F;
  u.neg = (x.bytes[0] & 0x80) != 0;
  return true;
}

// Writes the packed form of `mant` (0 <= mant < 10^18) into bytes 1..9 of `r`.
inline void PackDigits(uint64_t mant, Decimal& r) {
  uint64_t upper10 = mant / kPow10[8];  // independent divisions keep the chains short
  uint64_t top = mant / kPow10[16];
  uint32_t lower = static_cast<uint32_t>(mant - upper10 * kPow10[8]);
  uint32_t middle = static_cast<uint32_t>(upper10 - top * kPow10[8]);
  uint64_t low = BinaryToBcd8(lower) | (BinaryToBcd8(middle) << 32);
  uint32_t top2 = static_cast<uint32_t>(top);
  StoreDigits(low | (static_cast<Bcd>(top2 + (top2 / 10) * 6) << 64), r);
}

// The last step of every arithmetic operation: checks the exponent and packs. An exponent of 128
// or more is an overflow (r untouched); 0 or less is underflow: byte 0 = 0, the digits kept.
[[nodiscard]] inline DecimalStatus Finish(uint64_t mant, int exp, bool neg, Decimal& r) {
  if (exp >= 128) [[unlikely]]
    return DecimalStatus::kOverflow;
  PackDigits(mant, r);
  r.bytes[0] = exp <= 0 ? 0 : static_cast<uint8_t>((neg ? 0x80 : 0) | exp);
  return DecimalStatus::kOk;
}

// Number of decimal digits of v (1 for 0).
int DigitCount(uint64_t v);

// True when the exponent bits are 0: the value is zero whatever its other bytes hold.
inline bool IsZero(const Decimal& x) {
  return (x.bytes[0] & 0x7F) == 0;
}
// The sign of a non-zero value; a zero never counts as negative.
inline bool IsNegative(const Decimal& x) {
  return (x.bytes[0] & 0x80) && !IsZero(x);
}

// The digit at position p (1..18) of the stored bytes.
inline int DigitAt(const Decimal& x, int p) {
  uint8_t b = x.bytes[(p + 1) / 2];
  return (p & 1) ? (b & 0x0F) : (b >> 4);
}

}  // namespace stockhand::decimal_detail
