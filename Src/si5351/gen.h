#ifndef GEN_H_
#define GEN_H_

#include <stdint.h>

// Sets the test signal (CLK0) to fhz and the mixers' local oscillator (CLK1) to match,
// enables both and waits for them to settle; fhz = 0 switches both off.
void GEN_SetMeasurementFreq(uint32_t fhz);
// The last non-zero frequency set, 14 MHz before any.
uint32_t GEN_GetLastFreq(void);

#endif
