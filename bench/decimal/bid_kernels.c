// _Decimal64 / _Decimal128 kernels for the decimal benchmark (see bid_kernels.h).
#include "bid_kernels.h"

// Writes a count of hundredths as text with two places: the digits are gathered lowest first, then
// copied out in reverse around the point. 1234 gives "12.34", -5 gives "-0.05". The longest result
// is 19 digits, a sign, the point and the terminator, 22 bytes, so the 32-byte rows of Format2
// hold any value.
void WriteCents(long long cents, char* out) {
  char digits[24];
  int len = 0;
  // The negation is done in unsigned arithmetic because the lowest long long has no positive
  // counterpart, so -cents would overflow there; 0 minus its unsigned value wraps to the right
  // magnitude.
  unsigned long long mag = cents < 0 ? 0ull - (unsigned long long)cents : (unsigned long long)cents;
  do {
    digits[len++] = (char)('0' + mag % 10);
    // At least three digits are produced, padding with zeros once mag runs out, so that there is
    // always one digit before the point and two after: 5 is stored as 5, 0, 0 and comes out as
    // "0.05", and 0 as "0.00".
    mag /= 10;
  } while (mag > 0 || len < 3);
  char* p = out;
  if (cents < 0) *p++ = '-';
  while (len > 2) *p++ = digits[--len];
  *p++ = '.';
  *p++ = digits[1];
  *p++ = digits[0];
  *p = '\0';
}

// Parse gathers all digits in one integer and counts those after the point: "12.50" gives coeff
// 1250 and scale 2, then 1250 * 1E-2. The digits must therefore fit a long long and at most 18 may
// follow the point, the last entry of NegPow. Reading stops at the first other character; an empty
// text gives 0. Format2 relies on the cast truncating toward zero: 12.345 becomes 1234.5, then
// 1235, then "12.35", and the scaled value must fit a long long. Buffers are read as n consecutive
// TYPE values and must be aligned for TYPE.
#define DEFINE_KERNELS(PREFIX, TYPE, SUFFIX)                                       \
  static const TYPE PREFIX##NegPow[19] = {                                         \
      1E0##SUFFIX,   1E-1##SUFFIX,  1E-2##SUFFIX,  1E-3##SUFFIX,  1E-4##SUFFIX,    \
      1E-5##SUFFIX,  1E-6##SUFFIX,  1E-7##SUFFIX,  1E-8##SUFFIX,  1E-9##SUFFIX,    \
      1E-10##SUFFIX, 1E-11##SUFFIX, 1E-12##SUFFIX, 1E-13##SUFFIX, 1E-14##SUFFIX,   \
      1E-15##SUFFIX, 1E-16##SUFFIX, 1E-17##SUFFIX, 1E-18##SUFFIX};                 \
  void PREFIX##Parse(const char* const* texts, size_t n, void* out) {              \
    TYPE* r = (TYPE*)out;                                                          \
    for (size_t i = 0; i < n; ++i) {                                               \
      const char* p = texts[i];                                                    \
      int neg = *p == '-';                                                         \
      if (neg || *p == '+') ++p;                                                   \
      long long coeff = 0;                                                         \
      int scale = 0, point = 0;                                                    \
      for (;; ++p) {                                                               \
        if (*p >= '0' && *p <= '9') {                                              \
          coeff = coeff * 10 + (*p - '0');                                         \
          scale += point;                                                          \
        } else if (*p == '.' && !point) {                                          \
          point = 1;                                                               \
        } else {                                                                   \
          break;                                                                   \
        }                                                                          \
      }                                                                            \
      TYPE v = (TYPE)coeff * PREFIX##NegPow[scale];                                \
      r[i] = neg ? -v : v;                                                         \
    }                                                                              \
  }                                                                                \
  void PREFIX##Add(const void* a, const void* b, void* out, size_t n) {            \
    const TYPE *x = (const TYPE*)a, *y = (const TYPE*)b;                           \
    TYPE* r = (TYPE*)out;                                                          \
    for (size_t i = 0; i < n; ++i) r[i] = x[i] + y[i];                             \
  }                                                                                \
  void PREFIX##Sub(const void* a, const void* b, void* out, size_t n) {            \
    const TYPE *x = (const TYPE*)a, *y = (const TYPE*)b;                           \
    TYPE* r = (TYPE*)out;                                                          \
    for (size_t i = 0; i < n; ++i) r[i] = x[i] - y[i];                             \
  }                                                                                \
  void PREFIX##Mul(const void* a, const void* b, void* out, size_t n) {            \
    const TYPE *x = (const TYPE*)a, *y = (const TYPE*)b;                           \
    TYPE* r = (TYPE*)out;                                                          \
    for (size_t i = 0; i < n; ++i) r[i] = x[i] * y[i];                             \
  }                                                                                \
  void PREFIX##Div100(const void* a, void* out, size_t n) {                        \
    const TYPE* x = (const TYPE*)a;                                                \
    TYPE* r = (TYPE*)out;                                                          \
    const TYPE hundred = 1E2##SUFFIX;                                              \
    for (size_t i = 0; i < n; ++i) r[i] = x[i] / hundred;                          \
  }                                                                                \
  void PREFIX##Format2(const void* a, size_t n, char(*out)[32]) {                  \
    const TYPE* x = (const TYPE*)a;                                                \
    for (size_t i = 0; i < n; ++i) {                                               \
      TYPE scaled = x[i] * 1E2##SUFFIX;                                            \
      scaled += scaled < 0 ? -0.5##SUFFIX : 0.5##SUFFIX; /* half away from zero */ \
      WriteCents((long long)scaled, out[i]);                                       \
    }                                                                              \
  }

// The suffix keeps each constant in the kernel's own type; DL constants in the _Decimal64 kernels
// would widen their arithmetic to _Decimal128. The types part on the long amounts: coeff
// 123456789012345678 is rounded to 1.234567890123457E17 in _Decimal64, while _Decimal128 keeps all
// 18 digits.
DEFINE_KERNELS(Bid64, _Decimal64, DD)
DEFINE_KERNELS(Bid128, _Decimal128, DL)
