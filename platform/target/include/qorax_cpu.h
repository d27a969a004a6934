// What the chip's processor does in hardware, for the firmware's choice of arithmetic.
#ifndef QORAX_CPU_H_
#define QORAX_CPU_H_

// The Cortex-M3 has no floating-point unit: each float operation is a library routine.
static const int QORAX_HARDWARE_FLOAT = 0;

// The exact form of the analysis hand-scheduled for this core (goertzel_thumb2.s).
#define QORAX_GOERTZEL_EXACT GOERTZEL_Thumb2

#endif
