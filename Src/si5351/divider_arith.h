#ifndef DIVIDER_ARITH_H_
#define DIVIDER_ARITH_H_

#include <stdint.h>

// The synthesizer's divider arithmetic in integers: each operation gives the double
// precision result, bit for bit (53-bit mantissa, round to nearest, ties to even), of
// the operation it stands for, without the library's software doubles. Only what the
// dividers need: positive values, operands of at most 32 bits.
typedef struct
{
    uint64_t m; // 2^52 <= m < 2^53, or 0 for zero
    int32_t e;  // the value is m * 2^e
} DIV_DOUBLE;

// (double)n / (double)d, for n < 2^53 and 0 < d < 2^28.
DIV_DOUBLE DIV_Quotient(uint64_t n, uint32_t d);
// x / (double)d, for 0 < d < 2^28.
DIV_DOUBLE DIV_DoubleQuotient(DIV_DOUBLE x, uint32_t d);
// x * (double)k.
DIV_DOUBLE DIV_Times(DIV_DOUBLE x, uint32_t k);
// (double)a + x, for 0 <= x < 1.
DIV_DOUBLE DIV_Plus(uint32_t a, DIV_DOUBLE x);
// floor(x), for x < 2^32.
uint32_t DIV_Floor(DIV_DOUBLE x);
// (uint64_t)((x - floor(x)) * 8070450532247928832.0), for 1 <= x < 2^32: the
// numerator over 7 * 2^60 - 1 of the fraction a best rational approximation starts from.
uint64_t DIV_FractionNumerator(DIV_DOUBLE x);

#endif
