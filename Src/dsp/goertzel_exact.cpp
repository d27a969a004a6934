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
static const int GUARD = 4;
// A zero's exponent drops by this at each operation, so it always aligns below the other
// operand: far below the normal range and the band under it that the guard watches.
static const int32_t ZERO_DROP = 1 << 12;
// A result lands at most some 60 binades below its operands, so one that leaves the
// normal range is caught in this band, above every zero's exponent.
static const int32_t BELOW_NORMAL_BAND = 1 << 11;
// m * 2^e with |m| >= 2^23 is normal from e = -149 (2^-126).
static const int32_t LOWEST_NORMAL_E = -149;
static const int32_t ADC_MIDSCALE = 2048;
// Where the exact form's range ends (see the header): 2^92.
static const float WINDOW_LIMIT = 0x1p92f;

// The loop's cost is its operations' code without calls: inlined also where the build optimises for size.
#define INLINE static inline __attribute__((always_inline))

// Leading zeros of a two's complement's magnitude, taken from its complement when
// negative, and of 1 for 0 and -1: 31 shifts those to their place as well.
INLINE uint32_t _leadingZeros(int32_t x) { return (uint32_t)__builtin_clz((uint32_t)(x ^ (x >> 31)) | 1u); }

// x * 2^e rounded to 24 bits, nearest-even. x is two's complement within +-2^29, and
// where it is inexact a sticky bit is jammed into bit 0 of its floor, at least three
// places below its 24th significant bit. The leading bit of a negative x is taken from
// its complement, which is one place short for a power of two: that rounds to a
// mantissa of 2^24 at an exponent one lower, the same number.
INLINE UNPACKED _roundFrom(int32_t x, int32_t e)
{
    const uint32_t lead = _leadingZeros(x);
    const int32_t top = (int32_t)((uint32_t)x << (lead - 2)); // the magnitude's top bit at 29
    UNPACKED r;
    r.m = (top + 0x1F + ((top >> 6) & 1)) >> 6;
    r.e = e + 8 - (int32_t)lead;
    return r;
}

// The same where x may be a zero made here, whose exponent goes far down.
INLINE UNPACKED _round(int32_t x, int32_t e)
{
    UNPACKED r = _roundFrom(x, e);
    if (x == 0)
        r.e -= ZERO_DROP;
    return r;
}

// The high word of a signed 64-bit product, the low word jammed into its bit 0.
INLINE int32_t _productHigh(int32_t a, int32_t b)
{
    const int64_t p = (int64_t)a * b;
    return (int32_t)(p >> 32) | (int32_t)((uint32_t)p != 0u);
}

// x * c, with c7 = c's 24-bit mantissa << 7 and c7e c's exponent before that shift. A zero x has its
// exponent far down already, and the product's lies lower still.
INLINE UNPACKED _multiply(UNPACKED x, int32_t c7, int32_t c7e)
{
    return _roundFrom(_productHigh(x.m * 64, c7), x.e + c7e + 19);
}

// The integer sample times the window value of the table's mantissa w6 and exponent,
// exact before its one rounding.
INLINE UNPACKED _sampleTimesWindow(int32_t s, int32_t w6, int32_t exponent)
{
    const uint32_t lead = _leadingZeros(s);
    const int32_t top = (int32_t)((uint32_t)s << (lead - 1));
    return _round(_productHigh(top, w6), exponent - GOERTZEL_EXPONENT_BIAS - 7 - (int32_t)lead);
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
    const int32_t small = b.m * (1 << GUARD);
    const int32_t aligned = small >> k;
    const int32_t jam = (int32_t)(small != (int32_t)((uint32_t)aligned << k));
    return _round(a.m * (1 << GUARD) + (aligned | jam), a.e - GUARD);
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

// One step of the recurrence from q1 (the newer) and q2: q0. Notes in `below` a q0 under
// the normal range, not a zero: a zero's exponent lies further down still.
INLINE UNPACKED _step(UNPACKED q1, UNPACKED q2, int32_t s, const GOERTZEL_TABLE* table, int n, int32_t* below)
{
    const UNPACKED q0 = _add(_add(_multiply(q1, table->coeffMantissa, table->coeffExponent), _negate(q2)),
                             _sampleTimesWindow(s, table->window[n].mantissa, table->window[n].exponent));
    *below |= (uint32_t)(q0.e - (LOWEST_NORMAL_E - BELOW_NORMAL_BAND)) < (uint32_t)BELOW_NORMAL_BAND;
    return q0;
}

INLINE int32_t _sample(const volatile uint32_t* words, int n, int shift)
{
    return (int32_t)((words[n] >> shift) & 0xFFFFu) - ADC_MIDSCALE;
}

INLINE int _channel(const volatile uint32_t* words, int count, const GOERTZEL_TABLE* table, int shift,
                    float state[2])
{
    const UNPACKED zero = _unpack(0.0f);
    UNPACKED newer = zero, older = zero;
    int32_t below = 0;
    // Two steps a turn, the two states taking turns as the newer: no moves between steps.
    for (int n = 0; n < count; n += 2)
    {
        older = _step(newer, older, _sample(words, n, shift), table, n, &below);
        newer = _step(older, newer, _sample(words, n + 1, shift), table, n + 1, &below);
    }
    state[0] = _pack(newer);
    state[1] = _pack(older);
    return !below;
}

void GOERTZEL_Prepare(const float* window, float coeff, GOERTZEL_TABLE* table)
{
    const UNPACKED c = _unpack(coeff);
    table->coeffMantissa = c.m * 128;
    table->coeffExponent = c.e;
    table->unused = 0;
    table->usable = fabsf(coeff) <= 2.0f && fpclassify(coeff) == FP_NORMAL;
    for (int n = 0; n < GOERTZEL_LENGTH; n++)
    {
        const uint32_t bits = _bits(window[n]);
        table->usable &= window[n] > 0.0f && window[n] < WINDOW_LIMIT && fpclassify(window[n]) == FP_NORMAL;
        table->window[n].mantissa = (int32_t)(((bits << 8) | 0x80000000u) >> 2);
        table->window[n].exponent = (int32_t)((bits >> 23) & 0xFFu) - 116 + GOERTZEL_EXPONENT_BIAS;
    }
}

int GOERTZEL_Exact(const volatile uint32_t* words, int count, const GOERTZEL_TABLE* table, float stateI[2],
                   float stateQ[2])
{
    return table->usable && _channel(words, count, table, 0, stateI) && _channel(words, count, table, 16, stateQ);
}
