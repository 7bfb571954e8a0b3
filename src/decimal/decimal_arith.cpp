// The four operations and the three-way comparison.
//
// Each quiet operation reads both operands into locals before it writes r, so r may be either
// operand. Positions below refer to the 20-position working form: position 0 is the guard digit,
// 1..18 the stored digits, 19 the carry digit.
#include <bit>
#include <cstring>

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

// The working form of a sum: 20 BCD nibbles, nibble k = position k (0 = guard, 19 = carry).
using decimal_detail::Bcd;

constexpr Bcd Nibbles(uint64_t high, uint64_t low) {
  return (static_cast<Bcd>(high) << 64) | low;
}
constexpr Bcd kSixes = Nibbles(0x6666, 0x6666666666666666ull);       // nibbles 0..19
constexpr Bcd kCarryBits = Nibbles(0x11111, 0x1111111111111110ull);  // bit 0 of nibbles 1..20

int Nibble(Bcd w, int position) {
  return static_cast<int>(w >> (4 * position)) & 0xF;
}

// Decimal addition of two 20-digit BCD numbers whose sum fits 20 digits.
Bcd BcdAdd(Bcd a, Bcd b) {
  Bcd t1 = a + kSixes;
  Bcd t2 = t1 + b;
  Bcd no_carry = ~(t2 ^ t1 ^ b) & kCarryBits;  // digits that did not carry out, one bit above
  return t2 - ((no_carry >> 2) | (no_carry >> 3));
}

// Decimal subtraction a - b of two 20-digit BCD numbers, a >= b.
Bcd BcdSub(Bcd a, Bcd b) {
  Bcd t1 = a - b;
  Bcd borrowed = (a ^ b ^ t1) & kCarryBits;  // digits that borrowed, one bit above
  return t1 - ((borrowed >> 2) | (borrowed >> 3));
}

DecimalStatus PackSum(Bcd positions_1_to_18, int exp, bool neg, Decimal& r) {
  if (exp >= 128) [[unlikely]]
    return DecimalStatus::kOverflow;
  decimal_detail::StoreDigits(positions_1_to_18, r);
  r.bytes[0] = exp <= 0 ? 0 : static_cast<uint8_t>((neg ? 0x80 : 0) | exp);
  return DecimalStatus::kOk;
}

// Positions 18 and 19 are 0: all zero gives zero; otherwise the digits move up until position 18
// is set, the guard joining as an ordinary digit, nothing rounded.
[[gnu::noinline]] DecimalStatus NormaliseCancelled(Bcd w, int exp, bool neg, Decimal& r) {
  if (w == 0) {
    r = Decimal{};
    return DecimalStatus::kOk;
  }
  uint64_t high = static_cast<uint64_t>(w >> 64);
  int top_bit =
      high ? 127 - std::countl_zero(high) : 63 - std::countl_zero(static_cast<uint64_t>(w));
  int shift = 18 - top_bit / 4;
  return PackSum((w << (4 * shift)) >> 4, exp - shift, neg, r);
}

// Normalises the working sum w (positions 0..19) and packs it. With the carry digit set, half up
// on position 1 (the guard takes no part); otherwise half up on the guard. A carry into position
// 19 drops position 1 and raises the exponent (the carry of the addition itself has raised it
// already).
DecimalStatus NormaliseSum(Bcd w, int exp, bool neg, Decimal& r) {
  bool carried = Nibble(w, 19) != 0;
  if (!carried && Nibble(w, 18) == 0) [[unlikely]]
    return NormaliseCancelled(w, exp, neg, r);
  int round_position = carried ? 1 : 0;
  if (Nibble(w, round_position) >= 5) w = BcdAdd(w, Bcd{1} << (4 * round_position + 4));
  bool top = Nibble(w, 19) != 0;
  return PackSum(top ? w >> 8 : w >> 4, exp + (top && !carried ? 1 : 0), neg, r);
}

// One operand of a sum in working form: digits at positions 1..18, guard 0.
struct Term {
  Bcd w;
  int exp;
  bool neg;
};

// Reads a non-zero operand; a damaged one is read through the sanitising path. Returns false
// when its digits are all 0.
[[gnu::noinline]] bool ReadDamagedTerm(const Decimal& x, Term& t) {
  Unpacked u;
  if (!decimal_detail::UnpackDamaged(x, u)) return false;
  Decimal clean;
  decimal_detail::PackDigits(u.mant, clean);
  t.w = decimal_detail::LoadDigits(clean) << 4;
  t.exp = u.exp;
  return true;
}

bool ReadTerm(const Decimal& x, bool flip, Term& t) {
  Bcd digits = decimal_detail::LoadDigits(x);
  t.exp = x.bytes[0] & 0x7F;
  t.neg = ((x.bytes[0] & 0x80) != 0) != flip;
  if (!decimal_detail::NormalDigits(digits)) [[unlikely]]
    return ReadDamagedTerm(x, t);
  t.w = digits << 4;
  return true;
}

DecimalStatus AddTerms(const Term& x, const Term& y, Decimal& r) {
  const Term& big = x.exp >= y.exp ? x : y;
  const Term& small = x.exp >= y.exp ? y : x;
  int shift = big.exp - small.exp;
  Bcd aligned = shift <= 18 ? small.w >> (4 * shift) : 0;  // digits below the guard dropped
  if (big.neg == small.neg) {
    Bcd sum = BcdAdd(big.w, aligned);
    return NormaliseSum(sum, big.exp + (Nibble(sum, 19) != 0 ? 1 : 0), big.neg, r);
  }
  if (aligned > big.w) return NormaliseSum(BcdSub(aligned, big.w), big.exp, small.neg, r);
  return NormaliseSum(BcdSub(big.w, aligned), big.exp, big.neg, r);
}

// Every sum that the quick road leaves: zeros, different signs, damaged operands.
[[gnu::noinline]] DecimalStatus AddGeneral(const Decimal& x, const Decimal& y, bool flip,
                                           Decimal& r) {
  if (IsZero(x)) {
    CopyOperand(y, flip, r);
    return DecimalStatus::kOk;
  }
  if (IsZero(y)) {
    CopyOperand(x, false, r);
    return DecimalStatus::kOk;
  }
  Term tx, ty;
  bool x_digits = ReadTerm(x, false, tx);
  bool y_digits = ReadTerm(y, flip, ty);
  if (!x_digits && !y_digits) {  // damaged operands whose digits are all 0 count as zeros
    r = Decimal{};
    return DecimalStatus::kOk;
  }
  if (!x_digits) return PackSum(ty.w >> 4, ty.exp, ty.neg, r);
  if (!y_digits) return PackSum(tx.w >> 4, tx.exp, tx.neg, r);
  return AddTerms(tx, ty, r);
}

// The working form of a quick sum is the Word of the stored bytes with byte 0 cleared: position
// p (1..18) in nibble p + 1, the guard digit in nibble 1, the carry position 19 in nibble 20.
// Nibble 0 only catches digits shifted below the guard; it never carries.
using decimal_detail::LoadWord;
using decimal_detail::StoreWord;
using decimal_detail::Word;

constexpr uint64_t kHeadBits = 0xFF;
constexpr uint64_t kSixesLow = 0x6666666666666666ull, kSixesHigh = 0x6666;   // nibbles 0..19
constexpr uint64_t kCarryLow = 0x1111111111111110ull, kCarryHigh = 0x11111;  // nibbles 1..20
constexpr uint64_t kGuardHalf = 0x50;                                        // 5 at the guard

// BcdAdd on words, with `kExtra` added beside the sixes: a has decimal nibbles (a nibble of a
// that is not one shows as a carry in `sixes`), b's nibbles keep a + b + kExtra below 20.
template <uint64_t kExtra = 0>
Word WordAdd(Word a, Word b, Word& sixes) {
  uint64_t t1_low = a.low + (kSixesLow + kExtra);
  uint64_t t1_high = a.high + kSixesHigh + (t1_low < a.low ? 1 : 0);
  uint64_t t2_low = t1_low + b.low;
  uint64_t t2_high = t1_high + b.high + (t2_low < t1_low ? 1 : 0);
  // Bit 0 of each nibble above one that did not carry; 6 comes off each such nibble.
  uint64_t kept_low = ~(t2_low ^ t1_low ^ b.low) & kCarryLow;
  uint64_t kept_high = ~(t2_high ^ t1_high ^ b.high) & kCarryHigh;
  uint64_t fix_low = ((kept_low >> 3) | (kept_high << 61)) * 3, fix_high = (kept_high >> 3) * 3;
  sixes = {t1_low, t1_high};
  return {t2_low - fix_low, t2_high - fix_high};
}
template <uint64_t kExtra = 0>
Word WordAdd(Word a, Word b) {
  Word sixes;
  return WordAdd<kExtra>(a, b, sixes);
}

// w moved down by `bits` (0..80).
Word ShiftDown(Word w, unsigned bits) {
  unsigned __int128 v = (static_cast<unsigned __int128>(w.high) << 64 | w.low) >> bits;
  return {static_cast<uint64_t>(v), static_cast<uint64_t>(v >> 64)};
}

// Bit 7 of each nibble above 9 in v.
uint64_t NonDecimal(uint64_t v) {
  return v & ((v << 1) | (v << 2)) & 0x8888888888888888ull;
}

// The two terms of a quick sum: `big` has the larger exponent, `small` moves down by `shift`
// positions; `head` is big's first byte (sign and exponent), `small_exp` the other exponent.
// Both words have byte 0 cleared.
struct Terms {
  Word big, small;
  unsigned head, shift, small_exp;
};

Terms Order(Word wx, Word wy, unsigned hx, unsigned hy) {
  unsigned ex = hx & 0x7F, ey = hy & 0x7F;
  bool x_big = ex >= ey;
  Terms t{x_big ? wx : wy, x_big ? wy : wx, x_big ? hx : hy, x_big ? ex - ey : ey - ex,
          x_big ? ey : ex};
  t.big.low &= ~kHeadBits;
  t.small.low &= ~kHeadBits;
  return t;
}

// small moved down to big's exponent: its digit at position `shift` lands in the guard, the ones
// below fall into nibble 0 or out of the word; 20 positions or more leave nothing.
Word Aligned(const Terms& t) {
  return ShiftDown(t.small, 4 * (t.shift < 20 ? t.shift : 20));
}

// Non-zero when either operand is zero or damaged (a nibble above 9, a leading digit 0), from
// the first bytes and the words with byte 0 cleared; no branches.
uint64_t OddPair(unsigned hx, unsigned hy, Word wx, Word wy) {
  uint64_t tops = wx.high | (wy.high << 16);  // positions 15..18 of both
  int64_t zero = (static_cast<int64_t>(hx & 0x7F) - 1) | (static_cast<int64_t>(hy & 0x7F) - 1) |
                 (static_cast<int64_t>(wx.high >> 12) - 1) |
                 (static_cast<int64_t>(wy.high >> 12) - 1);  // negative for a 0
  return NonDecimal(wx.low) | NonDecimal(wy.low) | NonDecimal(tops) |
         (static_cast<uint64_t>(zero) >> 63);
}

// The sum carried into position 19: half up on position 1 (the guard takes no part), then
// positions 2..19 become 1..18 and the exponent rises. The rounding is an addition of 5 at the
// guard once the digits have moved down; it cannot carry out of the top.
DecimalStatus CarriedSum(const Terms& t, Decimal& r) {
  if ((t.head & 0x7F) == 127) return DecimalStatus::kOverflow;
  Word sum = WordAdd(ShiftDown(WordAdd(t.big, Aligned(t)), 4), Word{kGuardHalf, 0});
  StoreWord({(sum.low & ~kHeadBits) | (t.head + 1), sum.high}, r);
  return DecimalStatus::kOk;
}

// What the one-pass sum leaves: a carry into position 19 of two quick operands, and everything
// else through AddGeneral.
template <bool kFlip>
[[gnu::noinline]] DecimalStatus SumRest(const Decimal& x, const Decimal& y, Decimal& r) {
  Word wx = LoadWord(x), wy = LoadWord(y);
  unsigned hx = x.bytes[0], hy = y.bytes[0] ^ (kFlip ? 0x80u : 0u);
  Terms t = Order(wx, wy, hx, hy);
  if ((OddPair(hx, hy, t.big, t.small) | ((hx ^ hy) & 0x80)) != 0)
    return AddGeneral(x, y, kFlip, r);
  return CarriedSum(t, r);
}

// x + y (x - y when kFlip) in one pass for two well-formed non-zero operands of the same sign
// whose sum does not carry into position 19: the sum is taken with 5 added at the guard, which
// is the half-up rounding on the guard. Damaged digits, zeros, different signs and a carry
// (where the rounding belongs on position 1 instead) are all detected in one test and left to
// SumRest; the carry includes the sum of all nines whose guard rounding carried, which comes out
// the same there.
template <bool kFlip>
[[gnu::always_inline]] inline DecimalStatus Sum(const Decimal& x, const Decimal& y, Decimal& r) {
  Word wx = LoadWord(x), wy = LoadWord(y);
  unsigned hx = static_cast<uint8_t>(wx.low);
  unsigned hy = static_cast<uint8_t>(wy.low) ^ (kFlip ? 0x80u : 0u);
  Terms t = Order(wx, wy, hx, hy);
  Word sixes;
  Word sum = WordAdd<kGuardHalf>(t.big, Aligned(t), sixes);
  // Damaged digits: nibbles of big that carried in its sixes, nibbles of small that carry when
  // 6 is added to them.
  uint64_t small_low = t.small.low + kSixesLow;
  uint64_t small_high = t.small.high + kSixesHigh + (small_low < t.small.low ? 1 : 0);
  uint64_t carried = ((sixes.low ^ t.big.low) | (small_low ^ t.small.low)) & (kCarryLow & ~0x10ull);
  carried |= ((sixes.high ^ t.big.high) | (small_high ^ t.small.high)) & kCarryHigh;
  // 0 when the smaller exponent or either leading digit is 0 (at most 127 * 15 * 15).
  uint64_t nonzero = t.small_exp * (t.big.high >> 12) * (t.small.high >> 12);
  bool odd = (carried | ((hx ^ hy) & 0x80) | (sum.high >> 16)) != 0 || nonzero == 0;
  if (odd) [[unlikely]]
    return SumRest<kFlip>(x, y, r);
  StoreWord({(sum.low & ~kHeadBits) | t.head, sum.high}, r);
  return DecimalStatus::kOk;
}

}  // namespace

DecimalStatus DecimalAddQuiet(const Decimal& x, const Decimal& y, Decimal& r) {
  return Sum<false>(x, y, r);
}

DecimalStatus DecimalSubQuiet(const Decimal& x, const Decimal& y, Decimal& r) {
  return Sum<true>(x, y, r);
}

namespace {

// The 36-digit product of the mantissas x1 * 10^9 + x0 and y1 * 10^9 + y0 (9-digit halves),
// rounded to 18 digits, packed with exponent exp + adjust.
[[gnu::always_inline]] inline DecimalStatus Product(uint64_t x1, uint64_t x0, uint64_t y1,
                                                    uint64_t y0, int exp, bool neg, Decimal& r) {
  if ((x0 | y0) == 0) {  // at most 9 significant digits each: exact, nothing rounds
    uint64_t product = x1 * y1;
    bool short_product = product < kMantMin;
    return Finish(short_product ? product * 10 : product, exp - (short_product ? 1 : 0), neg, r);
  }
  // P = top * 10^18 + mid * 10^9 + (low digits that never matter).
  constexpr uint64_t kBase = kPow10[9];
  uint64_t carry = x1 * y0 + x0 * y1 + (x0 * y0) / kBase;
  uint64_t mid = carry % kBase;
  uint64_t top = x1 * y1 + carry / kBase;
  // Position 36 is 0: the digits are positions 35..18, rounded on 17; otherwise 36..19 on 18.
  bool short_product = top < kMantMin;
  uint64_t digits = short_product ? top * 10 + mid / kPow10[8] : top;
  uint64_t round_digit = short_product ? mid / kPow10[7] % 10 : mid / kPow10[8];
  digits += round_digit >= 5 ? 1 : 0;
  bool carried_out = digits == kMantEnd;  // the digits become 1 and seventeen zeros
  digits = carried_out ? kMantMin : digits;
  return Finish(digits, exp - (short_product ? 1 : 0) + (carried_out ? 1 : 0), neg, r);
}

// Zeros (the product keeps the second operand's digit bytes) and damaged operands.
[[gnu::noinline]] DecimalStatus MulGeneral(const Decimal& x, const Decimal& y, Decimal& r) {
  Unpacked ux, uy;
  if (IsZero(x) || IsZero(y) || !Unpack(x, ux) || !Unpack(y, uy)) {
    Decimal v = y;
    v.bytes[0] = 0;
    r = v;
    return DecimalStatus::kOk;
  }
  constexpr uint64_t kBase = kPow10[9];
  return Product(ux.mant / kBase, ux.mant % kBase, uy.mant / kBase, uy.mant % kBase,
                 ux.exp + uy.exp - 63, ux.neg != uy.neg, r);
}

}  // namespace

namespace {

// x * y in one pass for two non-zero operands whose leading digits are not 0; the rest goes to
// MulGeneral. The halves are read with a damaged nibble counting as 9, as MulGeneral reads them,
// so the digits need no test; only the low halves that hold a digit are converted.
[[gnu::always_inline]] inline DecimalStatus QuickProduct(const Decimal& x, const Decimal& y,
                                                         Decimal& r) {
  unsigned hx = x.bytes[0], hy = y.bytes[0];
  uint64_t x1 = decimal_detail::HighNine(x), y1 = decimal_detail::HighNine(y);
  int64_t odd = (static_cast<int64_t>(hx & 0x7F) - 1) | (static_cast<int64_t>(hy & 0x7F) - 1) |
                (static_cast<int64_t>(x1) - static_cast<int64_t>(kPow10[8])) |
                (static_cast<int64_t>(y1) - static_cast<int64_t>(kPow10[8]));
  if (odd < 0) [[unlikely]]  // a zero exponent or a leading digit 0
    return MulGeneral(x, y, r);
  uint32_t lx, ly;  // bytes 1..4 (positions 1..8): only tested against 0
  std::memcpy(&lx, x.bytes + 1, 4);
  std::memcpy(&ly, y.bytes + 1, 4);
  bool long_operands = (lx | ly | ((x.bytes[5] | y.bytes[5]) & 0x0Fu)) != 0;
  uint64_t x0 = long_operands ? decimal_detail::LowNine(x) : 0;
  uint64_t y0 = long_operands ? decimal_detail::LowNine(y) : 0;
  return Product(x1, x0, y1, y0, static_cast<int>((hx & 0x7F) + (hy & 0x7F)) - 63,
                 ((hx ^ hy) & 0x80) != 0, r);
}

}  // namespace

DecimalStatus DecimalMulQuiet(const Decimal& x, const Decimal& y, Decimal& r) {
  return QuickProduct(x, y, r);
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

constexpr Bcd kPowerOfTenDigits = Bcd{1} << 68;  // d18 = 1, every other digit 0

}  // namespace

DecimalStatus DecimalDivQuiet(const Decimal& x, const Decimal& y, Decimal& r) {
  Unpacked ux, uy;
  if (IsZero(y)) return DecimalStatus::kDivisionByZero;
  Bcd y_digits = decimal_detail::LoadDigits(y);
  if (IsZero(x)) {
    if (y_digits == 0) return DecimalStatus::kDivisionByZero;
    r = Decimal{};
    return DecimalStatus::kOk;
  }
  bool neg = ((x.bytes[0] ^ y.bytes[0]) & 0x80) != 0;
  Bcd x_digits = decimal_detail::LoadDigits(x);
  if (y_digits == kPowerOfTenDigits && decimal_detail::NormalDigits(x_digits)) {
    // A divisor of 10^k develops the quotient digits 10 * mantissa exactly: q1..q18 are the
    // dividend's digits and q19 is 0.
    int exp = (x.bytes[0] & 0x7F) - (y.bytes[0] & 0x7F) + 64;
    return PackSum(x_digits, exp, neg, r);
  }
  if (!Unpack(y, uy)) return DecimalStatus::kDivisionByZero;
  if (!Unpack(x, ux)) {
    r = Decimal{};
    return DecimalStatus::kOk;
  }
  uint64_t q = QuotientDigits(ux.mant, uy.mant);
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

// The plain sums run the quick road in place; only a failure reaches the check's stop.
void DecimalAdd(const Decimal& x, const Decimal& y, Decimal& r) {
  DecimalCheck(Sum<false>(x, y, r));
}
void DecimalSub(const Decimal& x, const Decimal& y, Decimal& r) {
  DecimalCheck(Sum<true>(x, y, r));
}
void DecimalMul(const Decimal& x, const Decimal& y, Decimal& r) {
  DecimalCheck(QuickProduct(x, y, r));
}
void DecimalDiv(const Decimal& x, const Decimal& y, Decimal& r) {
  DecimalCheck(DecimalDivQuiet(x, y, r));
}

}  // namespace stockhand
