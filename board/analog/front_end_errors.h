#pragma once

#include <complex>

namespace vboard
{
// One-port error terms of the reflection bridge, against 50 ohm.
struct ErrorTerms
{
    std::complex<double> e00;     // directivity
    std::complex<double> e11;     // source match
    std::complex<double> e01e10;  // reflection tracking

    static ErrorTerms ideal() { return {0.0, 0.0, 1.0}; }
    // The reflection the bridge sees for a load of true reflection gamma:
    // e00 + e01e10 gamma / (1 - e11 gamma).
    std::complex<double> measured(std::complex<double> gamma) const;
};

// Gain and phase of the Q path relative to the I path, as the firmware reads them with
// the calibration jumper set: ratio |Q|/|I| = gain, phase difference = phaseRad.
struct PathMismatch
{
    double gain;
    double phaseRad;

    static PathMismatch ideal() { return {1.0, 0.0}; }
    std::complex<double> factor() const { return std::polar(gain, phaseRad); }
};

// The "typical" front end's imperfections; formulas in README.md next to this file.
ErrorTerms errorTerms(double hz);
PathMismatch pathMismatch(double hz);
}  // namespace vboard
