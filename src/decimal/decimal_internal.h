// The working form of a Decimal inside the operations, and its conversion to and from the packed
// ten bytes. Private to src/decimal.
//
// Sums work on the digits as they are stored, packed BCD (`Bcd`), one nibble per working
// position. Products and quotients hold the 18 digits d18..d1 as binary integers: `mant` =
// d18 d17 ... d1 (a normalised value has 10^17 <= mant < 10^18) or its two 9-digit halves. Every
// digit-array step of the stored algorithms (shifts by whole positions, the guard digit, rounding
// on one digit, the 36-digit product, the 19 quotient digits) is an exact integer operation on
// these forms, so the results are the same to the byte.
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

// Eight bytes from p as a little-endian word, and back.
inline uint64_t LoadEight(const uint8_t* p) {
  uint64_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, 8);
  } else {
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  }
  return v;
}
inline void StoreEight(uint64_t v, uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, 8);
  } else {
    for (int i = 0; i < 8; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v);
  }
}

inline Bcd LoadDigits(const Decimal& x) {
  return LoadEight(x.bytes + 1) | (static_cast<Bcd>(x.bytes[9]) << 64);
}

inline void StoreDigits(Bcd digits, Decimal& r) {
  StoreEight(static_cast<uint64_t>(digits), r.bytes + 1);
  r.bytes[9] = static_cast<uint8_t>(digits >> 64);
}

// The ten bytes as one little-endian word of 80 bits: byte 0 in bits 0..7 of `low`, position p
// (1..18) in nibble p + 1 (positions 15..18 in bits 0..15 of `high`).
struct Word {
  uint64_t low;
  uint64_t high;
};

inline Word LoadWord(const Decimal& x) {
  Word w{0, 0};
  if constexpr (std::endian::native == std::endian::little) {
    uint16_t high;
    std::memcpy(&w.low, x.bytes, 8);
    std::memcpy(&high, x.bytes + 8, 2);
    w.high = high;
  } else {
    for (int i = 7; i >= 0; --i) w.low = (w.low << 8) | x.bytes[i];
    w.high = static_cast<uint64_t>(x.bytes[8] | (x.bytes[9] << 8));
  }
  return w;
}

// Stores bits 0..79 of `w` as the ten bytes.
inline void StoreWord(Word w, Decimal& r) {
  if constexpr (std::endian::native == std::endian::little) {
    uint16_t high = static_cast<uint16_t>(w.high);
    std::memcpy(r.bytes, &w.low, 8);
    std::memcpy(r.bytes + 8, &high, 2);
  } else {
    for (int i = 0; i < 8; ++i, w.low >>= 8) r.bytes[i] = static_cast<uint8_t>(w.low);
    r.bytes[8] = static_cast<uint8_t>(w.high);
    r.bytes[9] = static_cast<uint8_t>(w.high >> 8);
  }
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

// A nibble above 9 counts as 9: the reading of damaged bytes, built into the tables below so
// that the conversions through them need no test of the digits.
constexpr int ClampDigit(int nibble) {
  return nibble > 9 ? 9 : nibble;
}

// The value of each BCD byte at the places of the two 9-digit halves, already multiplied by
// the place (table lookups instead of multiplications): high[k] for the bytes 5 (its high
// nibble only) to 9 of positions 18..10, low[k] for the bytes 1 to 5 (its low nibble only) of
// positions 9..1.
struct BcdHalfTable {
  uint32_t high[5][256], low[5][256];
  constexpr BcdHalfTable() : high(), low() {
    constexpr uint32_t kHighPlace[5] = {1, 10, 1000, 100000, 10000000};
    constexpr uint32_t kLowPlace[5] = {1, 100, 10000, 1000000, 100000000};
    for (int i = 0; i < 256; ++i) {
      uint32_t value = static_cast<uint32_t>(ClampDigit(i >> 4) * 10 + ClampDigit(i & 15));
      for (int k = 1; k < 5; ++k) high[k][i] = value * kHighPlace[k];
      for (int k = 0; k < 4; ++k) low[k][i] = value * kLowPlace[k];
      high[0][i] = static_cast<uint32_t>(ClampDigit(i >> 4));
      low[4][i] = static_cast<uint32_t>(ClampDigit(i & 15)) * kLowPlace[4];
    }
  }
};
inline constexpr BcdHalfTable kBcdHalf{};

// Positions 9..1 and 18..10 as binary integers, any nibble above 9 counting as 9.
inline uint64_t LowNine(const Decimal& x) {
  const uint8_t* b = x.bytes;
  return uint64_t{kBcdHalf.low[0][b[1]]} + kBcdHalf.low[1][b[2]] + kBcdHalf.low[2][b[3]] +
         kBcdHalf.low[3][b[4]] + kBcdHalf.low[4][b[5]];
}
inline uint64_t HighNine(const Decimal& x) {
  const uint8_t* b = x.bytes;
  return uint64_t{kBcdHalf.high[0][b[5]]} + kBcdHalf.high[1][b[6]] + kBcdHalf.high[2][b[7]] +
         kBcdHalf.high[3][b[8]] + kBcdHalf.high[4][b[9]];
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
  u.mant = HighNine(x) * kPow10[9] + LowNine(x);
  u.exp = x.bytes[0] & 0x7F;
  u.neg = (x.bytes[0] & 0x80) != 0;
  return true;
}

// Packed BCD of every 4-digit group 0..9999.
struct Bcd4Table {
  uint16_t of[10000];
  constexpr Bcd4Table() : of() {
    for (int i = 0; i < 10000; ++i)
      of[i] = static_cast<uint16_t>((i / 1000) << 12 | (i / 100 % 10) << 8 | (i / 10 % 10) << 4 |
                                    (i % 10));
  }
};
inline constexpr Bcd4Table kBcd4{};

// Writes the packed form of `mant` (0 <= mant < 10^18) into bytes 1..9 of `r`: five groups of
// four digits, each split off by an independent division (a short chain of dependent steps)
// and looked up.
inline void PackDigits(uint64_t mant, Decimal& r) {
  uint64_t q4 = mant / kPow10[4], q8 = mant / kPow10[8];
  uint64_t q12 = mant / kPow10[12], q16 = mant / kPow10[16];
  uint64_t low = static_cast<uint64_t>(kBcd4.of[mant - q4 * 10000]) |
                 static_cast<uint64_t>(kBcd4.of[q4 - q8 * 10000]) << 16 |
                 static_cast<uint64_t>(kBcd4.of[q8 - q12 * 10000]) << 32 |
                 static_cast<uint64_t>(kBcd4.of[q12 - q16 * 10000]) << 48;
  StoreDigits(low | (static_cast<Bcd>(kBcd4.of[q16]) << 64), r);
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
