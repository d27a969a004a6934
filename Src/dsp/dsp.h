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

// One capture block: ADC1 (channel I) in bits 15..0, ADC2 (channel Q) in bits 31..16.
#define DSP_NSAMPLES 512
extern volatile uint32_t adcBuf[DSP_NSAMPLES];

void DSP_Init(void);
void ConfigDMA(void);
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

// The steps of a measurement, used by DSP_Measure on its own state and buffers.
COMPLEX Goertzel(int channel); // (magnitude, phase) of channel 0 (I) or 1 (Q) in adcBuf
float DSP_FilterArray(float* arr, int nm, int doRetries);
float DSP_PhaseDifference(float phI, float phQ, uint32_t fhz);
float DSP_CalcR(void);
float DSP_CalcX(void);

#endif
