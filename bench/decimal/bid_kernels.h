// Loops over GCC's built-in IEEE 754 decimal types (_Decimal64, _Decimal128; libgcc's BID
// routines), compiled as GNU C because C++ has no such keywords. Each kernel runs over `n`
// elements so that every contender in the benchmark pays the same loop and call structure.
//
// Storage is opaque to the C++ side: 8 bytes per _Decimal64, 16 per _Decimal128, 16-aligned.
// libgcc has no text conversions for these types, so reading and writing text are written by
// hand the way a C programmer would: digits into a 64-bit coefficient scaled by an exact power
// 1E-k, and rounding to cents through a conversion to long long.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void Bid64Parse(const char* const* texts, size_t n, void* out);
void Bid64Add(const void* a, const void* b, void* out, size_t n);
void Bid64Sub(const void* a, const void* b, void* out, size_t n);
void Bid64Mul(const void* a, const void* b, void* out, size_t n);
void Bid64Div100(const void* a, void* out, size_t n);
void Bid64Format2(const void* a, size_t n, char (*out)[32]);

void Bid128Parse(const char* const* texts, size_t n, void* out);
void Bid128Add(const void* a, const void* b, void* out, size_t n);
void Bid128Sub(const void* a, const void* b, void* out, size_t n);
void Bid128Mul(const void* a, const void* b, void* out, size_t n);
void Bid128Div100(const void* a, void* out, size_t n);
void Bid128Format2(const void* a, size_t n, char (*out)[32]);

// Writes `cents` as "-ddd.dd" into `out`; shared by the decimal-float and the int64 kernels.
void WriteCents(long long cents, char* out);

#ifdef __cplusplus
}
#endif
