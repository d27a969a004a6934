#ifndef BANDS_H_
#define BANDS_H_

#include <stdint.h>

// The analyzer's frequency bands. Up to BAND_LOW_MAX_HZ the mixers take the LO's
// fundamental; above it they take its third harmonic, and the phase offset turns round.
static const uint32_t BAND_LOW_MIN_HZ = 100000;
static const uint32_t BAND_LOW_MAX_HZ = 55000000;
static const uint32_t BAND_HIGH_MIN_HZ = 143000000;
static const uint32_t BAND_HIGH_MAX_HZ = 148000000;

// The calibration grid: one point every BAND_GRID_STEP_HZ over both bands, ends included.
static const uint32_t BAND_GRID_STEP_HZ = 100000;

#endif
