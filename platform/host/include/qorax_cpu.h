// What the PC's processor does in hardware, for the firmware's choice of arithmetic.
#ifndef QORAX_CPU_H_
#define QORAX_CPU_H_

// Float operations are single instructions, rounded as IEEE 754 single precision.
static const int QORAX_HARDWARE_FLOAT = 1;

// The exact form of the analysis as the compiler makes it (unused where floats are fast).
#define QORAX_GOERTZEL_EXACT GOERTZEL_Exact

#endif
