// The four operations and the three-way comparison.
//
// Each quiet operation reads both operands into locals before it writes r, so r may be either
// operand. Positions below refer to the 20-position working form: position 0 is the guard digit,
// 1..18 the stored digits, 19 the carry digit.
#include "base/exit_hooks.h"
#include "decimal/decimal_internal.h"

namespace stockhand {

using decimal_detail::Finish;
using decimal_detail::IsNegative;
using decimal_detail::IsZero;
using decimal_detail::kMantEnd;
using decimal_detail::kMantMin;
using decimal_detail::kPow10;
using decimal_detail::Unpack;
using decimal_detail::Unpacked;

namespace {

// A copy of `y` as the result, with its sign flipped when `flip`; a zero never carries a sign.
void CopyOperand(const Decimal& y, bool flip, Decimal& r) {
  Decimal v = y;
  if (IsZero(v)) {
    v.bytes[0] = 0;
  } else if (flip) {
    v.bytes[0] ^= 0x80;
  }
  r = v;
}

// Normalises the working sum: `high` holds positions 1..19, `guard` position 0.
DecimalStatus NormaliseSum(uint64_t high, uint64_t guard, int exp, bool neg, Decimal& r) {
  if (high >= kMantEnd) {  // carry digit set: round on position 1, the guard takes no part
    return Finish(high / 10 + (high % 10 >= 5 ? 1 : 0), exp + 1, neg, r);
  }
  if (high >= kMantMin) {  // position 18 set: round on the guard digit
    if (guard >= 5 && ++high == kMantEnd) return Finish(kMantMin, exp + 1, neg, r);
    return Finish(high, exp, neg, r);
  }
  if (high == 0 && guard == 0) {
    r = Decimal{};
    return DecimalStatus::kOk;
  }
  // Cancellation: shift up until position 18 is set; the guard joins as an ordinary digit.
  uint64_t all = high * 10 + guard;  // positions 0..18 as one integer, below 10^18
  int shift = 18 - decimal_detail::DigitCount(all);
  return Finish(all * kPow10[shift], exp - shift - 1, neg, r);
}

// x + y for two non-zero working forms, y's sign already flipped for a subtraction.
DecimalStatus AddWorking(const Unpacked& x, const Unpacked& y, Decimal& r) {
  const Unpacked& big = x.exp >= y.exp ? x : y;
  const Unpacked& small = x.exp >= y.exp ? y : x;
  int shift = big.exp - small.exp;
  uint64_t high = 0, guard = 0;  // the smaller operand after alignment
  if (shift == 0) {
    high = small.mant;
  } else if (shift <= 18) {
    uint64_t down = small.mant / kPow10[shift - 1];  // digits dropped below the guard
    guard = down % 10;
    high = down / 10;
  }
  if (big.neg == small.neg) return NormaliseSum(big.mant + high, guard, big.exp, big.neg, r);
  uint64_t big_all = big.mant * 10;  // both magnitudes over positions 0..18
  uint64_t small_all = high * 10 + guard;
  bool neg = big.neg;
  uint64_t diff = big_all - small_all;
  if (small_all > big_all) {
    diff = small_all - big_all;
    neg = small.neg;
  }
  return NormaliseSum(diff / 10, diff % 10, big.exp, neg, r);
}

DecimalStatus AddSigned(const Decimal& x, const Decimal& y, bool flip, Decimal& r) {
  if (IsZero(x)) {
    CopyOperand(y, flip, r);
    return DecimalStatus::kOk;
  }
  if (IsZero(y)) {
    CopyOperand(x, false, r);
    return DecimalStatus::kOk;
  }
  Unpacked ux, uy;
  bool x_digits = Unpack(x, ux);
  bool y_digits = Unpack(y, uy);
  uy.neg = uy.neg != flip;
  if (!x_digits && !y_digits) {  // damaged operands whose digits are all 0 count as zeros
    r = Decimal{};
    return DecimalStatus::kOk;
  }
  if (!x_digits) return Finish(uy.mant, uy.exp, uy.neg, r);
  if (!y_digits) return Finish(ux.mant, ux.exp, ux.neg, r);
  return AddWorking(ux, uy, r);
}

}  // namespace

DecimalStatus DecimalAddQuiet(const Decimal& x, const Decimal& y, Decimal& r) {
  return AddSigned(x, y, false, r);
}

DecimalStatus DecimalSubQuiet(const Decimal& x, const Decimal& y, Decimal& r) {
  return AddSigned(x, y, true, r);
}

DecimalStatus DecimalMulQuiet(const Decimal& x, const Decimal& y, Decimal& r) {
  Unpacked ux, uy;
  if (IsZero(x) || IsZero(y) || !Unpack(x, ux) || !Unpack(y, uy)) {
    Decimal v = y;  // a zero product keeps the second operand's digit bytes
    v.bytes[0] = 0;
    r = v;
    return DecimalStatus::kOk;
  }
  // The 36-digit product P = top * 10^18 + mid * 10^9 + (low digits that never matter).
  constexpr uint64_t kBase = 1000000000ull;
  uint64_t x1 = ux.mant / kBase, x0 = ux.mant % kBase;
  uint64_t y1 = uy.mant / kBase, y0 = uy.mant % kBase;
  uint64_t carry = x1 * y0 + x0 * y1 + (x0 * y0) / kBase;
  uint64_t mid = carry % kBase;
  uint64_t top = x1 * y1 + carry / kBase;
  int adjust = 0;
  uint64_t digits = top;                   // positions 36..19
  uint64_t round_digit = mid / kPow10[8];  // position 18
  if (top < kMantMin) {                    // position 36 is 0: take positions 35..18
    adjust = -1;
    digits = top * 10 + mid / kPow10[8];
    round_digit = mid / kPow10[7] % 10;
  }
  if (round_digit >= 5 && ++digits == kMantEnd) {
    digits = kMantMin;
    ++adjust;
  }
  return Finish(digits, ux.exp + uy.exp - 63 + adjust, ux.neg != uy.neg, r);
}

namespace {

// floor(x * 10^18 / y) for normalised mantissas: 19 quotient digits, the first possibly 0. The
// quotient is below 10^19 because x < 10 * y, so it fits one 64-bit word.
uint64_t QuotientDigits(uint64_t x, uint64_t y) {
  unsigned __int128 dividend = static_cast<unsigned __int128>(x) * kMantEnd;
#if defined(__x86_64__)
  uint64_t q, rem;
  uint64_t lo = static_cast<uint64_t>(dividend);
  uint64_t hi = static_cast<uint64_t>(dividend >> 64);
  __asm__("divq %[d]" : "=a"(q), "=d"(rem) : "a"(lo), "d"(hi), [d] "r"(y) : "cc");
  return q;
#else
  return static_cast<uint64_t>(dividend / y);
#endif
}

}  // namespace

DecimalStatus DecimalDivQuiet(const Decimal& x, const Decimal& y, Decimal& r) {
  Unpacked ux, uy;
  if (IsZero(y) || !Unpack(y, uy)) return DecimalStatus::kDivisionByZero;
  if (IsZero(x) || !Unpack(x, ux)) {
    r = Decimal{};
    return DecimalStatus::kOk;
  }
  uint64_t q = QuotientDigits(ux.mant, uy.mant);
  bool neg = ux.neg != uy.neg;
  if (q < kMantEnd) return Finish(q, ux.exp - uy.exp + 63, neg, r);  // q1 = 0: not rounded
  return Finish(q / 10 + (q % 10 >= 5 ? 1 : 0), ux.exp - uy.exp + 64, neg, r);
}

int DecimalCompare(const Decimal& x, const Decimal& y) {
  bool x_neg = IsNegative(x), y_neg = IsNegative(y);
  if (x_neg != y_neg) return x_neg ? -1 : 1;
  int order = 0;  // of the magnitudes
  int ex = x.bytes[0] & 0x7F, ey = y.bytes[0] & 0x7F;
  if (ex != ey) {
    order = ex > ey ? 1 : -1;
  } else if (ex != 0) {
    for (int i = 9; i >= 1 && order == 0; --i)
      if (x.bytes[i] != y.bytes[i]) order = x.bytes[i] > y.bytes[i] ? 1 : -1;
  }
  return x_neg ? -order : order;
}

std::string_view DecimalStatusMessage(DecimalStatus status) {
  switch (status) {
    case DecimalStatus::kOk:
      return "";
    case DecimalStatus::kOverflow:
      return "Runtime error 200: decimal overflow.";
    case DecimalStatus::kDivisionByZero:
      return "Runtime error 200: decimal division by zero.";
    case DecimalStatus::kIntegerRange:
      return "Runtime error 200: decimal value out of integer range.";
  }
  return "Runtime error 200.";
}

void DecimalCheck(DecimalStatus status) {
  if (status != DecimalStatus::kOk) ExitWithMessage(200, DecimalStatusMessage(status));
}

void DecimalAdd(const Decimal& x, const Decimal& y, Decimal& r) {
  DecimalCheck(DecimalAddQuiet(x, y, r));
}
void DecimalSub(const Decimal& x, const Decimal& y, Decimal& r) {
  DecimalCheck(DecimalSubQuiet(x, y, r));
}
void DecimalMul(const Decimal& x, const Decimal& y, Decimal& r) {
  DecimalCheck(DecimalMulQuiet(x, y, r));
}
void DecimalDiv(const Decimal& x, const Decimal& y, Decimal& r) {
  DecimalCheck(DecimalDivQuiet(x, y, r));
}

}  // namespace stockhand
