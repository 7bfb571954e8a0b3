// The slow road for damaged stored values, and digit counting.
#include "decimal/decimal_internal.h"

namespace stockhand::decimal_detail {
namespace {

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

bool UnpackDamaged(const Decimal& x, Unpacked& u) {
  u.exp = x.bytes[0] & 0x7F;
  u.neg = (x.bytes[0] & 0x80) != 0;
  u.mant = ClampedMantissa(x);
  if (u.mant >= kMantMin) return true;
  if (u.mant == 0) return false;
  int shift = 18 - DigitCount(u.mant);
  u.mant *= kPow10[shift];
  u.exp -= shift;
  return true;
}

int DigitCount(uint64_t v) {
  int n = 1;
  while (n < 20 && v >= kPow10[n]) ++n;
  return n;
}

}  // namespace stockhand::decimal_detail
