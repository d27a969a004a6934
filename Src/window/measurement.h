#ifndef MEASUREMENT_H_
#define MEASUREMENT_H_

#include <stdint.h>

// The measurement window: one frequency measured continuously, with a VSWR graph of
// +/- 500 kHz around it; returns when the lower half of the screen is tapped.
void MEASUREMENT_Proc(void);

// ---- The frequency taps, shared with the generator window ---------------------------

// The coloured bar on the top two rows that marks the step zones of a tap's column.
void MEASUREMENT_DrawStepZones(void);
// The frequency a tap at column x steps fhz to: 500 kHz at the edges, 100 kHz next to
// them, fineStep in the middle; right of x 160 up (at most fmax), else down. The value
// is first taken down to the step's grid. A down-step that would leave fmin.. gives fhz.
uint32_t MEASUREMENT_TapFrequency(uint32_t fhz, uint16_t x, uint32_t fineStep, uint32_t fmin, uint32_t fmax);

#endif
