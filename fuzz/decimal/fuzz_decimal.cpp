// Fuzz target for reading and writing decimal text, and for the arithmetic on damaged bytes.
//
// The input is read as text by DecimalParse; its first bytes also serve as two raw ten-byte
// operands and a (width, places) pair. Checked: no crash or sanitizer report, the Code stays
// within the text, results keep the invariants of the packed form, and every number read back
// from its own full fixed-point text is the same to the byte.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "decimal/decimal.h"

namespace {

using namespace stockhand;

void Require(bool ok) {
  if (!ok) std::abort();
}

// The invariants of every result: a non-zero value is normalised with decimal nibbles, and a
// zero never carries the sign bit.
bool WellFormed(const Decimal& r) {
  if ((r.bytes[0] & 0x7F) == 0) return r.bytes[0] == 0;
  if (r.bytes[9] < 0x10) return false;
  for (int i = 1; i < kDecimalBytes; ++i)
    if ((r.bytes[i] & 0x0F) > 9 || (r.bytes[i] >> 4) > 9) return false;
  return true;
}

void CheckParse(std::string_view text) {
  Decimal r;
  uint16_t code = 0xFFFF;
  DecimalParse(text, r, code);
  size_t used = (text.size() < 126 ? text.size() : 126) + (!text.empty() && text[0] == '.');
  Require(code <= used + 1);
  if (r.bytes[0] == 0) return;
  Require(WellFormed(r));
  int e = r.bytes[0] & 0x7F;
  uint8_t places = static_cast<uint8_t>(e < 81 ? 81 - e : 0);  // every digit shown
  DecimalText shown = DecimalFormat(r, 0, places);
  Decimal again;
  uint16_t again_code = 0xFFFF;
  DecimalParse(shown.view(), again, again_code);
  Require(again_code == 0);
  Require(DecimalSameBytes(again, r));
}

// Any ten bytes at all: no crash, and operations on well-formed operands give well-formed results.
void CheckRaw(const uint8_t* data, size_t size) {
  if (size < 2 * kDecimalBytes + 2) return;
  Decimal x = DecimalFromBytes(data), y = DecimalFromBytes(data + kDecimalBytes);
  uint8_t width = data[2 * kDecimalBytes], places = data[2 * kDecimalBytes + 1];
  DecimalText t = DecimalFormat(x, width, places);
  Require(t.length >= 1 && t.length >= width);
  bool sound = WellFormed(x) && WellFormed(y);
  Decimal r;
  for (int op = 0; op < 4; ++op) {
    DecimalStatus s = op == 0   ? DecimalAddQuiet(x, y, r)
                      : op == 1 ? DecimalSubQuiet(x, y, r)
                      : op == 2 ? DecimalMulQuiet(x, y, r)
                                : DecimalDivQuiet(x, y, r);
    if (s == DecimalStatus::kOk && sound) Require(WellFormed(r));
  }
  DecimalInt(x, r);
  DecimalFrac(x, r);
  if (sound) Require(WellFormed(r));
  int32_t n;
  (void)DecimalRoundQuiet(x, n);
  (void)DecimalTruncQuiet(x, n);
  (void)DecimalToFloat(x);
  (void)DecimalCompare(x, y);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckParse(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckRaw(data, size);
  return 0;
}
