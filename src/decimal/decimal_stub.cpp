// Placeholder bodies while the arithmetic is written; every function yields zero.
#include "base/exit_hooks.h"
#include "decimal/decimal.h"

namespace stockhand {

// Stands in for the decimal library so that code calling it links and runs: results are written as
// all-zero bytes and the quiet functions return kOk. The plain arithmetic calls already have their
// lasting shape, a quiet function that returns a status which DecimalCheck then inspects.
// DecimalAbs does real work on its operand.
std::string_view DecimalStatusMessage(DecimalStatus) {
  return "";
}
// Returns only for kOk; any other status goes to ExitWithMessage with 200, the exit code the death
// tests expect.
void DecimalCheck(DecimalStatus status) {
  if (status != DecimalStatus::kOk) ExitWithMessage(200, "Runtime error 200");
}
DecimalStatus DecimalAddQuiet(const Decimal&, const Decimal&, Decimal& r) {
  r = {};
  return DecimalStatus::kOk;
}
DecimalStatus DecimalSubQuiet(const Decimal&, const Decimal&, Decimal& r) {
  r = {};
  return DecimalStatus::kOk;
}
DecimalStatus DecimalMulQuiet(const Decimal&, const Decimal&, Decimal& r) {
  r = {};
  return DecimalStatus::kOk;
}
DecimalStatus DecimalDivQuiet(const Decimal&, const Decimal&, Decimal& r) {
  r = {};
  return DecimalStatus::kOk;
}
void DecimalAdd(const Decimal& x, const Decimal& y, Decimal& r) {
  DecimalCheck(DecimalAddQuiet(x, y, r));
}
void DecimalSub(const Decimal& x, const Decimal& y, Decimal& r) {
  DecimalCheck(DecimalSubQuiet(x, y, r));
}
void DecimalMul(const Decimal& x, const Decimal& y, Decimal& r) {
  DecimalCheck(DecimalMulQuiet(x, y, r));
}
void DecimalDiv(const Decimal& x, const Decimal& y, Decimal& r) {
  DecimalCheck(DecimalDivQuiet(x, y, r));
}
int DecimalCompare(const Decimal&, const Decimal&) {
  return 0;
}
void DecimalFromLong(int32_t, Decimal& r) {
  r = {};
}
DecimalStatus DecimalFromFloatQuiet(double, Decimal& r) {
  r = {};
  return DecimalStatus::kOk;
}
void DecimalFromFloat(double v, Decimal& r) {
  DecimalCheck(DecimalFromFloatQuiet(v, r));
}
double DecimalToFloat(const Decimal&) {
  return 0;
}
void DecimalParse(std::string_view, Decimal& r, uint16_t& code) {
  r = {};
  code = 1;
}
DecimalText DecimalFormat(const Decimal&, uint8_t, uint8_t) {
  DecimalText t{};
  t.chars[0] = '0';
  t.length = 1;
  return t;
}
// Copies first and then clears the top bit of byte 0, so exponent and digits stay as they were: C0
// for -3 becomes 40. Since r is assigned before it is changed, r may be x itself.
void DecimalAbs(const Decimal& x, Decimal& r) {
  r = x;
  r.bytes[0] &= 0x7F;
}
void DecimalInt(const Decimal&, Decimal& r) {
  r = {};
}
void DecimalFrac(const Decimal&, Decimal& r) {
  r = {};
}
DecimalStatus DecimalRoundQuiet(const Decimal&, int32_t& out) {
  out = 0;
  return DecimalStatus::kOk;
}
DecimalStatus DecimalTruncQuiet(const Decimal&, int32_t& out) {
  out = 0;
  return DecimalStatus::kOk;
}
// v has no value until the quiet call writes it, and the status is checked before v is returned.
int32_t DecimalRound(const Decimal& x) {
  int32_t v;
  DecimalCheck(DecimalRoundQuiet(x, v));
  return v;
}
int32_t DecimalTrunc(const Decimal& x) {
  int32_t v;
  DecimalCheck(DecimalTruncQuiet(x, v));
  return v;
}

}  // namespace stockhand
