// Conversions from and to integers and binary floating values, and the parts of a value.
#include <charconv>
#include <cstdio>

#include "decimal/decimal_internal.h"

namespace stockhand {

using decimal_detail::Finish;
using decimal_detail::IsZero;
using decimal_detail::kMantMin;
using decimal_detail::kPow10;
using decimal_detail::Unpack;
using decimal_detail::Unpacked;

void DecimalFromLong(int32_t n, Decimal& r) {
  if (n == 0) {
    r = Decimal{};
    return;
  }
  uint64_t mag = n < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(n)) : n;
  int digits = decimal_detail::DigitCount(mag);
  (void)Finish(mag * kPow10[18 - digits], 63 + digits, n < 0, r);
}

// The value is rendered as "d.dddddddddde+XX", rounded to nearest, and its 11 digits placed.
DecimalStatus DecimalFromFloatQuiet(double v, Decimal& r) {
  char text[64];
  auto [end, ec] =
      std::to_chars(text, text + sizeof text - 1, v, std::chars_format::scientific, 10);
  if (ec != std::errc()) return DecimalStatus::kOverflow;
  *end = '\0';
  const char* p = text;
  bool neg = *p == '-';
  if (neg) ++p;
  if (*p < '0' || *p > '9') {  // "inf" or "nan"
    if (*p == 'i') return DecimalStatus::kOverflow;
    r = Decimal{};
    return DecimalStatus::kOk;
  }
  if (*p == '0') {  // only 0.0 renders with a leading 0
    r = Decimal{};
    return DecimalStatus::kOk;
  }
  uint64_t mant = static_cast<uint64_t>(*p++ - '0');
  for (++p; *p >= '0' && *p <= '9'; ++p) mant = mant * 10 + static_cast<uint64_t>(*p - '0');
  int power = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, power);
  return Finish(mant * kPow10[7], 63 + power + 1, neg, r);
}

void DecimalFromFloat(double v, Decimal& r) {
  DecimalCheck(DecimalFromFloatQuiet(v, r));
}

// Reads "-ddddddddddddE-xx": the first 12 digits (truncated) as an integer, scaled.
double DecimalToFloat(const Decimal& x) {
  Unpacked u;
  if (IsZero(x) || !Unpack(x, u)) return 0.0;
  char text[40];
  int len = std::snprintf(text, sizeof text, "%s%llue%d", u.neg ? "-" : "",
                          static_cast<unsigned long long>(u.mant / kPow10[6]), u.exp - 63 - 12);
  double value = 0.0;
  std::from_chars(text, text + len, value);
  return value;
}

void DecimalAbs(const Decimal& x, Decimal& r) {
  r = x;
  r.bytes[0] &= 0x7F;
}

void DecimalInt(const Decimal& x, Decimal& r) {
  int e = x.bytes[0] & 0x7F;
  if (e < 64) {
    r = Decimal{};
    return;
  }
  Decimal v = x;
  int fraction_digits = 81 - e;  // positions 1..fraction_digits lie below the point
  for (int p = 1; p <= fraction_digits; ++p) v.bytes[(p + 1) / 2] &= (p & 1) ? 0xF0 : 0x0F;
  r = v;
}

void DecimalFrac(const Decimal& x, Decimal& r) {
  Decimal whole;
  DecimalInt(x, whole);
  DecimalSub(x, whole, r);
}

namespace {

// |x| split at the point: the integer part (checked against the 32-bit range) and the first
// digit after the point.
DecimalStatus IntegerDigits(const Decimal& x, uint64_t& whole, int& first_fraction, bool& neg) {
  whole = 0;
  first_fraction = 0;
  neg = false;
  Unpacked u;
  if (IsZero(x) || !Unpack(x, u)) return DecimalStatus::kOk;
  neg = u.neg;
  int n = u.exp - 63;  // digits above the point
  if (n > 10) return DecimalStatus::kIntegerRange;
  if (n >= 0) {
    whole = u.mant / kPow10[18 - n];
    first_fraction = static_cast<int>(u.mant / kPow10[17 - n] % 10);
  }
  return whole > 2147483647u ? DecimalStatus::kIntegerRange : DecimalStatus::kOk;
}

DecimalStatus ToInteger(const Decimal& x, bool round, int32_t& out) {
  uint64_t whole;
  int first_fraction;
  bool neg;
  DecimalStatus status = IntegerDigits(x, whole, first_fraction, neg);
  if (status != DecimalStatus::kOk) return status;
  if (round && first_fraction >= 5 && ++whole > 2147483647u) return DecimalStatus::kIntegerRange;
  int32_t mag = static_cast<int32_t>(whole);
  out = neg ? -mag : mag;
  return DecimalStatus::kOk;
}

}  // namespace

DecimalStatus DecimalRoundQuiet(const Decimal& x, int32_t& out) {
  return ToInteger(x, true, out);
}
DecimalStatus DecimalTruncQuiet(const Decimal& x, int32_t& out) {
  return ToInteger(x, false, out);
}

int32_t DecimalRound(const Decimal& x) {
  int32_t v = 0;
  DecimalCheck(DecimalRoundQuiet(x, v));
  return v;
}

int32_t DecimalTrunc(const Decimal& x) {
  int32_t v = 0;
  DecimalCheck(DecimalTruncQuiet(x, v));
  return v;
}

}  // namespace stockhand
