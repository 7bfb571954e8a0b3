// The four operations and the three-way comparison.
//
// Each quiet operation reads both operands into locals before it writes r, so r may be either
// operand. Positions below refer to the 20-position working form: position 0 is the guard digit,
// 1..18 the stored digits, 19 the carry digit.
#include <bit>
#include <cstring>
#include <utility>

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

// The working form of a quick sum: the ten stored bytes as one word of 128 bits with byte 0
// cleared, so that position p (1..18) sits in nibble p + 1, the guard digit (position 0) in
// nibble 1 and the carry position 19 in nibble 20: the digits of a result are already where
// they are stored. Nibble 0 only catches a digit shifted below the guard; it never carries.
using Wide = unsigned __int128;

constexpr Wide WideOf(uint64_t high, uint64_t low) {
  return (static_cast<Wide>(high) << 64) | low;
}
constexpr uint64_t kSixesLow = 0x6666666666666660ull, kSixesHigh = 0x66666;   // nibbles 1..20
constexpr uint64_t kCarryLow = 0x1111111111111100ull, kCarryHigh = 0x111111;  // nibbles 2..21
constexpr Wide kWideNines = WideOf(0x99999, 0x9999999999999990ull);           // nibbles 1..20
constexpr uint64_t kBelow21High = 0xFFFFF;  // nibbles 16..20 of the high half
constexpr uint64_t kHeadBits = 0xFF;
constexpr uint64_t kGuardOne = 0x10, kGuardHalf = 0x50, kFirstHalf = 0x500;
constexpr uint64_t kGuardFortyFive = 0x450;  // 45 at the guard: 4 at position 1, 5 at the guard

// Decimal addition over nibbles 1..20 of a (decimal nibbles, guard nibble 0, nibble 0 clear) and
// b (decimal nibbles; its nibble 0 never carries), with `extra` (at most 6) added at the guard.
// A carry out of nibble 20 lands in bit 84.
inline Wide WideAdd(Wide a, Wide b, uint64_t extra = 0) {
  Wide t1 = a + WideOf(kSixesHigh, kSixesLow + extra);
  Wide t2 = t1 + b;
  Wide x = ~(t2 ^ t1 ^ b);  // bit 0 of each nibble above one that did not carry out
  uint64_t kept_low = static_cast<uint64_t>(x) & kCarryLow;
  uint64_t kept_high = static_cast<uint64_t>(x >> 64) & kCarryHigh;
  // 6 comes off each nibble that did not carry: the kept bit moved down to bits 1 and 2.
  uint64_t fix_low = ((kept_low >> 3) | (kept_high << 61)) * 3, fix_high = (kept_high >> 3) * 3;
  return t2 - WideOf(fix_high, fix_low);
}

// The terms of a quick sum of two well-formed non-zero operands, aligned: `big` has the larger
// magnitude; `addend` is the other moved down to big's exponent, or with different signs its
// ten's complement; `head` is the result's sign and exponent before normalisation.
struct AlignedTerms {
  Wide big, addend;
  unsigned head;
  bool same_sign;
};

// The smaller exponent's digits move down to the larger (the digit at position `shift` lands in
// the guard, one more in nibble 0, the rest drop); with different signs the smaller magnitude
// becomes its ten's complement, its caught digit dropped.
[[gnu::always_inline]] inline AlignedTerms Align(decimal_detail::Word wx, decimal_detail::Word wy,
                                                 unsigned hx, unsigned hy) {
  unsigned ex = hx & 0x7F, ey = hy & 0x7F;
  bool x_big = ex >= ey;
  Wide big = x_big ? WideOf(wx.high, wx.low & ~kHeadBits) : WideOf(wy.high, wy.low & ~kHeadBits);
  Wide small = x_big ? WideOf(wy.high, wy.low & ~kHeadBits) : WideOf(wx.high, wx.low & ~kHeadBits);
  unsigned shift = x_big ? ex - ey : ey - ex;
  AlignedTerms a{big, small >> (4 * (shift < 20 ? shift : 20)), x_big ? hx : hy,
                 ((hx ^ hy) & 0x80) == 0};
  if (!a.same_sign) {
    Wide low = a.addend & ~Wide{0xF};
    bool swap = low > a.big;  // equal exponents, the second magnitude the larger
    a.addend = kWideNines - (swap ? a.big : low);
    a.big = swap ? low : a.big;
    a.head ^= swap ? 0x80 : 0;
  }
  return a;
}

// The well-formed sums that the one pass leaves: a carry into position 19 at exponent 127
// (rounded on position 1 instead of the guard, then the overflow) and a sum of different signs
// and equal exponents whose second magnitude is the larger, when that is not plainly final. The
// unrounded sum is taken again and normalised by the rules of every sum: a cancellation
// (position 18 of the unrounded sum 0) moves the digits up until it is set, the guard joining
// as an ordinary digit, nothing rounded; otherwise half up on the guard, or on position 1 when
// position 19 is reached.
template <bool kFlip>
[[gnu::noinline]] DecimalStatus SumTail(const Decimal& x, const Decimal& y, Decimal& r) {
  AlignedTerms a = Align(decimal_detail::LoadWord(x), decimal_detail::LoadWord(y), x.bytes[0],
                         y.bytes[0] ^ (kFlip ? 0x80u : 0u));
  Wide w = WideAdd(a.big, a.addend, a.same_sign ? 0 : kGuardOne);
  w &= WideOf(kBelow21High, ~uint64_t{0});  // a carry out of the complement's top dropped
  int exp = static_cast<int>(a.head & 0x7F);
  bool neg = (a.head & 0x80) != 0;
  bool carried = (w >> 80) != 0;
  if (!carried && (w >> 76) == 0) {
    w &= ~Wide{0xF};  // the digit caught below the guard is dropped
    if (w == 0) {
      r = Decimal{};
      return DecimalStatus::kOk;
    }
    uint64_t high = static_cast<uint64_t>(w >> 64);
    int top_bit =
        high ? 127 - std::countl_zero(high) : 63 - std::countl_zero(static_cast<uint64_t>(w));
    int shift = 19 - top_bit / 4;  // the top digit moves to nibble 19 (position 18)
    return PackSum((w << (4 * shift)) >> 8, exp - shift, neg, r);
  }
  Wide rounded = WideAdd(w, carried ? kFirstHalf : kGuardHalf);
  bool top = (rounded >> 80) != 0;
  return PackSum(rounded >> (top ? 12 : 8), exp + (top ? 1 : 0), neg, r);  // past 18 unstored
}

// True when either operand is zero or damaged (a zero exponent or leading digit, a nibble above
// 9), from the ten bytes of each. A nibble above 9 has bit 3 and bit 2 or 1 set; the shifted
// copies bring bits 2 and 1 of each nibble up to its bit 3 (the head byte's bits never reach a
// digit's bit 3). A zero exponent or a leading digit 0 makes its term negative.
[[gnu::always_inline]] inline bool OddPair(decimal_detail::Word wx, decimal_detail::Word wy) {
  auto above_nine = [](uint64_t v) { return v & ((v << 1) | (v << 2)); };
  uint64_t damaged = ((above_nine(wx.low) | above_nine(wy.low)) & 0x8888888888888800ull) |
                     (above_nine(wx.high | (wy.high << 16)) & 0x88888888ull);
  int64_t short_or_zero =
      (static_cast<int64_t>(wx.low & 0x7F) - 1) | (static_cast<int64_t>(wy.low & 0x7F) - 1) |
      (static_cast<int64_t>(wx.high) - 0x1000) | (static_cast<int64_t>(wy.high) - 0x1000);
  return (damaged | (static_cast<uint64_t>(short_or_zero) >> 63)) != 0;
}

// What the one-pass sum leaves: zeros and damaged operands through AddGeneral, the rest through
// SumTail.
template <bool kFlip>
[[gnu::noinline]] DecimalStatus SumRest(const Decimal& x, const Decimal& y, Decimal& r) {
  if (OddPair(decimal_detail::LoadWord(x), decimal_detail::LoadWord(y)))
    return AddGeneral(x, y, kFlip, r);
  return SumTail<kFlip>(x, y, r);
}

// Decimal addition over the nibbles of t1 (an addend with 6 added to each of its nibbles 1..20,
// none of which carried) and b: the plain sum of the words, less 6 in each nibble that did not
// carry out (never a borrow: such a nibble holds 6 or more). A carry out of nibble 20 lands in
// bit 84.
struct Halves {
  uint64_t low, high;
};
inline Halves AddOverSixes(Halves t1, Halves b) {
  uint64_t low = t1.low + b.low;
  uint64_t high = t1.high + b.high + (low < t1.low ? 1 : 0);
  uint64_t kept_low = ~(low ^ t1.low ^ b.low) & kCarryLow;       // bit 0 above each nibble that did
  uint64_t kept_high = ~(high ^ t1.high ^ b.high) & kCarryHigh;  // not carry out
  return {low - ((kept_low >> 3) | (kept_high << 61)) * 3, high - (kept_high >> 3) * 3};
}

// The rest of a sum of different signs whose rounded form T is not plainly final. Without a
// carry out of the top the exponents were equal and the second magnitude the larger: the sum is
// taken the other way round, with the sign of the second, and stands when it is plainly final
// (the rest goes to SumRest). Otherwise the unrounded sum decides: with position 18 set, T stands
// (its positions 1..17 came out 0); with position 18 clear the sum cancelled, and its digits move
// up until position 18 is set, the guard joining as an ordinary digit, nothing rounded (all zero
// gives zero; an exponent that falls to 0 or below is underflow: byte 0 = 0, the digits kept).
template <bool kFlip>
[[gnu::noinline]] DecimalStatus Cancelled(const Decimal& x, const Decimal& y, Halves six_big,
                                          Halves al, Halves t, unsigned head, Decimal& r) {
  if ((t.high >> 20) == 0) {
    // The exponents are equal, so the aligned addend is the second operand's digits exactly (no
    // caught digit, guard 0): its complement undone, 6 added to each nibble.
    Halves six_small{0x9999999999999990ull - al.low + kSixesLow, 0x99999 - al.high + kSixesHigh};
    Halves big_complement{0x9999999999999990ull - (six_big.low - kSixesLow),
                          0x99999 - (six_big.high - kSixesHigh)};
    Halves swapped =
        AddOverSixes({six_small.low + kGuardOne + kGuardHalf, six_small.high}, big_complement);
    uint64_t top = swapped.high >> 12;
    if (top - 0x101u >= 9 || ((swapped.low >> 8) | (swapped.high & 0xFFF)) == 0)
      return SumRest<kFlip>(x, y, r);
    decimal_detail::StoreWord({(swapped.low & ~kHeadBits) | (head ^ 0x80), swapped.high}, r);
    return DecimalStatus::kOk;
  }
  Halves s = AddOverSixes({six_big.low + kGuardOne, six_big.high}, al);
  s.low &= ~uint64_t{0xF};  // the digit caught below the guard is dropped
  s.high &= 0xFFFF;         // and the carry out of the top
  if ((s.high >> 12) != 0) {
    decimal_detail::StoreWord({(t.low & ~kHeadBits) | head, t.high}, r);
    return DecimalStatus::kOk;
  }
  if ((s.low | s.high) == 0) {
    r = Decimal{};
    return DecimalStatus::kOk;
  }
  int top_bit = s.high != 0 ? 127 - std::countl_zero(s.high) : 63 - std::countl_zero(s.low);
  int shift = 19 - top_bit / 4;  // the top digit moves to nibble 19 (position 18)
  Wide w = WideOf(s.high, s.low) << (4 * shift);
  int exp = static_cast<int>(head & 0x7F) - shift;
  unsigned new_head = exp <= 0 ? 0 : (head & 0x80) | static_cast<unsigned>(exp);
  decimal_detail::StoreWord(
      {(static_cast<uint64_t>(w) & ~kHeadBits) | new_head, static_cast<uint64_t>(w >> 64)}, r);
  return DecimalStatus::kOk;
}

// Stores U, a like-signed sum that reached position 19: its positions 19..2 as the digits, the
// exponent one higher than the larger operand's (head: its sign and exponent).
inline DecimalStatus StoreCarried(Halves u, unsigned head, Decimal& r) {
  decimal_detail::StoreWord(
      {(((u.low >> 4) | (u.high << 60)) & ~kHeadBits) | (head + 1), u.high >> 4}, r);
  return DecimalStatus::kOk;
}

// x + y (x - y when kFlip) in one pass for two well-formed non-zero operands (the others go to
// SumRest): the smaller exponent's digits move down to the larger, with different signs they
// are added as their ten's complement (the second magnitude taken as the smaller), and 5 is
// added at the guard, which is the half-up rounding on the guard: the sum T.
//
// With like signs T is final unless it reached position 19; then the result is U, the unrounded
// sum with 5 added at position 1 instead, whose positions 19..2 are stored one place higher.
// That is the rounding on position 1 that a carry calls for, the guard taking no part (50 added
// to the last two places carries exactly when position 1 holds 5 or more). When the two digits
// at position 18 already reach 10 the sum reaches position 19 whatever lies below, and U is
// formed at once in place of T (5 added to the addend's position 1, which holds at most 9, so
// no nibble of the addend overflows; the guard takes no carry, the larger term's guard being 0).
// Position 1 then adds three terms and would carry 2 when they reach 20 (two digits of 8 or 9
// there): such sums go to SumRest. The others that reach position 19 (a carry from below into
// a 9, or the guard's rounding) form U = T + 45 at the guard.
//
// With different signs T is final when position 18 is set, a digit among positions 1..17, and
// the complement carried out of the top (the first magnitude was the larger). A sum that lost
// exactly one digit (position 18 clear, 17 set) whose guard in T is 5 or more (the unrounded
// guard at most 4, so T is the unrounded sum S with 5 more in the guard and nothing carried:
// the usual case, the digits below a short value's last being 0) is S moved up one place, the
// guard joining as an ordinary digit, nothing rounded; Cancelled finishes the others. The words
// are handled as 64-bit halves: the high one holds nibbles 16..21.
template <bool kFlip>
[[gnu::always_inline]] inline DecimalStatus Sum(const Decimal& x, const Decimal& y, Decimal& r) {
  using decimal_detail::Word;
  Word wx = decimal_detail::LoadWord(x), wy = decimal_detail::LoadWord(y);
  if (OddPair(wx, wy)) [[unlikely]]
    return SumRest<kFlip>(x, y, r);
  unsigned hx = static_cast<uint8_t>(wx.low);
  unsigned hy = static_cast<uint8_t>(wy.low) ^ (kFlip ? 0x80u : 0u);
  unsigned ex = hx & 0x7F, ey = hy & 0x7F;
  bool x_big = ex >= ey;
  Word big = x_big ? wx : wy, small = x_big ? wy : wx;
  unsigned head = x_big ? hx : hy, shift = x_big ? ex - ey : ey - ex;
  Wide moved = WideOf(small.high, small.low & ~kHeadBits) >> (4 * (shift < 20 ? shift : 20));
  Halves al{static_cast<uint64_t>(moved), static_cast<uint64_t>(moved >> 64)};
  // big + 6 in each of nibbles 1..20 (its digits carry nowhere; its guard, nibble 1, is 0).
  Halves six_big{(big.low & ~kHeadBits) + kSixesLow, big.high + kSixesHigh};
  if (((hx ^ hy) & 0x80) != 0) {
    // The ten's complement over nibbles 1..20, the caught digit dropped; 1 at the guard
    // completes it.
    al = {0x9999999999999990ull - (al.low & ~uint64_t{0xF}), 0x99999 - al.high};
    Halves t = AddOverSixes({six_big.low + kGuardOne + kGuardHalf, six_big.high}, al);
    uint64_t top = t.high >> 12;  // position 18, position 19, the carry out of the top
    if (top - 0x101u >= 9 || ((t.low >> 8) | (t.high & 0xFFF)) == 0) [[unlikely]] {
      if (top != 0x100 || (t.low & 0xF0) < kGuardHalf || (t.high & 0xF00) == 0)
        return Cancelled<kFlip>(x, y, six_big, al, t, head, r);
      // S = T less 5 at the guard, the carry out of the top dropped, moved up one place.
      uint64_t s_low = t.low - kGuardHalf, s_high = t.high & 0xFFF;
      unsigned exp = (head & 0x7F) - 1;
      unsigned new_head = exp == 0 ? 0 : (head & 0x80) | exp;
      decimal_detail::StoreWord(
          {((s_low << 4) & ~kHeadBits) | new_head, (s_high << 4) | (s_low >> 60)}, r);
      return DecimalStatus::kOk;
    }
    decimal_detail::StoreWord({(t.low & ~kHeadBits) | head, t.high}, r);
    return DecimalStatus::kOk;
  }
  if ((big.high >> 12) + (al.high >> 12) >= 10) {  // position 19 is reached: U at once
    Halves u = AddOverSixes(six_big, {al.low + kFirstHalf, al.high});
    // Position 1 took three terms: when they reach 20 its nibble is left above 9 (the carry out
    // of it one short), and that sum goes to SumRest, as does a carry at exponent 127.
    if (((u.low >> 8) & 0xF) > 9 || (head & 0x7F) == 127) [[unlikely]]
      return SumRest<kFlip>(x, y, r);
    return StoreCarried(u, head, r);
  }
  Halves t = AddOverSixes({six_big.low + kGuardHalf, six_big.high}, al);
  if ((t.high >> 16) != 0) [[unlikely]] {  // position 19 reached from below
    if ((head & 0x7F) == 127) [[unlikely]]
      return SumRest<kFlip>(x, y, r);
    // U = T + 45 at the guard. T's nibbles are digits, so 6 added to each carries nowhere.
    return StoreCarried(
        AddOverSixes({t.low + kSixesLow, t.high + kSixesHigh}, {kGuardFortyFive, 0}), head, r);
  }
  decimal_detail::StoreWord({(t.low & ~kHeadBits) | head, t.high}, r);
  return DecimalStatus::kOk;
}

// Every sum that ShortSum leaves, by the one pass and its slower roads.
template <bool kFlip>
[[gnu::noinline]] DecimalStatus LongSum(const Decimal& x, const Decimal& y, Decimal& r) {
  return Sum<kFlip>(x, y, r);
}
template <bool kFlip>
[[gnu::noinline]] void LongSumChecked(const Decimal& x, const Decimal& y, Decimal& r) {
  DecimalCheck(Sum<kFlip>(x, y, r));
}

// Positions 18..3 (bytes 2..9) as one word, position p in nibble p - 3; bytes 0 and 1 as
// another, the head byte in bits 0..7.
inline uint64_t SixteenDigits(const Decimal& x) {
  return decimal_detail::LoadEight(x.bytes + 2);
}
inline uint64_t HeadBytes(const Decimal& x) {
  return x.bytes[0] | uint64_t{x.bytes[1]} << 8;
}
// Stores the head byte, positions 2 and 1 (byte 1) and positions 18..3.
inline void StoreShort(uint64_t head, uint64_t byte1, uint64_t digits, Decimal& r) {
  r.bytes[0] = static_cast<uint8_t>(head);
  r.bytes[1] = static_cast<uint8_t>(byte1);
  decimal_detail::StoreEight(digits, r.bytes + 2);
}

// x + y (x - y when kFlip) for the sums of the counter, whose operands have at most sixteen
// significant digits, in positions 18..3 (positions 2 and 1 are 0), and whose smaller exponent
// lies within 15 places of the larger with no digit of its operand moved below position 3.
// Such a sum is exact, so the guard is 0 and nothing rounds, and each operand's digits are one
// word of 64 bits: like signs are added (6 added to each nibble of the first, taken off again
// from each nibble that did not carry), different signs subtracted (6 taken off each nibble
// that borrowed), the larger magnitude first. A like-signed sum that carries out of position
// 18 keeps positions 19..2 with the exponent one higher; a difference without position 18
// moves up until it is set, the exponent falling with it (to 0 or below: underflow, byte 0 is
// 0 and the digits kept), and one of 0 is zero. Returns false, having written nothing, for
// every other pair (zeros, damaged bytes, a carry at exponent 127 included).
template <bool kFlip>
[[gnu::always_inline]] inline bool ShortSum(const Decimal& x, const Decimal& y, Decimal& r) {
  uint64_t lx = HeadBytes(x), ly = HeadBytes(y) ^ (kFlip ? 0x80u : 0u);
  if (((lx | ly) >> 8) != 0) return false;  // a digit in position 2 or 1
  uint64_t dx = SixteenDigits(x), dy = SixteenDigits(y);
  auto above_nine = [](uint64_t v) { return v & ((v << 1) | (v << 2)); };
  int64_t ex = static_cast<int64_t>(lx & 0x7F), ey = static_cast<int64_t>(ly & 0x7F);
  // A nibble above 9, or a zero exponent or leading digit (a negative term), is left.
  int64_t short_or_zero = (ex - 1) | (ey - 1) | (static_cast<int64_t>(dx >> 60) - 1) |
                          (static_cast<int64_t>(dy >> 60) - 1);
  if (((above_nine(dx) | above_nine(dy)) & 0x8888888888888888ull) != 0 || short_or_zero < 0)
      [[unlikely]]
    return false;
  bool x_big = ex >= ey;
  uint64_t big = x_big ? dx : dy, small = x_big ? dy : dx;
  uint64_t head = x_big ? lx : ly, other = x_big ? ly : lx;
  uint64_t shift = static_cast<uint64_t>(x_big ? ex - ey : ey - ex) * 4;
  // The smaller exponent 16 or more places down, or a digit of it moved below position 3.
  if (shift >= 64 || (small & ((uint64_t{1} << shift) - 1)) != 0) [[unlikely]]
    return false;
  small >>= shift;
  constexpr uint64_t kCarries = 0x1111111111111110ull;  // bit 0 of nibbles 1..15
  if (((head ^ other) & 0x80) == 0) {
    uint64_t t1 = big + 0x6666666666666666ull, t2 = t1 + small;
    uint64_t carried = t2 < t1 ? 1 : 0;             // out of position 18
    uint64_t kept = ~(t2 ^ t1 ^ small) & kCarries;  // above each nibble that did not carry
    uint64_t sum = t2 - ((kept >> 3) | ((carried ^ 1) << 61)) * 3;
    if (carried == 0) {
      StoreShort(head, 0, sum, r);
      return true;
    }
    if ((head & 0x7F) == 127) [[unlikely]]
      return false;
    StoreShort(head + 1, (sum & 0xF) << 4, (sum >> 4) | (uint64_t{1} << 60), r);
    return true;
  }
  if (big < small) {  // equal exponents, the second magnitude the larger: its sign
    std::swap(big, small);
    head = other;
  }
  uint64_t t = big - small;
  uint64_t difference = t - (((big ^ small ^ t) & kCarries) >> 3) * 3;  // borrowed nibbles
  if (difference == 0) {
    r = Decimal{};
    return true;
  }
  uint64_t up = static_cast<uint64_t>(std::countl_zero(difference)) >> 2;  // leading zeros
  int64_t exp = static_cast<int64_t>(head & 0x7F) - static_cast<int64_t>(up);
  StoreShort(exp <= 0 ? 0 : (head & 0x80) | static_cast<uint64_t>(exp), 0, difference << (4 * up),
             r);
  return true;
}

}  // namespace

DecimalStatus DecimalAddQuiet(const Decimal& x, const Decimal& y, Decimal& r) {
  if (ShortSum<false>(x, y, r)) [[likely]]
    return DecimalStatus::kOk;
  return LongSum<false>(x, y, r);
}

DecimalStatus DecimalSubQuiet(const Decimal& x, const Decimal& y, Decimal& r) {
  if (ShortSum<true>(x, y, r)) [[likely]]
    return DecimalStatus::kOk;
  return LongSum<true>(x, y, r);
}

namespace {

// The product of two mantissas of at most 9 significant digits each (x1 * 10^9 and y1 * 10^9):
// exact, nothing rounds.
[[gnu::always_inline]] inline DecimalStatus ShortProduct(uint64_t x1, uint64_t y1, int exp,
                                                         bool neg, Decimal& r) {
  uint64_t product = x1 * y1;
  bool short_product = product < kMantMin;
  return Finish(short_product ? product * 10 : product, exp - (short_product ? 1 : 0), neg, r);
}

// The 36-digit product of the mantissas x1 * 10^9 + x0 and y1 * 10^9 + y0 (9-digit halves),
// rounded to 18 digits, packed with exponent exp + adjust.
[[gnu::always_inline]] inline DecimalStatus Product(uint64_t x1, uint64_t x0, uint64_t y1,
                                                    uint64_t y0, int exp, bool neg, Decimal& r) {
  if ((x0 | y0) == 0) return ShortProduct(x1, y1, exp, neg, r);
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

// A product of two operands whose leading digits are not 0, one of them at least with a digit
// among positions 1..9: every half converted.
[[gnu::noinline]] DecimalStatus LongProduct(const Decimal& x, const Decimal& y, Decimal& r) {
  unsigned hx = x.bytes[0], hy = y.bytes[0];
  return Product(decimal_detail::HighNine(x), decimal_detail::LowNine(x),
                 decimal_detail::HighNine(y), decimal_detail::LowNine(y),
                 static_cast<int>((hx & 0x7F) + (hy & 0x7F)) - 63, ((hx ^ hy) & 0x80) != 0, r);
}

// x * y for two non-zero operands whose leading digits are not 0; the rest goes to MulGeneral.
// The halves are read with a damaged nibble counting as 9, as MulGeneral reads them, so the
// digits need no test. Operands of at most 9 significant digits need only their high halves;
// the others take LongProduct.
[[gnu::always_inline]] inline DecimalStatus ProductRest(const Decimal& x, const Decimal& y,
                                                        Decimal& r) {
  unsigned hx = x.bytes[0], hy = y.bytes[0];
  uint64_t x1 = decimal_detail::HighNine(x), y1 = decimal_detail::HighNine(y);
  int64_t odd = (static_cast<int64_t>(hx & 0x7F) - 1) | (static_cast<int64_t>(hy & 0x7F) - 1) |
                (static_cast<int64_t>(x1) - static_cast<int64_t>(kPow10[8])) |
                (static_cast<int64_t>(y1) - static_cast<int64_t>(kPow10[8]));
  if (odd < 0)  // a zero exponent or a leading digit 0
    return MulGeneral(x, y, r);
  // Positions 1..9 (bits 8..43 of the first eight bytes) are only tested against 0.
  uint64_t lows = decimal_detail::LoadWord(x).low | decimal_detail::LoadWord(y).low;
  if ((lows & 0x00000FFFFFFFFF00ull) != 0) return LongProduct(x, y, r);
  return ShortProduct(x1, y1, static_cast<int>((hx & 0x7F) + (hy & 0x7F)) - 63,
                      ((hx ^ hy) & 0x80) != 0, r);
}

[[gnu::noinline]] DecimalStatus ProductRestQuiet(const Decimal& x, const Decimal& y, Decimal& r) {
  return ProductRest(x, y, r);
}
[[gnu::noinline]] void ProductRestChecked(const Decimal& x, const Decimal& y, Decimal& r) {
  DecimalCheck(ProductRest(x, y, r));
}

// The tables of the short product, in one block so that one address reaches them all:
// place[k][b] is BCD byte b at the place 100^k (k = 0..3, a nibble above 9 counting as 9, as
// everywhere); place[3] has bit 31 set when the leading digit, the high nibble, is 0, and so
// has lead6[b], which is place[2][b] for the leading byte of six digits; exponent[b] is the
// exponent of a head byte b, 0x4000 for a zero; bcd4[v] is the packed BCD of v = 0..9999.
struct ShortProductTable {
  uint32_t place[4][256];
  uint32_t lead6[256];
  uint16_t exponent[256];
  uint16_t bcd4[10000];
  constexpr ShortProductTable() : place(), lead6(), exponent(), bcd4() {
    for (int i = 0; i < 256; ++i) {
      for (int k = 0; k < 4; ++k) place[k][i] = decimal_detail::kBcdHalf.low[k][i];
      uint32_t lead_zero = i < 0x10 ? 0x80000000u : 0;
      place[3][i] |= lead_zero;
      lead6[i] = place[2][i] | lead_zero;
      exponent[i] = static_cast<uint16_t>((i & 0x7F) == 0 ? 0x4000 : i & 0x7F);
    }
    for (int i = 0; i < 10000; ++i) bcd4[i] = decimal_detail::kBcd4.of[i];
  }
};
constexpr ShortProductTable kShortProduct{};

// q * 109951163 >> 40 is q / 10000 for every q below 10^8 (the multiplier is 2^40 / 10^4
// rounded up by 2224 / 10^4, which adds less than q * 2224 / 2^40 < 1 / 10^4 to the quotient),
// and it fits the multiplication's 32-bit immediate, so it needs no register of its own.
constexpr uint64_t kTenThousandth = 109951163;
static_assert(kTenThousandth * 10000 - (uint64_t{1} << 40) == 2224 &&
              kPow10[8] * 2224 < (uint64_t{1} << 40));

// The entry test of a short road and the sign and exponent byte of its product at full length
// (one less without its last digit, as the road takes off): false for a digit under
// `low_digits` (bits of the first eight bytes, tested first, so that the longer products leave
// at once), a zero exponent, or one whose product (that exponent, or one less) falls outside
// 1..127.
[[gnu::always_inline]] inline bool ShortHead(const Decimal& x, const Decimal& y,
                                             uint64_t low_digits, uint64_t& head) {
  uint64_t lx = decimal_detail::LoadWord(x).low, ly = decimal_detail::LoadWord(y).low;
  if (((lx | ly) & low_digits) != 0) [[unlikely]]
    return false;
  unsigned exponents = unsigned{kShortProduct.exponent[x.bytes[0]]} +
                       kShortProduct.exponent[y.bytes[0]];  // the product's exponent + 63
  if (exponents - 65 > 125) [[unlikely]]
    return false;
  head = ((lx ^ ly) & 0x80) + exponents - 63;
  return true;
}

// A product p without its last digit (below `full`, 10^15 or 10^11 on the roads) moves up one
// place and the exponent in `head` down one: nine times p added under a mask (the test is as
// likely either way, and a branch would miss). The mask is the sign of p - full spread over the
// word (p is below 2^63): one subtraction and one shift, where a compare gave its flag and then
// had to negate it. The sign bit and the exponent's range are untouched.
[[gnu::always_inline]] inline uint64_t FullLength(uint64_t p, uint64_t full, uint64_t& head) {
  uint64_t short_mask = static_cast<uint64_t>(static_cast<int64_t>(p - full) >> 63);
  head += short_mask;
  return p + ((p * 9) & short_mask);
}

// Positions 18..13 (bytes 7..9) as a binary integer, any nibble above 9 counting as 9; bit 31
// set when the leading digit is 0.
inline uint32_t TopSix(const Decimal& x) {
  const uint8_t* b = x.bytes;
  const auto& t = kShortProduct.place;
  return t[0][b[7]] + t[1][b[8]] + kShortProduct.lead6[b[9]];
}

// Positions 18..3 of a product of 16 digits, 10^15 <= p < 10^16, after `head` (its sign and
// exponent) in bits 0..7, as the two words of the ten bytes.
[[gnu::always_inline]] inline decimal_detail::Word SixteenDigits(uint64_t p, uint64_t head) {
  uint64_t high = p / kPow10[8], low = p - high * kPow10[8];
  // Both halves are below 10^8: split through kTenThousandth.
  uint64_t low_up = (low * kTenThousandth) >> 40, high_up = (high * kTenThousandth) >> 40;
  const auto& bcd4 = kShortProduct.bcd4;
  uint64_t digits = head | uint64_t{bcd4[low - low_up * 10000]} << 16 |
                    uint64_t{bcd4[low_up]} << 32 | uint64_t{bcd4[high - high_up * 10000]} << 48;
  return {digits, bcd4[high_up]};  // positions 3..18 in bits 16..79
}

// Positions 18..7 of a product of 12 digits, 10^11 <= p < 10^12, after `head`, as the two
// words of the ten bytes (positions 6..1 zero).
[[gnu::always_inline]] inline decimal_detail::Word TwelveDigits(uint64_t p, uint64_t head) {
  // p / 10^8 as (p / 2^8) / 5^8: below 2^32 once shifted, so that one multiplication by a
  // 32-bit immediate gives the quotient (exact below 10^12, checked here as for 10^4 above).
  constexpr uint64_t kFifthsEight = 1441151881;  // 2^49 / 5^8 rounded up
  constexpr uint64_t kShiftedEnd = (kPow10[12] - 1) >> 8;
  static_assert(kFifthsEight * 390625 >= (uint64_t{1} << 49) &&
                kShiftedEnd * (kFifthsEight * 390625 - (uint64_t{1} << 49)) < (uint64_t{1} << 49) &&
                kShiftedEnd <= ~uint64_t{0} / kFifthsEight);
  uint64_t high = ((p >> 8) * kFifthsEight) >> 49, low = p - high * kPow10[8];
  uint64_t low_up = (low * kTenThousandth) >> 40;
  const auto& bcd4 = kShortProduct.bcd4;
  uint64_t digits =
      head | uint64_t{bcd4[low - low_up * 10000]} << 32 | uint64_t{bcd4[low_up]} << 48;
  return {digits, bcd4[high]};  // positions 7..18 in bits 32..79
}

// The product of a price and a quantity or rate in one short pass: two operands whose digits
// all lie in positions 11..18 (at most 8 significant digits), leading digits not 0, and whose
// exponents sum to a result exponent that can neither overflow nor underflow. Returns false,
// having written nothing, for every other pair. Their mantissas m * 10^10 give the exact
// product P * 10^20 of 15 or 16 digits, which needs no rounding and is stored at positions
// 18..3 (positions 2 and 1 are 0). When positions 11 and 12 are 0 as well (at most six digits
// each: every price below 10,000.00 times a quantity or rate of up to six digits), the six
// leading digits m6 = m8 / 100 give P / 10^4 of 11 or 12 digits, which splits in fewer steps
// (multiplications by immediates alone, one group of four digits known to be 0).
[[gnu::always_inline]] inline bool ShortProduct(const Decimal& x, const Decimal& y, Decimal& r) {
  uint64_t head;
  if (!ShortHead(x, y, 0x0000FFFFFFFFFF00ull, head)) [[unlikely]]  // positions 1..10 (bytes 1..5)
    return false;
  uint64_t x6 = TopSix(x), y6 = TopSix(y);
  if (((x6 | y6) & 0x80000000u) != 0) [[unlikely]]  // a leading digit 0
    return false;
  if (((decimal_detail::LoadWord(x).low | decimal_detail::LoadWord(y).low) &
       0x00FF000000000000ull) == 0) [[likely]] {
    uint64_t product = FullLength(x6 * y6, kPow10[11], head);  // 10^11 <= P / 10^4 < 10^12
    decimal_detail::StoreWord(TwelveDigits(product, head), r);
    return true;
  }
  const auto& units = kShortProduct.place[0];
  uint64_t x8 = x6 * 100 + units[x.bytes[6]], y8 = y6 * 100 + units[y.bytes[6]];
  uint64_t product = FullLength(x8 * y8, kPow10[15], head);  // 10^15 <= P < 10^16
  decimal_detail::StoreWord(SixteenDigits(product, head), r);
  return true;
}

}  // namespace

DecimalStatus DecimalMulQuiet(const Decimal& x, const Decimal& y, Decimal& r) {
  if (ShortProduct(x, y, r)) [[likely]]
    return DecimalStatus::kOk;
  return ProductRestQuiet(x, y, r);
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
  if (ShortSum<false>(x, y, r)) [[likely]]
    return;
  LongSumChecked<false>(x, y, r);
}
void DecimalSub(const Decimal& x, const Decimal& y, Decimal& r) {
  if (ShortSum<true>(x, y, r)) [[likely]]
    return;
  LongSumChecked<true>(x, y, r);
}
void DecimalMul(const Decimal& x, const Decimal& y, Decimal& r) {
  if (ShortProduct(x, y, r)) [[likely]]
    return;
  ProductRestChecked(x, y, r);
}
void DecimalDiv(const Decimal& x, const Decimal& y, Decimal& r) {
  DecimalCheck(DecimalDivQuiet(x, y, r));
}

}  // namespace stockhand
