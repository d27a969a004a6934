// What a reading means against the sweep's reference resistance.
#pragma once

#include <cmath>
#include <complex>
#include <limits>

#include "analog/reflection.h"
#include "sweep.h"

namespace qorax
{
// 1 for an open circuit's infinite impedance.
inline std::complex<double> reflection(const Reading& reading, double referenceOhms)
{
    return vboard::reflectionFromImpedance(reading.z, referenceOhms);
}

// Infinite at |Γ| >= 1.
inline double swrOf(double gammaMagnitude)
{
    if (gammaMagnitude >= 1.0)
        return std::numeric_limits<double>::infinity();
    return (1.0 + gammaMagnitude) / (1.0 - gammaMagnitude);
}

inline double gammaOfSwr(double swr)
{
    return (swr - 1.0) / (swr + 1.0);
}

inline double returnLossDb(double gammaMagnitude)
{
    return -20.0 * std::log10(gammaMagnitude);
}
}  // namespace qorax
