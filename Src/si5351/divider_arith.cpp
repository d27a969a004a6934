#include "divider_arith.h"

static const int MANTISSA_BITS = 53;
static const int FRACTION_SCALE_LOG2 = 60; // the numerator's scale 7 * 2^60, less its 7

static int _bitLength(uint64_t v)
{
    const uint32_t high = (uint32_t)(v >> 32);
    return high ? 64 - __builtin_clz(high) : (v ? 32 - __builtin_clz((uint32_t)v) : 0);
}

// q * 2^e, and a non-zero remainder below q's last bit when `sticky`, rounded to 53
// bits, nearest-even. An inexact q carries at least two bits below the 53rd.
static DIV_DOUBLE _round(uint64_t q, int32_t e, int sticky)
{
    DIV_DOUBLE r = {0, 0};
    if (q == 0)
        return r;
    const int bits = _bitLength(q);
    if (bits <= MANTISSA_BITS)
    {
        r.m = q << (MANTISSA_BITS - bits);
        r.e = e - (MANTISSA_BITS - bits);
        return r;
    }
    const int drop = bits - MANTISSA_BITS;
    const uint64_t below = q & ((1ULL << drop) - 1);
    const uint64_t half = 1ULL << (drop - 1);
    r.m = q >> drop;
    r.e = e + drop;
    if (below > half || (below == half && (sticky || (r.m & 1))))
    {
        r.m++;
        if (r.m >> MANTISSA_BITS)
        {
            r.m >>= 1;
            r.e++;
        }
    }
    return r;
}

// n * 2^shift / d by long division in 32-bit steps, as many bits a step as the remainder
// leaves room for: the quotient, and whether a remainder is left.
static uint64_t _longDivision(uint64_t n, int shift, uint32_t d, int* inexact)
{
    const int step = 32 - _bitLength(d);
    const int bits = _bitLength(n);
    uint64_t rest = n << (64 - bits); // n's bits left-aligned, then zeros
    uint64_t q = 0;
    uint32_t r = 0;
    for (int left = bits + shift; left > 0;)
    {
        const int k = left < step ? left : step;
        left -= k;
        const uint32_t t = (r << k) | (uint32_t)(rest >> (64 - k));
        rest <<= k;
        q = (q << k) | (t / d);
        r = t % d;
    }
    *inexact = r != 0;
    return q;
}

// n * 2^e / d: enough quotient bits for the rounding, 55 significant ones and more.
static DIV_DOUBLE _divide(uint64_t n, int32_t e, uint32_t d)
{
    if (n == 0)
        return _round(0, 0, 0);
    int shift = MANTISSA_BITS + 2 - (_bitLength(n) - _bitLength(d));
    if (shift < 0)
        shift = 0;
    int inexact;
    const uint64_t q = _longDivision(n, shift, d, &inexact);
    return _round(q, e - shift, inexact);
}

DIV_DOUBLE DIV_Quotient(uint64_t n, uint32_t d) { return _divide(n, 0, d); }

DIV_DOUBLE DIV_DoubleQuotient(DIV_DOUBLE x, uint32_t d) { return _divide(x.m, x.e, d); }

DIV_DOUBLE DIV_Times(DIV_DOUBLE x, uint32_t k)
{
    // m * k = high * 2^32 + low with high below 2^54: the top 64 bits and a sticky rest.
    const uint64_t low = (x.m & 0xFFFFFFFFu) * k;
    const uint64_t high = (x.m >> 32) * k + (low >> 32);
    const uint32_t rest = (uint32_t)low;
    const int drop = _bitLength(high) > 32 ? _bitLength(high) - 32 : 0;
    const uint64_t top = (high << (32 - drop)) | (rest >> drop);
    const int sticky = drop && (rest & ((1u << drop) - 1)) != 0;
    return _round(top, x.e + drop, sticky);
}

DIV_DOUBLE DIV_Plus(uint32_t a, DIV_DOUBLE x)
{
    if (a == 0)
        return x;
    // In units two bits below the sum's last: a exactly, x aligned with a sticky rest.
    const int32_t unit = _bitLength(a) - 1 - MANTISSA_BITS - 1;
    const int32_t shift = unit - x.e;
    uint64_t aligned;
    int sticky = 0;
    if (shift <= 0)
        aligned = x.m << -shift;
    else if (shift < 64)
    {
        aligned = x.m >> shift;
        sticky = (x.m & ((1ULL << shift) - 1)) != 0;
    }
    else
    {
        aligned = 0;
        sticky = x.m != 0;
    }
    return _round(((uint64_t)a << -unit) + aligned, unit, sticky);
}

uint32_t DIV_Floor(DIV_DOUBLE x)
{
    if (x.e >= 0)
        return (uint32_t)(x.m << x.e);
    return x.e <= -64 ? 0 : (uint32_t)(x.m >> -x.e);
}

uint64_t DIV_FractionNumerator(DIV_DOUBLE x)
{
    // The fraction is exact; its product by 7 * 2^60 is rounded like the double's, then
    // truncated to an integer.
    const uint64_t fraction = x.e < 0 ? x.m & ((1ULL << -x.e) - 1) : 0;
    const DIV_DOUBLE scaled = _round(7 * fraction, x.e + FRACTION_SCALE_LOG2, 0);
    if (scaled.e >= 0)
        return scaled.m << scaled.e;
    return scaled.e <= -64 ? 0 : scaled.m >> -scaled.e;
}
