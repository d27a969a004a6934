#include "goertzel_exact.h"

#include <math.h>
#include <string.h>

// An unpacked float: the value m * 2^e, |m| in [2^23, 2^24] (2^24 only as a rounding's
// carry, which is the same number), or m = 0 with e far below every other exponent.
typedef struct
{
    int32_t m;
    int32_t e;
} UNPACKED;

// Guard bits below a mantissa in an addition: a jammed sticky bit stays under the round bit.
static const int GUARD = 5;
// A zero's exponent drops by this at each operation, so it always aligns below the other operand.
static const int32_t ZERO_DROP = 1 << 16;
// m * 2^e with |m| >= 2^23 is normal from e = -149 (2^-126).
static const int32_t LOWEST_NORMAL_E = -149;
static const int32_t ADC_MIDSCALE = 2048;

// The loop's cost is its operations' code without calls: inlined also where the build optimises for size.
#define INLINE static inline __attribute__((always_inline))

INLINE uint32_t _leadingZeros(uint32_t x) { return x ? (uint32_t)__builtin_clz(x) : 32u; }

// mag * 2^e (mag < 2^31, a sticky bit jammed into its bit 0 at least three places below
// its 24th significant bit) rounded to 24 bits, nearest-even, with the sign mask applied.
INLINE UNPACKED _round(uint32_t mag, uint32_t sign, int32_t e)
{
    const uint32_t lead = _leadingZeros(mag);
    uint32_t x = mag << (lead - 1); // the top bit at 30; 0 stays 0
    x = (x + 0x3Fu + ((x >> 7) & 1u)) >> 7;
    UNPACKED r;
    r.m = (int32_t)((x ^ sign) - sign);
    r.e = e + 8 - (int32_t)lead - (int32_t)(lead >> 5) * ZERO_DROP;
    return r;
}

// The high word of a 64-bit product, the low word jammed into its bit 0.
INLINE uint32_t _productHigh(uint32_t a, uint32_t b)
{
    const uint64_t p = (uint64_t)a * b;
    return (uint32_t)(p >> 32) | ((uint32_t)p != 0u);
}

INLINE uint32_t _signMask(int32_t v) { return (uint32_t)(v >> 31); }
INLINE uint32_t _magnitude(int32_t v, uint32_t sign) { return ((uint32_t)v ^ sign) - sign; }

// x * c, with c = (cm << 8) * 2^ce, cm the 24-bit mantissa.
INLINE UNPACKED _multiply(UNPACKED x, uint32_t cm8, int32_t ce)
{
    const uint32_t sign = _signMask(x.m);
    const uint32_t high = _productHigh(_magnitude(x.m, sign) << 7, cm8);
    return _round(high, sign, x.e + ce + 17);
}

// The integer sample times the window value of bits wbits, exact before its one rounding.
INLINE UNPACKED _sampleTimesWindow(int32_t s, uint32_t wbits)
{
    const uint32_t sign = _signMask(s);
    const uint32_t a = _magnitude(s, sign);
    const uint32_t lead = _leadingZeros(a);
    const uint32_t high = _productHigh(a << (lead - 1), (wbits << 8) | 0x80000000u);
    return _round(high, sign, (int32_t)(wbits >> 23) - 125 - (int32_t)lead);
}

INLINE UNPACKED _add(UNPACKED a, UNPACKED b)
{
    if (a.e < b.e)
    {
        const UNPACKED t = a;
        a = b;
        b = t;
    }
    uint32_t k = (uint32_t)(a.e - b.e);
    if (k > 31)
        k = 31;
    const int32_t big = (int32_t)((uint32_t)a.m << GUARD);
    const int32_t small = (int32_t)((uint32_t)b.m << GUARD);
    const int32_t aligned = (small >> k) | (int32_t)((small & ((1u << k) - 1u)) != 0);
    const int32_t sum = big + aligned;
    const uint32_t sign = _signMask(sum);
    return _round(_magnitude(sum, sign), sign, a.e - GUARD);
}

INLINE uint32_t _bits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    return bits;
}

INLINE UNPACKED _unpack(float f)
{
    const uint32_t bits = _bits(f);
    UNPACKED r;
    const int32_t biased = (int32_t)((bits >> 23) & 0xFFu);
    const int32_t m = biased ? (int32_t)((bits & 0x7FFFFFu) | 0x800000u) : 0;
    r.m = (bits >> 31) ? -m : m;
    r.e = biased ? biased - 150 : -ZERO_DROP;
    return r;
}

INLINE float _pack(UNPACKED x) { return ldexpf((float)x.m, x.e); }

INLINE UNPACKED _negate(UNPACKED x)
{
    x.m = -x.m;
    return x;
}

static int _channel(const volatile uint32_t* words, int count, const float* window, int shift, float coeff,
                    float state[2])
{
    const UNPACKED c = _unpack(coeff);
    const uint32_t cm8 = (uint32_t)(c.m < 0 ? -c.m : c.m) << 8;
    const UNPACKED zero = _unpack(0.0f);
    UNPACKED q1 = zero, q2 = zero;
    int32_t below = 0;
    for (int n = 0; n < count; n++)
    {
        const int32_t s = (int32_t)((words[n] >> shift) & 0xFFFFu) - ADC_MIDSCALE;
        const UNPACKED q0 = _add(_add(_multiply(q1, cm8, c.e), _negate(q2)),
                                 _sampleTimesWindow(s, _bits(window[n])));
        // Below the normal range, not a zero: a zero's exponent lies further down still.
        below |= (uint32_t)(q0.e - (LOWEST_NORMAL_E - ZERO_DROP / 2)) < (uint32_t)(ZERO_DROP / 2);
        q2 = q1;
        q1 = q0;
    }
    state[0] = _pack(q1);
    state[1] = _pack(q2);
    return !below;
}

int GOERTZEL_Exact(const volatile uint32_t* words, int count, const float* window, float coeff, float stateI[2],
                   float stateQ[2])
{
    return _channel(words, count, window, 0, coeff, stateI) && _channel(words, count, window, 16, coeff, stateQ);
}
