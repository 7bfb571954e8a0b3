// Reading numbers from text and writing them as right-aligned fixed-point text.
#include <bit>
#include <cstring>

#include "decimal/decimal_internal.h"

namespace stockhand {

using decimal_detail::IsNegative;
using decimal_detail::IsZero;
using decimal_detail::kPow10;

namespace {

constexpr size_t kParseLimit = 126;  // characters of the text that take part

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The reading position over the text; `pos` is 0-based. `offset` is 1 when a "0" stands in
// front of a leading "." (positions count from the text with it).
struct Cursor {
  const char* text;
  size_t length;
  size_t pos = 0;
  size_t offset = 0;

  bool AtEnd() const { return pos >= length; }
  bool Is(char c) const { return pos < length && text[pos] == c; }
  bool AtDigit() const { return pos < length && IsDigit(text[pos]); }
  int TakeDigit() { return text[pos++] - '0'; }
  uint16_t Code() const { return static_cast<uint16_t>(pos + offset + 1); }
};

// The significant digits placed so far, from position 18 downward, as packed BCD: the first 16
// in one word, the 17th and 18th beside it.
struct Placed {
  uint64_t first = 0;
  uint32_t rest = 0;
  int count = 0;

  void Add(int d) {
    if (count < 16) {
      first = (first << 4) | static_cast<unsigned>(d);
    } else if (count < 18) {
      rest = (rest << 4) | static_cast<unsigned>(d);
    } else {
      return;  // digits after the 18th are dropped, not rounded
    }
    ++count;
  }
  // r with these digits and byte 0 = `head` (0 for a zero).
  void Store(uint8_t head, Decimal& r) const {
    int extra = count > 16 ? count - 16 : 0;
    decimal_detail::Bcd all = (static_cast<decimal_detail::Bcd>(first) << (4 * extra)) | rest;
    decimal_detail::StoreDigits(all << (4 * (18 - count)), r);
    r.bytes[0] = head;
  }
};

// The exponent part after "e": an optional sign and at least one digit. The magnitude saturates,
// which keeps every out-of-range exponent out of range.
bool ReadExponent(Cursor& in, int& x) {
  bool neg = in.Is('-');
  if (neg || in.Is('+')) ++in.pos;
  if (!in.AtDigit()) return false;
  x = 0;
  while (in.AtDigit()) {
    x = x * 10 + in.TakeDigit();
    if (x > 100000) x = 100000;
  }
  if (neg) x = -x;
  return true;
}

// Blanks, an optional sign and the integer digits. False when no digit follows the sign.
bool ReadWhole(Cursor& in, bool& neg, int& n, Placed& placed) {
  while (in.Is(' ')) ++in.pos;
  neg = in.Is('-');
  if (neg || in.Is('+')) ++in.pos;
  if (!in.AtDigit()) return false;
  while (in.Is('0')) ++in.pos;
  for (; in.AtDigit(); ++n) placed.Add(in.TakeDigit());
  return true;
}

// The common text read in one tight pass: an optional sign, a first digit 1..9, then digits and
// at most one point up to the end, at most 16 digits in all. Every digit is significant and
// placed, the exponent is 63 + the digits before the point, and the Code is 0: exactly what the
// full reading gives. False, with r untouched, for any other text.
bool ReadPlain(const char* p, const char* end, Decimal& r) {
  if (p == end) return false;
  uint8_t sign = *p == '-' ? 0x80 : 0;
  if ((*p == '-' || *p == '+') && ++p == end) return false;
  if (static_cast<unsigned>(*p - '1') > 8) return false;
  uint64_t digits = 0;  // packed BCD, the first digit highest
  int count = 0, whole = -1;
  for (; p != end; ++p) {
    unsigned d = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
    if (d <= 9) {
      digits = (digits << 4) | d;
      ++count;
    } else if (*p == '.' && whole < 0) {
      whole = count;
    } else {
      return false;
    }
  }
  if (count > 16) return false;
  // The first digit to position 18: positions 18..3 fill bytes 9..2, positions 2 and 1 stay 0.
  uint64_t high = digits << (64 - 4 * count);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(r.bytes + 2, &high, 8);
    r.bytes[1] = 0;
  } else {
    decimal_detail::StoreDigits(static_cast<decimal_detail::Bcd>(high) << 8, r);
  }
  r.bytes[0] = static_cast<uint8_t>(sign | (63 + (whole < 0 ? count : whole)));
  return true;
}

}  // namespace

void DecimalParse(std::string_view text, Decimal& r, uint16_t& code) {
  const char* start = text.data();
  size_t length = text.size() < kParseLimit ? text.size() : kParseLimit;
  if (ReadPlain(start, start + length, r)) {
    code = 0;
    return;
  }
  Cursor in{start, length};
  bool neg = false;
  int n = 0, z = 0, x = 0;
  Placed placed;
  if (in.Is('.')) {
    in.offset = 1;  // read as "0.": the integer part is the single 0
  } else if (!ReadWhole(in, neg, n, placed)) {
    r = Decimal{};
    code = in.Code();
    return;
  }
  if (in.Is('.')) {
    ++in.pos;
    if (n == 0)
      for (; in.Is('0'); ++z) ++in.pos;
    while (in.AtDigit()) placed.Add(in.TakeDigit());
  }
  if ((in.Is('e') || in.Is('E')) && (++in.pos, !ReadExponent(in, x))) {
    placed.Store(0, r);
    code = in.Code();
    return;
  }
  int e = x + n - z + 63;
  if (e < 0 || e > 127) {
    placed.Store(0, r);
    code = in.Code();
    return;
  }
  bool zero = placed.count == 0 || e == 0;
  placed.Store(zero ? 0 : static_cast<uint8_t>((neg ? 0x80 : 0) | e), r);
  code = in.AtEnd() ? 0 : in.Code();
}

namespace {

// The shown digit sequence: slot 0 receives a carry out of the top, slots 1..18 hold d18..d1.
// Slot j stands for the place 10^(n - j); slots beyond `last` show as 0.
struct Shown {
  uint8_t slot[19];
  int n;     // places above the point held by d18 (e - 63)
  int last;  // the last slot that is shown from the digits
};

// A damaged nibble shows as 9.
[[gnu::noinline]] void ClampDigits(Shown& s) {
  for (uint8_t& d : s.slot) d = d > 9 ? 9 : d;
}

// Rounds half up on the digit after the first `count` digits, carrying into slot 0.
void RoundShown(Shown& s, int count) {
  s.last = count;
  if (count >= 18 || s.slot[count + 1] < 5) return;
  int j = count;
  while (s.slot[j] == 9) s.slot[j--] = 0;
  ++s.slot[j];
}

}  // namespace

DecimalText DecimalFormat(const Decimal& x, uint8_t width, uint8_t places) {
  Shown s{};
  bool zero = IsZero(x);
  s.n = (zero ? 0 : (x.bytes[0] & 0x7F)) - 63;
  if (!zero) {
    for (int k = 9, j = 1; k >= 1; --k, j += 2) {
      s.slot[j] = static_cast<uint8_t>(x.bytes[k] >> 4);
      s.slot[j + 1] = static_cast<uint8_t>(x.bytes[k] & 0x0F);
    }
    decimal_detail::Bcd digits = decimal_detail::LoadDigits(x);
    if (!decimal_detail::AllDecimal(static_cast<uint64_t>(digits)) ||
        !decimal_detail::AllDecimal(static_cast<uint64_t>(digits >> 64))) [[unlikely]]
      ClampDigits(s);
  }
  // Significant digits shown: the integer digits and `places` decimals. A value wholly below
  // the last shown place's tenth rounds to 0 there and shows no digit at all.
  int count = s.n + places;
  if (count < 0) {
    s.last = -1;
  } else {
    RoundShown(s, count > 18 ? 18 : count);
  }
  int top = s.slot[0] ? s.n : s.n - 1;  // highest place with a shown digit
  int int_digits = top >= 0 ? top + 1 : 1;
  bool neg = IsNegative(x);
  int needed = int_digits + (places > 0 ? places + 1 : 0) + (neg ? 1 : 0);
  int total = needed > width ? needed : width;
  // Written in place when it fits; a longer text is built aside and cut at the capacity.
  char aside[kDecimalTextCapacity + 330];
  DecimalText t;
  char* out = total <= kDecimalTextCapacity ? t.chars : aside;
  char* p = out;
  for (int i = needed; i < width; ++i) *p++ = ' ';
  if (neg) *p++ = '-';
  int j = s.n - (int_digits - 1);  // the slot of the first integer place
  for (int i = 0; i < int_digits + places; ++i, ++j) {
    if (i == int_digits) *p++ = '.';
    *p++ = static_cast<char>('0' + (j >= 0 && j <= s.last ? s.slot[j] : 0));
  }
  t.length = static_cast<uint8_t>(total <= kDecimalTextCapacity ? total : kDecimalTextCapacity);
  if (out == aside) std::memcpy(t.chars, aside, kDecimalTextCapacity);
  return t;
}

}  // namespace stockhand
