#ifndef GOERTZEL_EXACT_H_
#define GOERTZEL_EXACT_H_

#include <stdint.h>

// The Goertzel recurrence of both channels of a capture block,
//     q0 = (coeff * q1 - q2) + (sample * window[n]),
// in integers, each float operation rounded once to single precision, nearest-even, as
// the float arithmetic rounds it: the same q1 and q2, bit for bit, without a floating
// point unit. The count of words is even; the sample is the word's half (bits 15..0 for
// I, 31..16 for Q) less 2048.
// The window's values must be positive normal floats. Returns 0 when a value fell below
// the normal range, where the float arithmetic's gradual underflow would round
// otherwise; the caller then runs the float form on the same block.
int GOERTZEL_Exact(const volatile uint32_t* words, int count, const float* window, float coeff, float stateI[2],
                   float stateQ[2]);

#endif
