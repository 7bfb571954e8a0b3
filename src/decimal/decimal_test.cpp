// Golden cases: worked values and edge cases of the packed numbers, as ten-byte images.
#include "decimal/decimal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/exit_hooks.h"
#include "decimal/decimal_test_support.h"

namespace stockhand {
namespace {

using testing_support::Apply;
using testing_support::ApplyQuiet;
using testing_support::FromHex;
using testing_support::Hex;
using testing_support::Num;

// Pins the packed numbers to exact results: each golden table pairs operands with the bytes, text,
// code or integer they must give, and a loop runs the rows and names the failing one. Operands
// mostly pass through Num and so through DecimalParse, which means a parsing fault can show up in
// the arithmetic tables too; a text starting with "#" is taken as raw bytes and goes around the
// parser. Later tests cover the failure paths, first as returned statuses and then as process
// exits, and finally calls whose result object is also an operand.
constexpr const char* kZero = "00 00 00 00 00 00 00 00 00 00";

// A zero whose digit bytes are not all 0 (left by underflow, a product or a failed parse).
constexpr const char* kZeroWithDigits = "#00 00 00 00 00 00 00 00 99 70";

// Byte 0 holds the sign in its top bit and, below it, 63 plus the number of digits before the
// point; the digits are packed two to a byte from byte 9 downward. For -1234.56 that is 63 + 4 =
// 67 = 43 hex, with the sign C3, then 12 in byte 9, 34 in byte 8 and 56 in byte 7. Leading zeros
// after the point lower the exponent instead: 0.05 has one, giving 62 = 3E.
TEST(DecimalGolden, WorkedValuesReadAndWriteTheirBytes) {
  struct Case {
    const char* text;
    const char* bytes;
  } cases[] = {
      {"0", "00 00 00 00 00 00 00 00 00 00"},        {"1", "40 00 00 00 00 00 00 00 00 10"},
      {"5", "40 00 00 00 00 00 00 00 00 50"},        {"100", "42 00 00 00 00 00 00 00 00 10"},
      {"0.05", "3E 00 00 00 00 00 00 00 00 50"},     {"0.3", "3F 00 00 00 00 00 00 00 00 30"},
      {"12.5", "41 00 00 00 00 00 00 00 50 12"},     {"-3", "C0 00 00 00 00 00 00 00 00 30"},
      {"-1234.56", "C3 00 00 00 00 00 00 56 34 12"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(Num(c.text)), c.bytes) << c.text;
    uint8_t stored[kDecimalBytes];
    // The image also goes out to a plain byte array and back, so the stored form must keep all ten
    // bytes in the same order.
    DecimalToBytes(FromHex(c.bytes), stored);
    EXPECT_EQ(Hex(DecimalFromBytes(stored)), c.bytes);
  }
}

// The rows sit at the edges of 18-digit precision. The last digit of 1 stands for 1E-17, so 1E-18
// falls on the guard digit: adding it changes nothing, adding 5E-18 rounds up to
// 1.00000000000000001, and subtracting it gives eighteen nines because the exponent drops and the
// guard becomes a real digit. Division depends on its first quotient digit: 2 / 3 starts with 0
// and is truncated to sixes, while 5 / 3 starts with 1 and is rounded to end in 7.
TEST(DecimalGolden, ArithmeticGivesTheseBytes) {
  struct Case {
    char op;
    const char* x;
    const char* y;
    const char* want;
  } cases[] = {
      {'+', "0.1", "0.2", "3F 00 00 00 00 00 00 00 00 30"},
      {'+', "1", "1E-18", "40 00 00 00 00 00 00 00 00 10"},  // guard digit below 5
      {'+', "1", "5E-18", "40 01 00 00 00 00 00 00 00 10"},  // half up on the guard
      {'-', "1", "1E-18", "3F 99 99 99 99 99 99 99 99 99"},  // the guard joins the result
      {'+', "999999999999999999", "0.5", "52 00 00 00 00 00 00 00 00 10"},
      {'+', "99999999999999999.9", "0.1", "51 00 00 00 00 00 00 00 00 10"},
      {'+', "999999999999999999", "999999999999999999", "52 00 00 00 00 00 00 00 00 20"},
      {'+', "0.6", "0.6", "40 00 00 00 00 00 00 00 00 12"},
      {'-', "5", "5", kZero},
      {'-', "3", "5", "C0 00 00 00 00 00 00 00 00 20"},
      {'+', "-3", "5", "40 00 00 00 00 00 00 00 00 20"},
      {'-', "0", "2.5", "C0 00 00 00 00 00 00 00 00 25"},
      {'+', kZeroWithDigits, "12.5", "41 00 00 00 00 00 00 00 50 12"},
      {'+', "0", kZeroWithDigits, "00 00 00 00 00 00 00 00 99 70"},  // Y's bytes unchanged
      {'-', "2E-63", "1.5E-63", "00 00 00 00 00 00 00 00 00 50"},    // underflow keeps digits
      {'-', "1", "5E-18", "3F 95 99 99 99 99 99 99 99 99"},  // cancelled: the guard not rounded
      {'+', "-12", "45", "41 00 00 00 00 00 00 00 00 33"},   // the second magnitude the larger
      {'-', "12", "45", "C1 00 00 00 00 00 00 00 00 33"},
      {'-', "1234.56", "0.15", "43 00 00 00 00 00 00 41 34 12"},  // a discount
      {'-', "1000", "0.01", "42 00 00 00 00 00 00 90 99 99"},     // one digit lost
      {'+', "9999.99", "12", "44 00 00 00 00 00 90 19 01 10"},    // one digit gained
      {'+', "-5", "-7", "C1 00 00 00 00 00 00 00 00 12"},
      {'*', "0.5", "0.5", "3F 00 00 00 00 00 00 00 00 25"},
      {'*', "0", "7", "00 00 00 00 00 00 00 00 00 70"},
      {'*', kZeroWithDigits, "-7", "00 00 00 00 00 00 00 00 00 70"},
      {'*', "7", "0", kZero},
      {'*', "#3F 33 33 33 33 33 33 33 33 33", "3", "3F 99 99 99 99 99 99 99 99 99"},
      {'*', "999999999999999999", "999999999999999999", "63 98 99 99 99 99 99 99 99 99"},
      {'*', "1E-63", "0.1", "00 00 00 00 00 00 00 00 00 10"},  // underflow keeps digits
      {'*', "-1.5", "2", "C0 00 00 00 00 00 00 00 00 30"},
      {'/', "2", "3", "3F 66 66 66 66 66 66 66 66 66"},  // q1 = 0: truncated
      {'/', "20", "3", "40 66 66 66 66 66 66 66 66 66"},
      {'/', "4", "3", "40 33 33 33 33 33 33 33 33 13"},  // rounded on the 19th digit
      {'/', "5", "3", "40 67 66 66 66 66 66 66 66 16"},
      {'/', "1", "3", "3F 33 33 33 33 33 33 33 33 33"},
      {'/', "1", "100", "3E 00 00 00 00 00 00 00 00 10"},
      {'/', "12.5", "100", "3F 00 00 00 00 00 00 00 50 12"},
      {'/', "-7", "2", "C0 00 00 00 00 00 00 00 00 35"},
      {'/', "0", "3", kZero},
      {'/', kZeroWithDigits, "3", kZero},
  };
  for (const Case& c : cases) {
    Decimal x = Num(c.x), y = Num(c.y), r;
    // Apply calls the stopping functions, so a row here must succeed; failing operands belong in
    // the quiet and death tests below.
    Apply(c.op, x, y, r);
    EXPECT_EQ(Hex(r), c.want) << c.x << " " << c.op << " " << c.y;
  }
}

// One table serves five operations, chosen by the name in `op`. Conversion from a double keeps 11
// significant digits, rounded: 123456789012 comes out as 123456789010, and 0.666666666666666667 as
// ten sixes and a 7. Taking the integer part of -0.5 must give the plain zero image, with no sign
// bit left behind.
TEST(DecimalGolden, ConversionsAndPartsGiveTheseBytes) {
  struct Case {
    const char* op;
    const char* x;
    const char* want;
  } cases[] = {
      {"long", "0", kZero},
      {"long", "1", "40 00 00 00 00 00 00 00 00 10"},
      {"long", "-3", "C0 00 00 00 00 00 00 00 00 30"},
      {"long", "100", "42 00 00 00 00 00 00 00 00 10"},
      {"long", "-2147483648", "C9 00 00 00 00 48 36 48 47 21"},
      {"long", "2147483647", "49 00 00 00 00 47 36 48 47 21"},
      {"float", "100", "42 00 00 00 00 00 00 00 00 10"},
      {"float", "0", kZero},
      {"float", "-0", kZero},
      {"float", "1", "40 00 00 00 00 00 00 00 00 10"},
      {"float", "0.05", "3E 00 00 00 00 00 00 00 00 50"},
      {"float", "0.333333333333333333", "3F 00 00 00 30 33 33 33 33 33"},  // 11 digits
      {"float", "0.666666666666666667", "3F 00 00 00 70 66 66 66 66 66"},  // rounded
      {"float", "-1234.5", "C3 00 00 00 00 00 00 50 34 12"},
      {"float", "12345678901", "4A 00 00 00 10 90 78 56 34 12"},
      {"float", "123456789012", "4B 00 00 00 10 90 78 56 34 12"},
      {"int", "12.5", "41 00 00 00 00 00 00 00 00 12"},
      {"int", "-12.5", "C1 00 00 00 00 00 00 00 00 12"},
      {"int", "-0.5", kZero},
      {"int", "1E20", "54 00 00 00 00 00 00 00 00 10"},
      {"int", "12345678901234567.8", "50 70 56 34 12 90 78 56 34 12"},
      {"frac", "12.5", "3F 00 00 00 00 00 00 00 00 50"},
      {"frac", "-12.75", "BF 00 00 00 00 00 00 00 00 75"},
      {"frac", "0.25", "3F 00 00 00 00 00 00 00 00 25"},
      {"frac", "7", kZero},
      {"abs", "-3", "40 00 00 00 00 00 00 00 00 30"},
      {"abs", "3", "40 00 00 00 00 00 00 00 00 30"},
  };
  for (const Case& c : cases) {
    std::string op = c.op;
    Decimal r;
    if (op == "long") {
      DecimalFromLong(static_cast<int32_t>(std::strtoll(c.x, nullptr, 10)), r);
    } else if (op == "float") {
      // strtod reads "-0" as a negative zero, which must still become the zero image without a
      // sign.
      DecimalFromFloat(std::strtod(c.x, nullptr), r);
    } else if (op == "int") {
      DecimalInt(Num(c.x), r);
    } else if (op == "frac") {
      DecimalFrac(Num(c.x), r);
    } else {
      // The remaining operation is "abs"; a misspelt name in the table would land here as well.
      DecimalAbs(Num(c.x), r);
    }
    EXPECT_EQ(Hex(r), c.want) << op << " " << c.x;
  }
}

// Code 0 means the text was read; otherwise it is the 1-based position where reading stopped,
// which may lie just past the end, as 6 does for the five characters of "1E200". Even then the
// digits placed so far stay in the result under a zero byte 0. The exponent limits follow from 63
// + digits before the point + written exponent: 1E64 gives 128, which is too large, 1E-64 gives 0,
// which is accepted as zero, and 1E-65 gives -1, which is refused.
TEST(DecimalGolden, ParseGivesBytesAndCode) {
  struct Case {
    std::string text;
    const char* want;
    uint16_t code;
  } cases[] = {
      {"12.50", "41 00 00 00 00 00 00 00 50 12", 0},
      {".5", "3F 00 00 00 00 00 00 00 00 50", 0},
      {"  7", "40 00 00 00 00 00 00 00 00 70", 0},
      {"7 ", "40 00 00 00 00 00 00 00 00 70", 2},
      {"1,000", "40 00 00 00 00 00 00 00 00 10", 2},
      {"", kZero, 1},
      {"   ", kZero, 4},
      {"-", kZero, 2},
      {"abc", kZero, 1},
      {"-.5", kZero, 2},
      {"  .5", kZero, 3},
      {"1E", "00 00 00 00 00 00 00 00 00 10", 3},  // digits placed are kept
      {"1e+", "00 00 00 00 00 00 00 00 00 10", 4},
      {"1ex", "00 00 00 00 00 00 00 00 00 10", 3},
      {"1E200", "00 00 00 00 00 00 00 00 00 10", 6},  // exponent out of range
      {"1234567890123456789012345", "58 78 56 34 12 90 78 56 34 12", 0},
      {"1.99999999999999999999", "40 99 99 99 99 99 99 99 99 19", 0},  // truncated
      {"-0.00", kZero, 0},
      {"+3", "40 00 00 00 00 00 00 00 00 30", 0},
      {"-1234.56", "C3 00 00 00 00 00 00 56 34 12", 0},
      {"5e-2", "3E 00 00 00 00 00 00 00 00 50", 0},
      {"0.0005E2", "3E 00 00 00 00 00 00 00 00 50", 0},
      {"00012.", "41 00 00 00 00 00 00 00 00 12", 0},
      {"1.5.3", "40 00 00 00 00 00 00 00 00 15", 4},
      {".5x", "3F 00 00 00 00 00 00 00 00 50", 4},  // positions of the text with "0" in front
      {"9E63", "7F 00 00 00 00 00 00 00 00 90", 0},
      {"1E64", "00 00 00 00 00 00 00 00 00 10", 5},
      {"1E-63", "01 00 00 00 00 00 00 00 00 10", 0},
      {"1E-64", "00 00 00 00 00 00 00 00 00 10", 0},  // exponent 0: zero, not an error
      {"1E-65", "00 00 00 00 00 00 00 00 00 10", 6},
      {"0.1E-62", "01 00 00 00 00 00 00 00 00 10", 0},
      {std::string(130, '1'), "00 11 11 11 11 11 11 11 11 11", 127},  // 126 take part
      {"7" + std::string(125, ' ') + "x", "40 00 00 00 00 00 00 00 00 70", 2},
      {"5" + std::string(125, '0') + "x", "00 00 00 00 00 00 00 00 00 50", 127},
      // Around the one-pass reading of plain texts (a sign, digits, one point, 16 digits at most)
      {"1234567890.123456", "49 00 56 34 12 90 78 56 34 12", 0},
      {"-9999999999999999", "CF 00 99 99 99 99 99 99 99 99", 0},
      {"12345678901234567", "50 70 56 34 12 90 78 56 34 12", 0},  // 17 digits
      {"12.", "41 00 00 00 00 00 00 00 00 12", 0},
      {"12.5x", "41 00 00 00 00 00 00 00 50 12", 5},
  };
  for (const Case& c : cases) {
    Decimal r;
    // Filled with EE so that a byte the parser fails to write shows up in the image; 999 does the
    // same for the code.
    std::memset(&r, 0xEE, sizeof r);
    uint16_t code = 999;
    DecimalParse(c.text, r, code);
    EXPECT_EQ(Hex(r), c.want) << '"' << c.text << '"';
    EXPECT_EQ(code, c.code) << '"' << c.text << '"';
  }
}

// Rounding is half up at the last shown place and may lengthen the number: 9.996 with two places
// carries through all three nines to 10.00. A value can also round into a place it had no digit
// in, as 0.0096 does to 0.01, whereas 0.0006 lies too far below to carry. The sign follows the
// stored value and not the shown digits, hence "-0.00" for -0.001.
TEST(DecimalGolden, FormatGivesThisText) {
  struct Case {
    const char* x;
    // `width` is a minimum: shorter text is padded with blanks on the left, and longer text such
    // as 1234567 in width 3 is not shortened.
    uint8_t width, places;
    std::string want;
  } cases[] = {
      {"12.345", 0, 2, "12.35"},
      {"-12.345", 8, 2, "  -12.35"},
      {"0", 6, 2, "  0.00"},
      {"0.5", 0, 0, "1"},
      {"0.3", 0, 0, "0"},
      {"0.004", 6, 2, "  0.00"},
      {"1234567", 3, 0, "1234567"},
      {"9.996", 0, 2, "10.00"},
      {"0.96", 0, 1, "1.0"},
      {"0.05", 0, 1, "0.1"},
      {"0.0096", 0, 2, "0.01"},
      {"-0.001", 0, 2, "-0.00"},
      {"0.0006", 0, 2, "0.00"},  // far below the last place: no carry into it
      {"0.000000009", 0, 2, "0.00"},
      {"-0.96", 7, 1, "   -1.0"},
      {"999.995", 0, 2, "1000.00"},
      {"0.994", 0, 2, "0.99"},
      {"5", 0, 3, "5.000"},
      {"12.5", 9, 2, "    12.50"},
      {"1E20", 0, 2, "100000000000000000000.00"},
      {"123456789012345678901", 0, 0, "123456789012345678000"},
      {"0.123456789012345678", 0, 20, "0.12345678901234567800"},
      {"1E-63", 0, 2, "0.00"},
      {kZeroWithDigits, 0, 2, "0.00"},
      {"#80 00 00 00 00 00 00 00 00 10", 0, 2, "0.00"},  // a stray sign bit on a zero
      {"0", 255, 255, "0." + std::string(253, '0')},     // cut at 255 characters
      {"-5", 255, 0, std::string(253, ' ') + "-5"},
  };
  for (const Case& c : cases) {
    // The casts to int are for the message only, since a uint8_t would be streamed as a character.
    EXPECT_EQ(DecimalFormat(Num(c.x), c.width, c.places).view(), c.want)
        << c.x << " (" << int(c.width) << ", " << int(c.places) << ")";
  }
}

// Zero is decided by the exponent bits alone, so leftover digits or a stray sign bit must still
// compare equal to 0. Among negative numbers the order of magnitudes is reversed: -100 comes
// before -99.9.
TEST(DecimalGolden, ComparisonsOrderValues) {
  struct Case {
    const char* x;
    const char* y;
    int order;
  } cases[] = {
      {"-0.5", "0", -1},
      {"0", "0.5", -1},
      {"-0.5", "0.5", -1},
      {"1", "1.000", 0},
      {"-2", "-1", -1},
      {kZeroWithDigits, "0", 0},
      {"#80 00 00 00 00 00 00 00 00 10", "0", 0},
      {"0", "1E-63", -1},
      {"-1E-63", "0", -1},
      {"100", "99.9", 1},
      {"-100", "-99.9", -1},
      {"12.5", "12.49", 1},
      {"1E63", "9.99E62", 1},
      {"-12.5", "-12.5", 0},
  };
  for (const Case& c : cases) {
    Decimal x = Num(c.x), y = Num(c.y);
    SCOPED_TRACE(std::string(c.x) + " vs " + c.y);
    // The result must be exactly -1, 0 or 1, not merely have the right sign, and swapping the
    // operands must negate it.
    EXPECT_EQ(DecimalCompare(x, y), c.order);
    EXPECT_EQ(DecimalCompare(y, x), -c.order);
    EXPECT_EQ(DecimalEqual(x, y), c.order == 0);
    EXPECT_EQ(DecimalNotEqual(x, y), c.order != 0);
    EXPECT_EQ(DecimalGreater(x, y), c.order > 0);
    EXPECT_EQ(DecimalGreaterEqual(x, y), c.order >= 0);
    EXPECT_EQ(DecimalLess(x, y), c.order < 0);
    EXPECT_EQ(DecimalLessEqual(x, y), c.order <= 0);
    // The zero and sign tests must agree with comparing against a value-initialised Decimal; for
    // the zero with a stray sign bit, that means zero and not negative.
    EXPECT_EQ(DecimalIsZero(x), DecimalCompare(x, Decimal{}) == 0);
    EXPECT_EQ(DecimalIsNegative(x), DecimalCompare(x, Decimal{}) < 0);
  }
}

// Rounding goes away from zero on a half, so -2.5 gives -3, while truncation drops the fraction
// and gives -2. Since only the first decimal is looked at, 2.45 sees a 4 and stays 2 instead of
// rounding twice.
TEST(DecimalGolden, RoundAndTruncToIntegers) {
  struct Case {
    const char* x;
    int32_t round, trunc;
  } cases[] = {
      {"2.5", 3, 2},
      {"-2.5", -3, -2},
      {"2.49", 2, 2},
      {"-2.9", -3, -2},
      {"0.5", 1, 0},
      {"0.49", 0, 0},
      {"0.05", 0, 0},
      {"0", 0, 0},
      {"1E9", 1000000000, 1000000000},
      {"2147483647", 2147483647, 2147483647},
      {"-2147483647.4", -2147483647, -2147483647},
      {"2.45", 2, 2},  // only the first digit after the point decides
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecimalRound(Num(c.x)), c.round) << c.x;
    EXPECT_EQ(DecimalTrunc(Num(c.x)), c.trunc) << c.x;
  }
}

// Digits after the twelfth are dropped: 1234567890123.456 keeps 123456789012 and is read as
// 1234567890120.
TEST(DecimalGolden, ToFloatReadsTwelveDigits) {
  struct Case {
    const char* x;
    double want;
  } cases[] = {
      {"12.5", 12.5},
      {"-3", -3.0},
      {"0", 0.0},
      {"#3F 33 33 33 33 33 33 33 33 33", 0.333333333333},
      {"1234567890123.456", 1234567890120.0},
      {"1E-63", 1e-63},
      {"9E63", 9e63},
  };
  // EXPECT_EQ compares the doubles exactly, so the conversion must reach the same double as the
  // literal, with no tolerance even at 1e-63 and 9e63.
  for (const Case& c : cases) EXPECT_EQ(DecimalToFloat(Num(c.x)), c.want) << c.x;
}

// The exponent tops out at 127, which 9E63 already uses, so any result with one more digit before
// the point must be refused: 9E63 * 10 would need 128. A divisor counts as zero by its exponent,
// even when its digit bytes are not.
TEST(DecimalQuiet, FailuresReportAStatusAndLeaveTheResult) {
  struct Case {
    char op;
    const char* x;
    const char* y;
    DecimalStatus want;
  } cases[] = {
      {'+', "9.99999999999999999E63", "9.99999999999999999E63", DecimalStatus::kOverflow},
      {'-', "-9E63", "9E63", DecimalStatus::kOverflow},
      {'*', "9E63", "10", DecimalStatus::kOverflow},
      {'/', "9E63", "0.1", DecimalStatus::kOverflow},
      {'/', "1", "0", DecimalStatus::kDivisionByZero},
      {'/', "1", kZeroWithDigits, DecimalStatus::kDivisionByZero},
  };
  for (const Case& c : cases) {
    Decimal x = Num(c.x), y = Num(c.y);
    // An arbitrary pattern that no row would produce, so that any write to r by a failing call is
    // noticed.
    Decimal r = FromHex("12 34 56 78 9A BC DE F0 12 34");
    Decimal before = r;
    DecimalStatus got = ApplyQuiet(c.op, x, y, r);
    EXPECT_EQ(got, c.want) << c.x << " " << c.op << " " << c.y;
    EXPECT_TRUE(DecimalSameBytes(r, before));
  }
  int32_t out = 7;
  // The integer range is symmetric: 2147483647.5 rounds to one above the limit, and -2147483648 is
  // refused although an int32_t could hold it.
  EXPECT_EQ(DecimalRoundQuiet(Num("2147483647.5"), out), DecimalStatus::kIntegerRange);
  EXPECT_EQ(DecimalTruncQuiet(Num("-2147483648"), out), DecimalStatus::kIntegerRange);
  EXPECT_EQ(DecimalTruncQuiet(Num("1E20"), out), DecimalStatus::kIntegerRange);
  Decimal r;
  EXPECT_EQ(DecimalFromFloatQuiet(1e100, r), DecimalStatus::kOverflow);
}

// Writes straight to the descriptor, with no stream buffer in between, so the marker lands on
// stderr at the moment the hook runs and its order relative to the error message can be checked.
void HookSaysSo() {
  ssize_t ignored = write(STDERR_FILENO, "hook ran;", 9);
  (void)ignored;
}

// Each EXPECT_EXIT runs its statement in a child process and passes only if that child exits with
// 200 and its stderr matches the pattern. In the threadsafe style the child starts the test binary
// afresh instead of continuing from a fork of the running one.
TEST(DecimalFatalDeathTest, FailuresStopWithCode200AfterTheExitHooks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Registers the hook inside the child, just before the failing call, so the parent never gets
  // it. The bodies are passed as plain function pointers, which is why their lambdas capture
  // nothing.
  auto run = [](void (*body)()) {
    AddExitHook(HookSaysSo);
    body();
  };
  // The marker directly followed by the message proves that the hooks ran first and that nothing
  // was printed between the two.
  EXPECT_EXIT(run([] {
                Decimal r;
                DecimalMul(Num("9E63"), Num("10"), r);
              }),
              ::testing::ExitedWithCode(200), "hook ran;Runtime error 200: decimal overflow\\.");
  EXPECT_EXIT(run([] {
                Decimal r;
                DecimalAdd(Num("9E63"), Num("9E63"), r);
              }),
              ::testing::ExitedWithCode(200), "decimal overflow");
  EXPECT_EXIT(run([] {
                Decimal r;
                DecimalDiv(Num("1"), Num("0"), r);
              }),
              ::testing::ExitedWithCode(200),
              "hook ran;Runtime error 200: decimal division by zero\\.");
  // Fits an int32_t but lies outside the symmetric range, so the stopping form must end the
  // process as well.
  EXPECT_EXIT(run([] { DecimalRound(Num("-2147483648")); }), ::testing::ExitedWithCode(200),
              "out of integer range");
  EXPECT_EXIT(run([] { DecimalTrunc(Num("3000000000")); }), ::testing::ExitedWithCode(200),
              "out of integer range");
  EXPECT_EXIT(run([] {
                Decimal r;
                DecimalFromFloat(1e300, r);
              }),
              ::testing::ExitedWithCode(200), "decimal overflow");
}

// Operands are passed by reference, so a function that wrote part of r before it had finished
// reading x or y would corrupt its own input. Each operation is first run into a separate object,
// and the aliased runs must give the same bytes.
TEST(DecimalAliasing, ResultMayBeEitherOperand) {
  struct Case {
    char op;
    const char* x;
    const char* y;
  } cases[] = {{'+', "12.5", "0.75"}, {'-', "3", "5"}, {'*', "1.5", "-2.25"}, {'/', "5", "3"}};
  for (const Case& c : cases) {
    auto apply = [&](const Decimal& a, const Decimal& b, Decimal& r) { Apply(c.op, a, b, r); };
    Decimal x = Num(c.x), y = Num(c.y), separate;
    apply(x, y, separate);
    // Copies keep x and y intact, so the two aliased calls start from the same operands as the
    // separate one.
    Decimal in_x = x, in_y = y, both = x;
    apply(in_x, y, in_x);
    apply(x, in_y, in_y);
    // Here both operands and the result are one object; the expected value is x combined with
    // itself, for example 3 - 3 = 0 or 5 / 5 = 1.
    apply(both, both, both);
    Decimal square;
    apply(x, x, square);
    EXPECT_EQ(Hex(in_x), Hex(separate)) << c.op;
    EXPECT_EQ(Hex(in_y), Hex(separate)) << c.op;
    EXPECT_EQ(Hex(both), Hex(square)) << c.op;
  }
  // The one-operand functions must allow it too: -12.75 splits into -0.75 and -12, both keeping
  // the sign.
  Decimal v = Num("-12.75");
  DecimalFrac(v, v);
  EXPECT_EQ(Hex(v), "BF 00 00 00 00 00 00 00 00 75");
  // Set again because the call above replaced v with its fraction.
  v = Num("-12.75");
  DecimalInt(v, v);
  EXPECT_EQ(Hex(v), "C1 00 00 00 00 00 00 00 00 12");
}

}  // namespace
}  // namespace stockhand
