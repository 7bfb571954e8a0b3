// Helpers for the decimal tests: hex images of the ten bytes and operands written as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "decimal/decimal.h"

namespace stockhand::testing_support {

// "40 00 00 00 00 00 00 00 00 10": bytes 0..9 in file order.
inline std::string Hex(const Decimal& x) {
  std::string s;
  char cell[4];
  for (int i = 0; i < kDecimalBytes; ++i) {
    std::snprintf(cell, sizeof cell, i ? " %02X" : "%02X", x.bytes[i]);
    s += cell;
  }
  return s;
}

// Reads ten hexadecimal bytes separated by blanks.
inline Decimal FromHex(std::string_view hex) {
  Decimal d{};
  int count = 0;
  unsigned value = 0;
  int nibbles = 0;
  for (char c : hex) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) continue;
    value = value * 16 + static_cast<unsigned>(v);
    if (++nibbles == 2 && count < kDecimalBytes) {
      d.bytes[count++] = static_cast<uint8_t>(value);
      value = 0;
      nibbles = 0;
    }
  }
  EXPECT_EQ(count, kDecimalBytes) << "bad hex image: " << hex;
  return d;
}

// An operand: "#" followed by a hex image, or a number text that must read completely.
inline Decimal Num(std::string_view text) {
  if (!text.empty() && text[0] == '#') return FromHex(text.substr(1));
  Decimal d;
  uint16_t code = 99;
  DecimalParse(text, d, code);
  EXPECT_EQ(code, 0) << "operand text does not read: " << text;
  return d;
}

// The four operations by their sign character: '+', '-', '*', '/'.
inline void Apply(char op, const Decimal& x, const Decimal& y, Decimal& r) {
  switch (op) {
    case '+':
      DecimalAdd(x, y, r);
      return;
    case '-':
      DecimalSub(x, y, r);
      return;
    case '*':
      DecimalMul(x, y, r);
      return;
    default:
      DecimalDiv(x, y, r);
      return;
  }
}
inline DecimalStatus ApplyQuiet(char op, const Decimal& x, const Decimal& y, Decimal& r) {
  switch (op) {
    case '+':
      return DecimalAddQuiet(x, y, r);
    case '-':
      return DecimalSubQuiet(x, y, r);
    case '*':
      return DecimalMulQuiet(x, y, r);
    default:
      return DecimalDivQuiet(x, y, r);
  }
}

}  // namespace stockhand::testing_support
