// A plain model of the packed numbers for the differential test: the stored algorithms written out
// digit by digit on arrays (20 working positions, a 36-digit product, long division by repeated
// subtraction, text rounding on strings). It shares nothing with the library but the Decimal
// struct, so any disagreement is a fault on one side.
#pragma once

#include <cstdint>
#include <string>

#include "decimal/decimal.h"

namespace stockhand::reference {

struct Outcome {
  DecimalStatus status = DecimalStatus::kOk;
  Decimal value{};
};

Outcome Add(const Decimal& x, const Decimal& y);
Outcome Sub(const Decimal& x, const Decimal& y);
Outcome Mul(const Decimal& x, const Decimal& y);
Outcome Div(const Decimal& x, const Decimal& y);
int Compare(const Decimal& x, const Decimal& y);
Decimal FromLong(int32_t n);
Outcome FromFloat(double v);
double ToFloat(const Decimal& x);
Decimal Int(const Decimal& x);
Decimal Frac(const Decimal& x);
// The integer, or kIntegerRange.
DecimalStatus ToInteger(const Decimal& x, bool round, int32_t& out);
std::string Format(const Decimal& x, int width, int places);

// The 18 digits d18..d1 as text and the value's sign and exponent, for building test texts.
std::string DigitText(const Decimal& x);

}  // namespace stockhand::reference
