// The digit-by-digit model used by the differential test (see decimal_reference.h).
#include "decimal/decimal_reference.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace stockhand::reference {
namespace {

// A value read from its ten bytes: dig[1..18] are the digit positions.
struct Value {
  bool zero;
  bool neg;
  // Biased by 63: the value is 0.d18 d17 ... d1 times 10^(e - 63), so 1 has e = 64, dig[18] = 1
  // and zeros below.
  int e;
  int dig[19];
};

Value Read(const Decimal& x) {
  Value v{};
  v.e = x.bytes[0] & 0x7F;
  v.zero = v.e == 0;
  // Dropping the sign of a zero here lets Compare find two zeros equal whatever their sign bits.
  v.neg = !v.zero && (x.bytes[0] & 0x80);
  for (int p = 1; p <= 18; ++p) {
    uint8_t b = x.bytes[(p + 1) / 2];
    v.dig[p] = (p % 2 == 1) ? (b & 0x0F) : (b >> 4);
  }
  return v;
}

// Packs dig[1..18]; an exponent of 0 or less leaves byte 0 = 0 with the digits.
Outcome Write(bool neg, int e, const int* dig) {
  Outcome out;
  if (e >= 128) {
    out.status = DecimalStatus::kOverflow;
    return out;
  }
  for (int p = 1; p <= 18; ++p) {
    uint8_t& b = out.value.bytes[(p + 1) / 2];
    // The nibbles are ORed in, two positions to a byte, so each digit must already be reduced to
    // 0..9.
    b = static_cast<uint8_t>((p % 2 == 1) ? (b | dig[p]) : (b | (dig[p] << 4)));
  }
  out.value.bytes[0] = e <= 0 ? 0 : static_cast<uint8_t>((neg ? 0x80 : 0) | e);
  return out;
}

// The other operand of a sum with zero passes through digit for digit, neither rounded nor
// normalised. A zero keeps its digits but loses its sign bit.
Outcome Copy(const Decimal& y, bool flip) {
  Outcome out;
  out.value = y;
  if ((y.bytes[0] & 0x7F) == 0) {
    out.value.bytes[0] = 0;
  } else if (flip) {
    out.value.bytes[0] ^= 0x80;
  }
  return out;
}

// Adds 1 at position `from` of w[] and carries upward to position `top`.
void Increment(int* w, int from, int top) {
  for (int p = from; p <= top; ++p) {
    if (++w[p] < 10) return;
    w[p] = 0;
  }
}

// Positions 1..18 of w hold the operand digits, 0 the guard digit and 19 the carry out. Both signs
// of result share the rounding at the end.
Outcome AddSigned(const Decimal& x, const Decimal& y, bool flip) {
  Value vx = Read(x), vy = Read(y);
  if (vx.zero) return Copy(y, flip);
  if (vy.zero) return Copy(x, false);
  if (flip) vy.neg = !vy.neg;
  const Value& big = vx.e >= vy.e ? vx : vy;
  const Value& small = vx.e >= vy.e ? vy : vx;
  int w[20] = {}, s[20] = {};
  for (int p = 1; p <= 18; ++p) w[p] = big.dig[p];
  int d = big.e - small.e;
  // At d = 18 the leading digit of `small` lands on the guard position and can still round the
  // sum; from 19 on it adds nothing. Digits shifted below position 0 are dropped, not remembered.
  if (d <= 18)
    for (int p = 1; p <= 18; ++p)
      if (p - d >= 0) s[p - d] = small.dig[p];
  int e = big.e;
  bool neg = big.neg;
  if (big.neg == small.neg) {
    int carry = 0;
    for (int p = 0; p <= 18; ++p) {
      int t = w[p] + s[p] + carry;
      w[p] = t % 10;
      carry = t / 10;
    }
    if (carry) {
      w[19] = 1;
      ++e;
    }
  } else {
    // `big` was chosen by exponent alone, so with equal exponents its digits may be the smaller
    // ones. Subtracting the smaller from the larger leaves no final borrow.
    int cmp = 0;
    for (int p = 18; p >= 0 && cmp == 0; --p)
      if (w[p] != s[p]) cmp = w[p] > s[p] ? 1 : -1;
    int* hi = cmp >= 0 ? w : s;
    int* lo = cmp >= 0 ? s : w;
    if (cmp < 0) neg = small.neg;
    int borrow = 0, diff[20] = {};
    for (int p = 0; p <= 18; ++p) {
      int t = hi[p] - lo[p] - borrow;
      borrow = t < 0;
      diff[p] = t < 0 ? t + 10 : t;
    }
    std::memcpy(w, diff, sizeof diff);
  }
  if (w[19]) {
    // With 19 digits the rounding digit is position 1, not the guard; e was already raised with
    // the carry.
    if (w[1] >= 5) Increment(w, 2, 19);
    for (int p = 1; p <= 18; ++p) w[p] = w[p + 1];
  } else if (w[18]) {
    if (w[0] >= 5) Increment(w, 1, 19);
    // Reached when eighteen nines round up: the 1 in position 19 moves down to 18.
    if (w[19]) {
      for (int p = 1; p <= 18; ++p) w[p] = w[p + 1];
      ++e;
    }
  } else {
    bool any = false;
    for (int p = 0; p <= 18; ++p) any = any || w[p];
    if (!any) return Outcome{};
    // After cancellation the guard digit moves up into position 1, so nothing is rounded. For 1 -
    // 0.5, one shift brings the 5 to position 18 and e from 64 to 63. The test above guarantees
    // the loop ends.
    while (w[18] == 0) {
      for (int p = 18; p >= 1; --p) w[p] = w[p - 1];
      w[0] = 0;
      --e;
    }
  }
  return Write(neg, e, w);
}

// The 18 digits as an integer, built digit by digit.
unsigned __int128 Mantissa(const Value& v) {
  unsigned __int128 m = 0;
  for (int p = 18; p >= 1; --p) m = m * 10 + static_cast<unsigned>(v.dig[p]);
  return m;
}

}  // namespace

Outcome Add(const Decimal& x, const Decimal& y) {
  return AddSigned(x, y, false);
}
Outcome Sub(const Decimal& x, const Decimal& y) {
  return AddSigned(x, y, true);
}

Outcome Mul(const Decimal& x, const Decimal& y) {
  Value vx = Read(x), vy = Read(y);
  if (vx.zero || vy.zero) {
    Outcome out;
    // The digits come from y even when x is the zero operand.
    out.value = y;
    out.value.bytes[0] = 0;
    return out;
  }
  int prod[38] = {};
  for (int j = 1; j <= 18; ++j)
    for (int i = 1; i <= 18; ++i) prod[i + j - 1] += vx.dig[i] * vy.dig[j];
  for (int p = 1; p <= 36; ++p) {
    prod[p + 1] += prod[p] / 10;
    prod[p] %= 10;
  }
  // Two normalised mantissas give 35 or 36 digits. For 1 * 1 the product is 10^34, 35 digits, so
  // prod[36] is 0 and e = 64 + 64 - 63 - 1 = 64.
  int adjust = prod[36] == 0 ? -1 : 0;
  int low = prod[36] == 0 ? 18 : 19;  // position of the lowest kept digit
  int res[20] = {};
  for (int p = 1; p <= 18; ++p) res[p] = prod[low + p - 1];
  if (prod[low - 1] >= 5) Increment(res, 1, 19);
  if (res[19]) {
    std::memset(res, 0, sizeof res);
    res[18] = 1;
    ++adjust;
  }
  return Write(vx.neg != vy.neg, vx.e + vy.e - 63 + adjust, res);
}

Outcome Div(const Decimal& x, const Decimal& y) {
  Value vx = Read(x), vy = Read(y);
  Outcome out;
  if (vy.zero) {
    out.status = DecimalStatus::kDivisionByZero;
    return out;
  }
  if (vx.zero) return out;
  unsigned __int128 rem = Mantissa(vx), divisor = Mantissa(vy);
  int q[20] = {};
  // Long division by repeated subtraction; q[1] is the units digit of the mantissa quotient, at
  // most 9 for normalised operands.
  for (int k = 1; k <= 19; ++k) {
    while (rem >= divisor) {
      rem -= divisor;
      ++q[k];
    }
    rem *= 10;
  }
  int res[20] = {};
  int adjust = 0;
  // The dividend's mantissa is the smaller, so all 18 digits after q1 are kept and none is left to
  // round on: this case truncates. For 1 / 2, q2 = 5 and e = 64 - 64 + 64 - 1 = 63.
  if (q[1] == 0) {
    for (int p = 1; p <= 18; ++p) res[p] = q[20 - p];  // q2..q19
    adjust = 1;
  } else {
    for (int p = 1; p <= 18; ++p) res[p] = q[19 - p];  // q1..q18
    if (q[19] >= 5) Increment(res, 1, 19);
  }
  return Write(vx.neg != vy.neg, vx.e - vy.e + 64 - adjust, res);
}

int Compare(const Decimal& x, const Decimal& y) {
  Value vx = Read(x), vy = Read(y);
  if (vx.neg != vy.neg) return vx.neg ? -1 : 1;
  int order = 0;
  // Exponents can decide before digits because normalised values have a non-zero d18.
  if (vx.e != vy.e) {
    order = vx.e > vy.e ? 1 : -1;
  } else if (!vx.zero) {
    for (int p = 18; p >= 1 && order == 0; --p)
      if (vx.dig[p] != vy.dig[p]) order = vx.dig[p] > vy.dig[p] ? 1 : -1;
  }
  return vx.neg ? -order : order;
}

Decimal FromLong(int32_t n) {
  if (n == 0) return Decimal{};
  // Widened before negating, since -2147483648 has no positive int32_t counterpart.
  std::string text = std::to_string(n < 0 ? -static_cast<int64_t>(n) : static_cast<int64_t>(n));
  int dig[19] = {};
  for (size_t i = 0; i < text.size(); ++i) dig[18 - i] = text[i] - '0';
  return Write(n < 0, 63 + static_cast<int>(text.size()), dig).value;
}

Outcome FromFloat(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10e", v);  // "-d.dddddddddde+XX"
  const char* p = text + (text[0] == '-');
  if (*p == 'n' || *p == '0') return Outcome{};
  if (*p == 'i') return Outcome{DecimalStatus::kOverflow, {}};
  int dig[19] = {};
  dig[18] = *p - '0';
  // p[1] is the point and p[12] the 'e', hence the offsets 2 and 13. 250 prints as
  // 2.5000000000e+02, giving e = 63 + 2 + 1 = 66.
  for (int i = 0; i < 10; ++i) dig[17 - i] = p[2 + i] - '0';
  int power = std::atoi(p + 13);
  return Write(text[0] == '-', 63 + power + 1, dig);
}

double ToFloat(const Decimal& x) {
  Value v = Read(x);
  if (v.zero) return 0.0;
  std::string text = v.neg ? "-0." : "0.";
  // Only the top twelve digits take part; the lower six are cut off, not rounded.
  for (int p = 18; p >= 7; --p) text += static_cast<char>('0' + v.dig[p]);
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "E%+03d", v.e - 63);
  return std::strtod((text + exponent).c_str(), nullptr);
}

Decimal Int(const Decimal& x) {
  Value v = Read(x);
  if (v.e < 64) return Decimal{};
  if (v.e >= 81) return x;
  Decimal r = x;
  // Clears the digits after the point, truncating toward zero: 250.75 has e = 66, so positions
  // 1..15 go and 2, 5, 0 stay.
  for (int p = 1; p <= 81 - v.e; ++p) v.dig[p] = 0;
  Decimal digits = Write(v.neg, v.e, v.dig).value;
  std::memcpy(r.bytes + 1, digits.bytes + 1, 9);
  return r;
}

Decimal Frac(const Decimal& x) {
  return Sub(x, Int(x)).value;
}

DecimalStatus ToInteger(const Decimal& x, bool round, int32_t& out) {
  Value v = Read(x);
  int64_t mag = 0;
  int above = v.zero ? 0 : v.e - 63;
  for (int i = 0; i < above; ++i) {
    // Checked before each multiplication, so mag cannot overflow and dig is not read below
    // position 1.
    if (i >= 18 || mag > 2147483647) return DecimalStatus::kIntegerRange;
    mag = mag * 10 + v.dig[18 - i];
  }
  if (mag > 2147483647) return DecimalStatus::kIntegerRange;
  // Rounds halves away from zero; above = 0 lets 0.5 become 1, while 0.05 (above = -1) stays 0.
  if (round && above >= 0 && above < 18 && !v.zero && v.dig[18 - above] >= 5) ++mag;
  if (mag > 2147483647) return DecimalStatus::kIntegerRange;
  out = static_cast<int32_t>(v.neg ? -mag : mag);
  return DecimalStatus::kOk;
}

std::string Format(const Decimal& x, int width, int places) {
  Value v = Read(x);
  std::string digits = v.zero ? std::string(18, '0') : DigitText(x);
  int n = v.zero ? 0 : v.e - 63;  // digits before the point
  std::string whole, frac;
  if (n >= 18) {
    whole = digits + std::string(n - 18, '0');
  } else if (n > 0) {
    whole = digits.substr(0, n);
    frac = digits.substr(n);
  } else {
    whole = "0";
    frac = std::string(-n, '0') + digits;
  }
  bool up = static_cast<int>(frac.size()) > places && frac[places] >= '5';
  frac.resize(places, '0');
  std::string all = whole + frac;
  if (up) {
    // Carries through the text without its point: 9.996 to 2 places goes from "999" to "000", then
    // "1000", and splits into "10" and "00".
    int i = static_cast<int>(all.size()) - 1;
    while (i >= 0 && all[i] == '9') all[i--] = '0';
    if (i < 0) {
      all.insert(all.begin(), '1');
    } else {
      ++all[i];
    }
  }
  whole = all.substr(0, all.size() - places);
  frac = all.substr(all.size() - places);
  size_t first = whole.find_first_not_of('0');
  whole = first == std::string::npos ? "0" : whole.substr(first);
  std::string text = (v.neg ? "-" : "") + whole + (places > 0 ? "." + frac : "");
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
  if (text.size() > 255) text.resize(255);
  return text;
}

std::string DigitText(const Decimal& x) {
  Value v = Read(x);
  std::string s;
  for (int p = 18; p >= 1; --p) s += static_cast<char>('0' + v.dig[p]);
  return s;
}

}  // namespace stockhand::reference
