// Decimals as values: the four operations, the constants and the text conversions returning
// their results, so that an amount reads as arithmetic:
//
//     Decimal due = Price * DecimalOf(quantity) * (DecimalOfFloat(1.0) - discount / Hundred());
//
// Each is a thin layer over the out-parameter functions of decimal.h and keeps their exact
// results byte for byte; an overflow or a zero divisor stops the program with run-time error 200
// as the plain functions do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "decimal/decimal.h"

namespace stockhand {

inline Decimal operator+(const Decimal& x, const Decimal& y) {
  Decimal r{};
  DecimalAdd(x, y, r);
  return r;
}
inline Decimal operator-(const Decimal& x, const Decimal& y) {
  Decimal r{};
  DecimalSub(x, y, r);
  return r;
}
inline Decimal operator*(const Decimal& x, const Decimal& y) {
  Decimal r{};
  DecimalMul(x, y, r);
  return r;
}
inline Decimal operator/(const Decimal& x, const Decimal& y) {
  Decimal r{};
  DecimalDiv(x, y, r);
  return r;
}

// n exactly.
inline Decimal DecimalOf(int32_t n) {
  Decimal r{};
  DecimalFromLong(n, r);
  return r;
}
// v at 11 significant digits (how the program makes its constants 0, 1 and 100).
inline Decimal DecimalOfFloat(double v) {
  Decimal r{};
  DecimalFromFloat(v, r);
  return r;
}
inline Decimal Hundred() {
  return DecimalOfFloat(100.0);
}

// The result of reading a text: the number and DecimalParse's code (0: the whole text).
struct ParsedDecimal {
  Decimal value{};
  uint16_t code = 0;
  bool ok() const { return code == 0; }
};
inline ParsedDecimal ParseDecimal(std::string_view text) {
  ParsedDecimal p;
  DecimalParse(text, p.value, p.code);
  return p;
}

// DecimalFormat as a string.
inline std::string FormatDecimal(const Decimal& x, uint8_t width, uint8_t places) {
  return std::string(DecimalFormat(x, width, places).view());
}

}  // namespace stockhand
