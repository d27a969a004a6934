#ifndef DSP_H_
#define DSP_H_

#include <stdint.h>

// A complex number, real part first: an impedance in ohm (DSP_RX) or a reflection
// coefficient, error term or intermediate value (COMPLEX).
typedef struct
{
    float re;
    float im;
} COMPLEX;

typedef COMPLEX DSP_RX;

void DSP_Init(void);
void DSP_Measure(uint32_t freqHz, int applyErrCorrection, int applyOSL, int nMeasurements);
DSP_RX DSP_MeasuredZ(void);
float DSP_MeasuredPhase(void);
float DSP_MeasuredPhaseDeg(void);
float DSP_MeasuredDiff(void);
float DSP_MeasuredDiffdB(void);
float DSP_MeasuredMagImv(void);
float DSP_MeasuredMagQmv(void);
float DSP_CalcVSWR(DSP_RX Z);
uint32_t DSP_GetIF(void);

#endif
