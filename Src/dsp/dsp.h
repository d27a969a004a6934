#ifndef DSP_H_
#define DSP_H_

#include <math.h>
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
// The block captured last, one of two: while one is analysed, the DMA fills the other.
// A measurement's first capture goes into the first.
extern volatile uint32_t* adcBuf;

void DSP_Init(void);
// DMA1 channel 1 ready for one block into adcBuf.
void ConfigDMA(void);
// A measurement that has no number (a result NaN or infinite: no signal on channel I, or
// absurd stored calibration values) has failed, and then every result reads 0: Z = 0 + j0,
// which the windows show as VSWR 1999, and 0 for the magnitudes, ratio, dB and phase.
void DSP_Measure(uint32_t freqHz, int applyErrCorrection, int applyOSL, int nMeasurements);
// The result, open-short-load corrected when asked for, with R cut at 0.
DSP_RX DSP_MeasuredZ(void);
// The impedance as measured, before the open-short-load correction and without the cut at
// 0 ohm: what a calibration scan records of a standard.
DSP_RX DSP_MeasuredRawZ(void);
float DSP_MeasuredPhase(void);
float DSP_MeasuredPhaseDeg(void);
float DSP_MeasuredDiff(void);
float DSP_MeasuredDiffdB(void);
float DSP_MeasuredMagImv(void);
float DSP_MeasuredMagQmv(void);
float DSP_CalcVSWR(DSP_RX Z);
uint32_t DSP_GetIF(void);

// The steps of a measurement, used by DSP_Measure on its own state and buffers.
// (magnitude, phase) of channel I and of channel Q in adcBuf, both in one pass.
void Goertzel(COMPLEX* resultI, COMPLEX* resultQ);
float DSP_FilterArray(float* arr, int nm, int doRetries);
float DSP_PhaseDifference(float phI, float phQ, uint32_t fhz);
// DSP_FilterArray of phase differences at fhz, unwrapped first relative to arr[0] so that
// values on both sides of the wrap boundary count as the one cluster they are.
float DSP_FilterPhases(float* arr, int nm, int doRetries, uint32_t fhz);
float DSP_CalcR(void); // as measured, so it may be below 0
float DSP_CalcX(void);

// The bridge's impedance for the ratio Vq / Vi and the phase difference, the one formula
// the measurement uses (R may come out below 0).
static const float DSP_Z_SCALE = 94.0f;
static const float DSP_Z_OFFSET = 43.0f;
static inline float DSP_ResistanceOf(float ratio, float phase) { return cosf(phase) * DSP_Z_SCALE * ratio - DSP_Z_OFFSET; }
static inline float DSP_ReactanceOf(float ratio, float phase) { return sinf(phase) * DSP_Z_SCALE * ratio; }

#endif
