#pragma once

// The analyzer's bands and calibration grid, for programs that cannot include the
// firmware: the firmware's own are in Src/bands.h, and tests/config/bands_test.cpp holds
// the two equal.
namespace rf
{
constexpr double kLowBandMinHz = 100e3;
constexpr double kLowBandMaxHz = 55e6;  // above it the mixers take the LO's third harmonic
constexpr double kHighBandMinHz = 143e6;
constexpr double kHighBandMaxHz = 148e6;
constexpr double kGridStepHz = 100e3;

// Whether the calibration grid's bands hold the frequency (ends included).
constexpr bool inCalibrationBands(double hz)
{
    return (hz >= kLowBandMinHz && hz <= kLowBandMaxHz) || (hz >= kHighBandMinHz && hz <= kHighBandMaxHz);
}
}  // namespace rf
