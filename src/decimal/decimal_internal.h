// The working form of a Decimal inside the operations, and its conversion to and from the packed
// ten bytes. Private to src/decimal.
//
// The 18 digits d18..d1 are held as one binary integer `mant` = d18 d17 ... d1 (so a normalised
// value has 10^17 <= mant < 10^18) beside the biased exponent and the sign. Every digit-array step
// of the stored algorithms (shifts by whole positions, the guard digit, rounding on one digit) is
// an exact integer operation on `mant`, so the results are the same to the byte.
#pragma once

#include <cstdint>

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

// Loads the digits of a value whose exponent is non-zero. A well-formed value takes the fast
// path. A damaged one (a nibble above 9 counts as 9; a leading zero digit is shifted out, the
// exponent falling with it) still gives a defined working form. Returns false when no digit is
// non-zero: the value then counts as zero.
bool Unpack(const Decimal& x, Unpacked& u);

// Writes the packed form of `mant` (0 <= mant < 10^18) into bytes 1..9 of `r`.
void PackDigits(uint64_t mant, Decimal& r);

// The last step of every arithmetic operation: checks the exponent and packs. An exponent of 128
// or more is an overflow (r untouched); 0 or less is underflow: byte 0 = 0, the digits kept.
[[nodiscard]] DecimalStatus Finish(uint64_t mant, int exp, bool neg, Decimal& r);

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
