// Random operands through every operation, each result compared byte for byte with the
// digit-by-digit model of decimal_reference.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "decimal/decimal.h"
#include "decimal/decimal_reference.h"
#include "decimal/decimal_test_support.h"

namespace stockhand {
namespace {

using testing_support::Hex;

// Operands that reach the corners: zeros with and without digits, trailing zeros (alignment),
// runs of 9 (carries), exponents near both ends (overflow, underflow).
class Operands {
 public:
  explicit Operands(uint64_t seed) : rng_(seed) {}

  int Below(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }

  Decimal Any() {
    int kind = Below(24);
    Decimal d{};
    if (kind == 0) return d;
    if (kind == 1) {  // a zero that kept digits
      for (int i = 1; i < kDecimalBytes; ++i) d.bytes[i] = Bcd(Below(100));
      return d;
    }
    int digits[19];
    int style = Below(4);
    for (int p = 1; p <= 18; ++p)
      digits[p] = style == 0 ? 9 : style == 1 ? (Below(3) == 0 ? 0 : 9) : Below(10);
    int trailing = Below(3) == 0 ? Below(18) : 0;
    for (int p = 1; p <= trailing; ++p) digits[p] = 0;
    digits[18] = 1 + Below(9);
    for (int p = 1; p <= 18; p += 2)
      d.bytes[(p + 1) / 2] = static_cast<uint8_t>(digits[p] | (digits[p + 1] << 4));
    d.bytes[0] = static_cast<uint8_t>((Below(2) ? 0x80 : 0) | Exponent());
    return d;
  }

  // A second operand close to `x` (same or neighbouring exponent, shared leading digits), so
  // that sums cancel and alignments are short.
  Decimal Near(const Decimal& x) {
    if (Below(2) || (x.bytes[0] & 0x7F) == 0) return Any();
    Decimal y = x;
    int from = 1 + Below(9);
    for (int i = 1; i < from; ++i) y.bytes[i] = Bcd(Below(100));
    int e = (x.bytes[0] & 0x7F) + Below(3) - 1;
    if (e < 1 || e > 127) e = x.bytes[0] & 0x7F;
    y.bytes[0] = static_cast<uint8_t>((Below(2) ? 0x80 : 0) | e);
    return y;
  }

 private:
  static uint8_t Bcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }

  int Exponent() {
    switch (Below(6)) {
      case 0:
        return 1 + Below(127);
      case 1:
        return Below(2) ? 1 + Below(4) : 124 + Below(4);
      default:
        return 55 + Below(27);
    }
  }

  std::mt19937_64 rng_;
};

void ExpectSame(const reference::Outcome& want, DecimalStatus status, const Decimal& got,
                const char* op, const Decimal& x, const Decimal& y) {
  ASSERT_EQ(static_cast<int>(status), static_cast<int>(want.status))
      << op << " " << Hex(x) << " , " << Hex(y);
  if (status == DecimalStatus::kOk) {
    ASSERT_EQ(Hex(got), Hex(want.value)) << op << " " << Hex(x) << " , " << Hex(y);
  }
}

TEST(DecimalDifferential, ArithmeticMatchesTheDigitModel) {
  Operands gen(20261220);
  for (int i = 0; i < 25000; ++i) {
    Decimal x = gen.Any(), y = gen.Near(x), r;
    ExpectSame(reference::Add(x, y), DecimalAddQuiet(x, y, r), r, "add", x, y);
    ExpectSame(reference::Sub(x, y), DecimalSubQuiet(x, y, r), r, "sub", x, y);
    ExpectSame(reference::Mul(x, y), DecimalMulQuiet(x, y, r), r, "mul", x, y);
    ExpectSame(reference::Div(x, y), DecimalDivQuiet(x, y, r), r, "div", x, y);
    ASSERT_EQ(DecimalCompare(x, y), reference::Compare(x, y)) << Hex(x) << " , " << Hex(y);
    Decimal in_place = x;  // the result variable is the first operand
    if (DecimalAddQuiet(in_place, y, in_place) == DecimalStatus::kOk) {
      ASSERT_EQ(Hex(in_place), Hex(reference::Add(x, y).value));
    }
  }
}

// Amounts as the counter makes them: prices and totals with two places, quantities and rates,
// either sign (discounts, returns), so that sums of opposite signs, sums that gain or lose a
// leading digit and equal exponents come often.
TEST(DecimalDifferential, StoreAmountsMatchTheDigitModel) {
  std::mt19937_64 rng(1992);
  auto amount = [&rng] {
    const char* kRates[] = {"3", "1.0825", "0.15", "12", "2.5", "0.0625", "7", "1.5", "100"};
    std::string text = rng() % 2 ? "-" : "";
    if (rng() % 3 == 0) return text + kRates[rng() % 9];
    uint64_t cents = 1 + rng() % (rng() % 2 ? 999999 : 99999999);
    return text + std::to_string(cents / 100) + "." + std::to_string(cents % 100 / 10) +
           std::to_string(cents % 10);
  };
  for (int i = 0; i < 50000; ++i) {
    Decimal x = testing_support::Num(amount()), y = testing_support::Num(amount()), r;
    if (i % 4 == 0) y = x, y.bytes[0] ^= 0x80;  // a return of the same amount: zero
    if (i % 4 == 1) DecimalMul(x, testing_support::Num("0.1"), y);  // one place apart
    ExpectSame(reference::Add(x, y), DecimalAddQuiet(x, y, r), r, "add", x, y);
    ExpectSame(reference::Sub(x, y), DecimalSubQuiet(x, y, r), r, "sub", x, y);
    ExpectSame(reference::Mul(x, y), DecimalMulQuiet(x, y, r), r, "mul", x, y);
  }
}

// Sums around the places where the one-pass sum changes its road: a carry into position 19
// (rounded on position 1, the guard taking no part), a carry that comes only from the guard's
// rounding, borrows through runs of 9 and of 0, cancellation, and every digit at position 1 and
// at the guard, with the smaller operand one, two or many places down.
TEST(DecimalDifferential, SumsAtTheCarryAndBorrowBoundariesMatchTheDigitModel) {
  const char* kBigs[] = {"9.99999999999999990", "9.99999999999999999", "5.00000000000000000",
                         "1.00000000000000000", "9.00000000000000000", "1.99999999999999999"};
  const char* kSmallHeads[] = {"0.1000000000000000", "0.9999999999999999", "0.0100000000000000",
                               "0.0999999999999999", "0.5000000000000000", "0.0000000000000000"};
  for (const char* big : kBigs) {
    for (const char* head : kSmallHeads) {
      for (int last_two = 0; last_two < 100; ++last_two) {
        std::string digits = {static_cast<char>('0' + last_two / 10),
                              static_cast<char>('0' + last_two % 10)};
        for (const char* sign : {"", "-"}) {
          Decimal x = testing_support::Num(big);
          Decimal y = testing_support::Num(std::string(sign) + head + digits), r;
          ExpectSame(reference::Add(x, y), DecimalAddQuiet(x, y, r), r, "add", x, y);
          ExpectSame(reference::Add(y, x), DecimalAddQuiet(y, x, r), r, "add", y, x);
          ExpectSame(reference::Sub(x, y), DecimalSubQuiet(x, y, r), r, "sub", x, y);
          ExpectSame(reference::Sub(y, x), DecimalSubQuiet(y, x, r), r, "sub", y, x);
        }
      }
    }
  }
}

// A damaged stored operand (a nibble above 9 at any position, or a leading digit 0) sums with a
// non-zero one as its clean reading: the nibble counted as 9, the digits moved up one place with
// the exponent. (With a zero the sum is the other operand's bytes as they are.)
TEST(DecimalDifferential, DamagedOperandsSumAsTheirCleanReading) {
  Operands gen(1729);
  auto set_nibble = [](Decimal& d, int position, int value) {
    uint8_t& b = d.bytes[(position + 1) / 2];
    b = position % 2 ? static_cast<uint8_t>((b & 0xF0) | value)
                     : static_cast<uint8_t>((b & 0x0F) | (value << 4));
  };
  auto nibble_of = [](const Decimal& d, int position) {
    uint8_t b = d.bytes[(position + 1) / 2];
    return position % 2 ? b & 0x0F : b >> 4;
  };
  for (int i = 0; i < 400; ++i) {
    Decimal clean = gen.Any();
    if (DecimalIsZero(clean)) continue;
    for (int position = 1; position <= 18; ++position) {
      for (int value : {10, 15}) {
        Decimal damaged = clean, read_as = clean;
        set_nibble(damaged, position, value);
        set_nibble(read_as, position, 9);
        Decimal y = gen.Near(clean), got, want;
        if (DecimalIsZero(y)) continue;
        ASSERT_EQ(DecimalAddQuiet(damaged, y, got), DecimalAddQuiet(read_as, y, want));
        ASSERT_EQ(Hex(got), Hex(want)) << Hex(damaged) << " + " << Hex(y);
        ASSERT_EQ(DecimalSubQuiet(y, damaged, got), DecimalSubQuiet(y, read_as, want));
        ASSERT_EQ(Hex(got), Hex(want)) << Hex(y) << " - " << Hex(damaged);
      }
    }
    if ((clean.bytes[0] & 0x7F) < 2) continue;
    Decimal low_lead = clean;  // the digits one place down, d18 = 0: its d1 is lost
    for (int position = 1; position <= 17; ++position)
      set_nibble(low_lead, position, nibble_of(clean, position + 1));
    set_nibble(low_lead, 18, 0);
    Decimal shifted = clean;
    set_nibble(shifted, 1, 0);
    shifted.bytes[0] = static_cast<uint8_t>(clean.bytes[0] - 1);
    Decimal y = gen.Near(clean), got, want;
    if (DecimalIsZero(y)) continue;
    ASSERT_EQ(DecimalAddQuiet(low_lead, y, got), DecimalAddQuiet(shifted, y, want));
    ASSERT_EQ(Hex(got), Hex(want)) << Hex(low_lead) << " + " << Hex(y);
  }
}

// Digits placed from position 18 down, the rest 0.
Decimal Placed(const std::string& digits, int exp, bool neg) {
  Decimal d{};
  for (size_t i = 0; i < digits.size(); ++i) {  // digit i is position 18 - i
    int position = 18 - static_cast<int>(i);
    uint8_t& b = d.bytes[(position + 1) / 2];
    int v = digits[i] - '0';
    b = static_cast<uint8_t>(position % 2 ? (b & 0xF0) | v : (b & 0x0F) | (v << 4));
  }
  d.bytes[0] = static_cast<uint8_t>((neg ? 0x80 : 0) | exp);
  return d;
}

// Sums around the places where the sum of short operands (digits only in positions 18..3, the
// smaller exponent at most 15 places down, no digit moved below position 3) changes its road:
// lengths of 1, 8 and 16 digits and one more, exponents 0 to 17 places apart, carries out of
// position 18 (also at exponent 127), differences that cancel down to any length or to zero
// (also below exponent 1), equal exponents with either magnitude the larger.
TEST(DecimalDifferential, SumsOfShortOperandsAtEveryLengthAndShiftMatchTheDigitModel) {
  const char* kDigits[] = {"999999999999999999", "123456789012345678", "100000000000000000"};
  const int kLengths[] = {1, 8, 16, 17};
  const int kExponents[] = {1, 2, 64, 127};
  const int kShifts[] = {0, 1, 15, 16, 17};
  std::vector<Decimal> firsts, seconds;
  for (const char* digits : kDigits)
    for (int length : kLengths)
      for (int exp : kExponents)
        for (bool neg : {false, true}) {
          firsts.push_back(Placed(std::string(digits, length), exp, neg));
          for (int shift : kShifts)
            seconds.push_back(Placed(std::string(digits, length), std::max(1, exp - shift), neg));
        }
  auto check = [](const Decimal& x, const Decimal& y) {
    Decimal r;
    ExpectSame(reference::Add(x, y), DecimalAddQuiet(x, y, r), r, "add", x, y);
    ExpectSame(reference::Sub(x, y), DecimalSubQuiet(x, y, r), r, "sub", x, y);
    ExpectSame(reference::Add(y, x), DecimalAddQuiet(y, x, r), r, "add", y, x);
    ExpectSame(reference::Sub(y, x), DecimalSubQuiet(y, x, r), r, "sub", y, x);
  };
  for (const Decimal& x : firsts)
    for (const Decimal& y : seconds) check(x, y);
  // Differences that cancel: the same digits but one, at every position, either way.
  for (const Decimal& x : firsts) {
    for (int byte = 2; byte < kDecimalBytes; ++byte) {
      for (uint8_t change : {0x01, 0x10}) {
        Decimal y = x;
        y.bytes[byte] ^= change;
        if ((y.bytes[byte] & 0x0F) > 9 || (y.bytes[byte] >> 4) > 9) continue;
        check(x, y);
      }
    }
  }
}

// Products around the places where the product changes its road: operands of every number of
// significant digits from 1 to 18 (the short road takes at most eight, in positions 11..18),
// digit patterns that make the product just reach or just miss its sixteenth digit (4 times 25
// is 10^15, the smallest product that reaches it), exponent sums at the edges of overflow and
// underflow, both signs, and damaged bytes (a nibble above 9 among the leading digits, a leading
// digit 0, a zero exponent with digits).
TEST(DecimalDifferential, ProductsAtEveryDigitCountAndExponentEdgeMatchTheDigitModel) {
  // Digit texts of at most 18 digits; each also runs as every shorter head of itself.
  const char* kDigits[] = {"999999999999999999", "100000000000000001", "316227766016837933",
                           "316227770000000000", "123456789012345678", "400000000000000025",
                           "250000000000000004"};
  const int kExponents[] = {1, 32, 33, 63, 64, 95, 96, 127};
  // Each operand with the value it reads as: a clean one as itself, a damaged one as its clean
  // reading (a nibble above 9 as 9, a leading 0 shifted out, the exponent falling with it). A
  // zero reads as itself: its product keeps digit bytes as they are.
  std::vector<std::pair<Decimal, Decimal>> operands;
  for (const char* digits : kDigits)
    for (int length = 1; length <= 18; ++length)
      for (int exp : kExponents) {
        Decimal d = Placed(std::string(digits, length), exp, (length + exp) % 2 != 0);
        operands.emplace_back(d, d);
      }
  const char* kDamaged[][2] = {
      {"#41 00 00 00 00 00 00 00 A0 12", "#41 00 00 00 00 00 00 00 90 12"},
      {"#41 00 00 00 00 00 34 F2 50 9C", "#41 00 00 00 00 00 34 92 50 99"},
      {"#41 00 00 00 00 00 00 50 12 05", "#40 00 00 00 00 00 00 00 25 51"},
      {"#C1 00 00 00 00 00 00 34 F2 10", "#C1 00 00 00 00 00 00 34 92 10"},
      {"#00 00 00 00 00 00 00 00 50 12", "#00 00 00 00 00 00 00 00 50 12"},
  };
  for (const auto& [stored, read_as] : kDamaged)
    operands.emplace_back(testing_support::Num(stored), testing_support::Num(read_as));
  for (const auto& [x, x_read] : operands) {
    for (const auto& [y, y_read] : operands) {
      bool zero = DecimalIsZero(x) || DecimalIsZero(y);
      Decimal r;
      ExpectSame(zero ? reference::Mul(x, y) : reference::Mul(x_read, y_read),
                 DecimalMulQuiet(x, y, r), r, "mul", x, y);
    }
  }
}

TEST(DecimalDifferential, PartsAndConversionsMatchTheDigitModel) {
  Operands gen(7);
  for (int i = 0; i < 25000; ++i) {
    Decimal x = gen.Any(), r;
    DecimalInt(x, r);
    ASSERT_EQ(Hex(r), Hex(reference::Int(x))) << "int " << Hex(x);
    DecimalFrac(x, r);
    ASSERT_EQ(Hex(r), Hex(reference::Frac(x))) << "frac " << Hex(x);
    int32_t got = 0, want = 0;
    for (bool round : {false, true}) {
      DecimalStatus s = round ? DecimalRoundQuiet(x, got) : DecimalTruncQuiet(x, got);
      ASSERT_EQ(s, reference::ToInteger(x, round, want)) << Hex(x);
      if (s == DecimalStatus::kOk) {
        ASSERT_EQ(got, want) << (round ? "round " : "trunc ") << Hex(x);
      }
    }
    ASSERT_EQ(DecimalToFloat(x), reference::ToFloat(x)) << Hex(x);
    int width = gen.Below(14), places = gen.Below(5) == 0 ? gen.Below(40) : gen.Below(4);
    ASSERT_EQ(DecimalFormat(x, static_cast<uint8_t>(width), static_cast<uint8_t>(places)).view(),
              reference::Format(x, width, places))
        << Hex(x) << " (" << width << ", " << places << ")";
  }
}

TEST(DecimalDifferential, IntegersAndFloatsMatchTheDigitModel) {
  std::mt19937_64 rng(99);
  for (int i = 0; i < 25000; ++i) {
    int32_t n = static_cast<int32_t>(rng());
    if (i % 3 == 0) n >>= rng() % 31;  // short numbers too
    Decimal r;
    DecimalFromLong(n, r);
    ASSERT_EQ(Hex(r), Hex(reference::FromLong(n))) << n;
    double v;
    uint64_t bits = rng();
    std::memcpy(&v, &bits, sizeof v);
    if (i % 2 == 0)
      v = std::ldexp(static_cast<double>(static_cast<int64_t>(rng())), -int(rng() % 80));
    if (i % 7 == 0) v = std::round(v);
    reference::Outcome want = reference::FromFloat(v);
    r = Decimal{};
    ASSERT_EQ(DecimalFromFloatQuiet(v, r), want.status) << v;
    if (want.status == DecimalStatus::kOk) {
      ASSERT_EQ(Hex(r), Hex(want.value)) << v;
    }
  }
}

// Texts written from a value in several spellings must read back to exactly that value.
std::string Spell(const Decimal& x, Operands& gen) {
  std::string digits = reference::DigitText(x);
  if (gen.Below(2)) digits.erase(digits.find_last_not_of('0') + 1);
  int e = x.bytes[0] & 0x7F;
  std::string sign = (x.bytes[0] & 0x80) ? "-" : (gen.Below(4) == 0 ? "+" : "");
  std::string text = std::string(gen.Below(3), ' ') + sign;
  int n = e - 63;  // digits before the point
  if (gen.Below(2) && n > -20 && n < 40) {
    std::string zeros = gen.Below(3) == 0 ? "00" : "";
    if (n <= 0) return text + zeros + "0." + std::string(-n, '0') + digits;
    if (n >= static_cast<int>(digits.size()))
      return text + zeros + digits + std::string(n - digits.size(), '0');
    return text + zeros + digits.substr(0, n) + "." + digits.substr(n);
  }
  std::string mantissa = digits.substr(0, 1) + "." + digits.substr(1);
  std::string more = gen.Below(3) == 0 ? "987654321" : "";  // beyond the 18th: dropped
  if (digits.size() < 18) more.clear();
  int power = e - 64;
  std::string exp_sign = power < 0 ? "-" : (gen.Below(2) ? "+" : "");
  return text + mantissa + more + (gen.Below(2) ? "e" : "E") + exp_sign +
         std::to_string(std::abs(power));
}

TEST(DecimalDifferential, SpelledValuesReadBackAndBadTextKeepsItsCodeInside) {
  Operands gen(4242);
  for (int i = 0; i < 20000; ++i) {
    Decimal x = gen.Any();
    if ((x.bytes[0] & 0x7F) == 0) continue;
    std::string text = Spell(x, gen);
    Decimal r;
    uint16_t code = 0;
    bool tail = gen.Below(4) == 0;  // a character after the number stops the reading there
    DecimalParse(tail ? text + "x" : text, r, code);
    ASSERT_EQ(Hex(r), Hex(x)) << '"' << text << '"';
    ASSERT_EQ(code, tail ? text.size() + 1 : 0u) << '"' << text << '"';
  }
  const char kAlphabet[] = " 0123456789.eE+-x";
  std::mt19937_64 rng(5);
  for (int i = 0; i < 20000; ++i) {
    std::string text(rng() % 140, ' ');
    for (char& c : text) c = kAlphabet[rng() % (sizeof kAlphabet - 1)];
    Decimal r;
    uint16_t code = 0;
    DecimalParse(text, r, code);
    size_t used = std::min<size_t>(text.size(), 126) + (!text.empty() && text[0] == '.');
    ASSERT_LE(code, used + 1) << '"' << text << '"';
    if (r.bytes[0] != 0) {  // a number: normalised, and its full text reads back the same
      ASSERT_GE(r.bytes[9], 0x10) << '"' << text << '"';
      Decimal again;
      uint16_t again_code = 1;
      std::string spelled = reference::DigitText(r);
      spelled = "0." + spelled + "E" + std::to_string((r.bytes[0] & 0x7F) - 63);
      DecimalParse(((r.bytes[0] & 0x80) ? "-" : "") + spelled, again, again_code);
      ASSERT_EQ(again_code, 0);
      ASSERT_EQ(Hex(again), Hex(r)) << '"' << text << '"';
    }
  }
}

}  // namespace
}  // namespace stockhand
