// Ten-byte packed-decimal numbers: every price, rate and bill amount of the store.
//
// A Decimal is stored byte for byte in PARTS, CLASS.KVX and the bill, so the packed form below is
// a file format as much as a number:
//
//   BYTE   CONTENTS
//   0      bit 7: sign (1 = negative); bits 0-6: exponent e, 1..127; e = 0 means zero
//   1..9   18 BCD digits, two per byte: byte k holds digit position 2k in its high nibble and
//          position 2k-1 in its low nibble; position 18 (high nibble of byte 9) is the most
//          significant digit, position 1 (low nibble of byte 1) the least significant
//
//   value = 0.d18 d17 ... d1 x 10^(e - 63)
//
// Invariants of every result:
//   1. A non-zero value is normalised: d18 != 0.
//   2. Zero is any value whose exponent bits are 0 (a written zero has byte 0 = 0); the digit
//      bytes of a zero are ignored by every operation. Zeros made from nothing are ten zero bytes,
//      but a zero from underflow keeps the digits that were computed, DecimalMul whose first
//      operand is zero keeps the second operand's digit bytes, and DecimalParse keeps the digits it
//      had placed when it fails.
//   3. No zero carries the sign bit.
//
// Results are exact to the byte: additions round half up on one guard digit, products round half
// up on the first dropped digit, quotients keep 18 of 19 developed digits (rounded on the 19th
// only when the first is non-zero). Operands are passed by reference and the result variable may
// be the same variable as either operand: each operation reads its operands completely first.
//
// Failures. Overflow (an exponent of 128 or more), a zero divisor, and a magnitude beyond the
// 32-bit range in DecimalRound / DecimalTrunc are run-time error 200. The quiet functions
// (suffix Quiet) report them through a DecimalStatus and never stop; the plain functions stop the
// program at once through ExitWithMessage(200, ...), after the registered exit hooks (terminal
// restore, engine close) have run. Underflow gives zero silently. DecimalParse reports bad text
// only through its Code.
//
// Damaged stored values (a nibble above 9, a leading digit 0) are read defensively and never
// crash: a nibble above 9 counts as 9 and a leading 0 digit is shifted out, so the results of
// the four operations are well-formed again, except where an operation copies an operand: a sum
// with a zero is the other operand's bytes as they are (its sign flipped for a difference), and a
// zero product keeps the second operand's digit bytes. DecimalCompare, DecimalAbs and DecimalInt
// look at the bytes as they are.
//
// Nothing allocates and no state is kept between calls; the functions may be called from any
// thread on distinct variables.
#pragma once

#include <cstdint>
#include <string_view>

namespace stockhand {

inline constexpr int kDecimalBytes = 10;
inline constexpr int kDecimalDigits = 18;
inline constexpr int kDecimalBias = 63;
// DecimalFormat never yields more characters than this (a longer text is cut at the end).
inline constexpr int kDecimalTextCapacity = 255;

// The stored form itself: exactly the ten bytes, trivially copyable. Records copy it byte for byte
// with DecimalToBytes / DecimalFromBytes. A value-initialised Decimal ({}) is zero.
struct Decimal {
  uint8_t bytes[kDecimalBytes];
};
static_assert(sizeof(Decimal) == kDecimalBytes);

inline Decimal DecimalFromBytes(const uint8_t* src) {
  Decimal d;
  for (int i = 0; i < kDecimalBytes; ++i) d.bytes[i] = src[i];
  return d;
}
inline void DecimalToBytes(const Decimal& x, uint8_t* dst) {
  for (int i = 0; i < kDecimalBytes; ++i) dst[i] = x.bytes[i];
}
// True when the two values have identical bytes (not the numeric test: see DecimalEqual).
inline bool DecimalSameBytes(const Decimal& a, const Decimal& b) {
  for (int i = 0; i < kDecimalBytes; ++i)
    if (a.bytes[i] != b.bytes[i]) return false;
  return true;
}
// Zero is decided from byte 0 alone: its exponent bits are 0 (a stray sign bit on a zero, which
// no operation writes, is ignored).
inline bool DecimalIsZero(const Decimal& x) {
  return (x.bytes[0] & 0x7F) == 0;
}
inline bool DecimalIsNegative(const Decimal& x) {
  return (x.bytes[0] & 0x80) != 0 && !DecimalIsZero(x);
}
// The biased exponent, 0 for zero.
inline int DecimalExponent(const Decimal& x) {
  return x.bytes[0] & 0x7F;
}

enum class DecimalStatus : uint8_t {
  kOk = 0,
  kOverflow,        // exponent of 128 or more
  kDivisionByZero,  // zero divisor
  kIntegerRange,    // magnitude above 2147483647 in DecimalRound / DecimalTrunc
};

// The one-line message of the fatal stop for a failed status ("" for kOk).
std::string_view DecimalStatusMessage(DecimalStatus status);

// Ends the program with exit code 200 and DecimalStatusMessage(status), unless status is kOk.
void DecimalCheck(DecimalStatus status);

// ---- Arithmetic. On a failed status the quiet forms leave r unchanged. ----

// r := x + y.
[[nodiscard]] DecimalStatus DecimalAddQuiet(const Decimal& x, const Decimal& y, Decimal& r);
// r := x - y: y with its sign flipped (a zero stays zero), then added.
[[nodiscard]] DecimalStatus DecimalSubQuiet(const Decimal& x, const Decimal& y, Decimal& r);
// r := x * y.
[[nodiscard]] DecimalStatus DecimalMulQuiet(const Decimal& x, const Decimal& y, Decimal& r);
// r := x / y.
[[nodiscard]] DecimalStatus DecimalDivQuiet(const Decimal& x, const Decimal& y, Decimal& r);

void DecimalAdd(const Decimal& x, const Decimal& y, Decimal& r);
void DecimalSub(const Decimal& x, const Decimal& y, Decimal& r);
void DecimalMul(const Decimal& x, const Decimal& y, Decimal& r);
void DecimalDiv(const Decimal& x, const Decimal& y, Decimal& r);

// ---- Comparisons ----

// -1, 0 or 1 as x is less than, equal to or greater than y. Any zero equals any zero; 1 and
// 1.000 are the same bytes and so equal.
int DecimalCompare(const Decimal& x, const Decimal& y);
inline bool DecimalEqual(const Decimal& x, const Decimal& y) {
  return DecimalCompare(x, y) == 0;
}
inline bool DecimalNotEqual(const Decimal& x, const Decimal& y) {
  return DecimalCompare(x, y) != 0;
}
inline bool DecimalGreater(const Decimal& x, const Decimal& y) {
  return DecimalCompare(x, y) > 0;
}
inline bool DecimalGreaterEqual(const Decimal& x, const Decimal& y) {
  return DecimalCompare(x, y) >= 0;
}
inline bool DecimalLess(const Decimal& x, const Decimal& y) {
  return DecimalCompare(x, y) < 0;
}
inline bool DecimalLessEqual(const Decimal& x, const Decimal& y) {
  return DecimalCompare(x, y) <= 0;
}

// ---- Conversions ----

// r := n exactly (0 gives ten zero bytes).
void DecimalFromLong(int32_t n, Decimal& r);

// r := v rounded to nearest at 11 significant digits (positions 7..1 are 0). Every whole number
// of up to 11 digits is exact; 100.0 gives 42 00 .. 00 10. Magnitudes the packed form cannot hold
// give zero below 10^-63; NaN gives zero. Values of 10^64 or more, and infinities, are an
// overflow (DecimalFromFloatQuiet reports it, DecimalFromFloat stops).
[[nodiscard]] DecimalStatus DecimalFromFloatQuiet(double v, Decimal& r);
void DecimalFromFloat(double v, Decimal& r);

// x written with its first 12 digits (truncated) and read back as a double.
double DecimalToFloat(const Decimal& x);

// Reads a number from the first 126 characters of `text`: blanks, an optional sign, digits with
// an optional point (a leading "." is read as "0."), an optional exponent (e/E, optional sign, at
// least one digit). Digits after the 18th significant one are dropped without rounding.
// code = 0 when the whole text is a number; otherwise the 1-based position where reading stopped
// (1 for an empty text), counted in the text as read: its first 126 characters, with the "0"
// put in front of a leading "." counting as position 1, so code <= that length + 1. A complete
// number followed by other characters stays in r; a missing digit or an exponent out of range
// leaves r zero (byte 0 = 0, the digits placed so far kept in bytes 1..9). Any text at all is
// accepted.
void DecimalParse(std::string_view text, Decimal& r, uint16_t& code);

// Fixed-point text, right-aligned: blanks up to `width`, "-" for a negative x, the integer part
// (at least "0"), and with places > 0 a "." and `places` decimals, rounded half up. A narrow
// width never cuts the number; a negative value that rounds to zero keeps its "-" ("-0.00").
struct DecimalText {
  char chars[kDecimalTextCapacity];
  uint8_t length;
  std::string_view view() const { return std::string_view(chars, length); }
};
DecimalText DecimalFormat(const Decimal& x, uint8_t width, uint8_t places);

// ---- Parts of a value ----

// r := |x| (the sign bit cleared).
void DecimalAbs(const Decimal& x, Decimal& r);
// r := x with the digits below the point set to 0 (toward zero); |x| < 1 gives zero.
void DecimalInt(const Decimal& x, Decimal& r);
// r := x - DecimalInt(x), computed with DecimalSub.
void DecimalFrac(const Decimal& x, Decimal& r);

// Integer value half away from zero (only the first digit after the point decides) / toward zero.
[[nodiscard]] DecimalStatus DecimalRoundQuiet(const Decimal& x, int32_t& out);
[[nodiscard]] DecimalStatus DecimalTruncQuiet(const Decimal& x, int32_t& out);
int32_t DecimalRound(const Decimal& x);
int32_t DecimalTrunc(const Decimal& x);

}  // namespace stockhand
