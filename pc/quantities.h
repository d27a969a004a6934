// What a reading means against the sweep's reference resistance: reflection, SWR, return loss.
#pragma once

#include <complex>

#include "sweep.h"

namespace qorax
{
// 1 for an open circuit's infinite impedance.
std::complex<double> reflection(std::complex<double> z, double referenceOhms = 50);
inline std::complex<double> reflection(const Reading& reading, double referenceOhms)
{
    return reflection(reading.z, referenceOhms);
}
std::complex<double> impedance(std::complex<double> gamma, double referenceOhms = 50);

// Infinite at |Γ| >= 1.
double swrOf(double gammaMagnitude);
inline double swr(std::complex<double> gamma) { return swrOf(std::abs(gamma)); }
double gammaOfSwr(double swr);

// dB, positive; infinite for a perfect match.
double returnLossDb(double gammaMagnitude);
inline double returnLossDb(std::complex<double> gamma) { return returnLossDb(std::abs(gamma)); }
double phaseDeg(std::complex<double> gamma);

// Readings with |Γ| above 1, which no passive load gives (a negative resistance): a fault of
// the measurement or its calibration.
struct ActiveReadings
{
    size_t count = 0;
    double firstHz = 0;
};
ActiveReadings activeReadings(const Sweep& sweep);
}  // namespace qorax
