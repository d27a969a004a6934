#ifndef GOERTZEL_EXACT_H_
#define GOERTZEL_EXACT_H_

#include <stdint.h>

#define GOERTZEL_LENGTH 512

// The table's window exponents carry this bias: the hand-scheduled kernel keeps its
// exponents so, where a value under the normal range is the one shift [0, 2048).
#define GOERTZEL_EXPONENT_BIAS 2197

// The window and the coefficient in the exact form's own terms, made once by
// GOERTZEL_Prepare: per sample the window's 24-bit mantissa << 6 (bit 29 the leading one)
// and an exponent, window value = mantissa * 2^(exponent - GOERTZEL_EXPONENT_BIAS - 40);
// the coefficient's signed mantissa << 7 and its exponent, coeff = mantissa * 2^(exponent - 7).
typedef struct
{
    int32_t usable; // both within the range below
    int32_t coeffMantissa;
    int32_t coeffExponent;
    int32_t unused;
    struct
    {
        int32_t mantissa;
        int32_t exponent;
    } window[GOERTZEL_LENGTH];
} GOERTZEL_TABLE;

// The range the exact form holds for: every window value a normal float below 2^92 and
// the coefficient a normal float of magnitude at most 2 (a Goertzel coefficient 2 cos w).
// There no operation of the float form leaves the float range: a state is at most the
// samples (each below 2^16 times the window) weighted by the recurrence's gains, 1 to 512,
// whose sum is below 2^17: below 2^125, the rounding's own growth some 1 %; coeff * q1 -
// q2 stays below 2^127. Outside it the
// table is not usable and the exact form returns 0, which runs the float form, whose
// infinities and NaNs are the reading then.
void GOERTZEL_Prepare(const float* window, float coeff, GOERTZEL_TABLE* table);

// The Goertzel recurrence of both channels of a capture block,
//     q0 = (coeff * q1 - q2) + (sample * window[n]),
// in integers, each float operation rounded once to single precision, nearest-even, as
// the float arithmetic rounds it: the same q1 and q2, bit for bit, without a floating
// point unit. The count of words is even, at most GOERTZEL_LENGTH; the sample is the
// word's half (bits 15..0 for I, 31..16 for Q) less 2048.
// Returns 0 when the table is not usable, or when a value fell below the normal range,
// where the float arithmetic's gradual underflow would round otherwise; the caller then
// runs the float form on the same block.
int GOERTZEL_Exact(const volatile uint32_t* words, int count, const GOERTZEL_TABLE* table, float stateI[2],
                   float stateQ[2]);

// The same arithmetic hand-scheduled for the Cortex-M3 (the chip's platform layer,
// goertzel_thumb2.s): the same return and, when it returns 1, the same bits.
extern "C" int GOERTZEL_Thumb2(const volatile uint32_t* words, int count, const GOERTZEL_TABLE* table,
                               float stateI[2], float stateQ[2]);

#endif
