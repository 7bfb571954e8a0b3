// The value forms give the same bytes as the out-parameter functions they stand on.
#include "decimal/decimal_values.h"

#include <gtest/gtest.h>

#include "decimal/decimal_test_support.h"

namespace stockhand {
namespace {

using testing_support::Hex;

// A text that does not parse is reported with EXPECT, which lets the function still return a
// value; the ASSERT forms can't be used in a function with a result.
Decimal Parsed(std::string_view text) {
  ParsedDecimal p = ParseDecimal(text);
  EXPECT_TRUE(p.ok()) << text;
  return p.value;
}

// The results are compared as dumps of their bytes, so a result equal in value but stored
// differently would still fail.
TEST(DecimalValues, OperatorsMatchTheOutParameterFunctions) {
  const Decimal x = Parsed("1234.56"), y = Parsed("-0.3");
  Decimal want{};
  DecimalAdd(x, y, want);
  EXPECT_EQ(Hex(x + y), Hex(want));
  DecimalSub(x, y, want);
  EXPECT_EQ(Hex(x - y), Hex(want));
  DecimalMul(x, y, want);
  EXPECT_EQ(Hex(x * y), Hex(want));
  DecimalDiv(x, y, want);
  EXPECT_EQ(Hex(x / y), Hex(want));
}

TEST(DecimalValues, AnAmountReadsAsArithmetic) {
  // 3 units at 10.00 with 10 percent off.
  Decimal due = Parsed("10.00") * DecimalOf(3) * (DecimalOfFloat(1.0) - DecimalOf(10) / Hundred());
  // 10 / 100 is 0.1, 1 - 0.1 is 0.9, and 30 * 0.9 is 27; its five characters are padded on the
  // left to width 9.
  EXPECT_EQ(FormatDecimal(due, 9, 2), "    27.00");
  EXPECT_EQ(Hex(Hundred()), "42 00 00 00 00 00 00 00 00 10");
  EXPECT_EQ(Hex(DecimalOf(0)), "00 00 00 00 00 00 00 00 00 00");
}

TEST(DecimalValues, ParseKeepsTheCodeOfBadText) {
  ParsedDecimal comma = ParseDecimal("1,000");
  EXPECT_FALSE(comma.ok());
  // The comma is the second character, and the 1 read before it stays in the value. Empty text is
  // refused too, with code 1.
  EXPECT_EQ(comma.code, 2);
  EXPECT_EQ(FormatDecimal(comma.value, 0, 0), "1");
  EXPECT_EQ(ParseDecimal("").code, 1);
}

}  // namespace
}  // namespace stockhand
