/*
 * Converts between impedance, reflection and the figures derived from |Γ|, leaving the reflection
 * formulas to rf.
 */
#include "quantities.h"

#include <cmath>
#include <limits>

#include "rf/reflection.h"

namespace qorax
{
std::complex<double> reflection(std::complex<double> z, double referenceOhms)
{
    return rf::reflectionFromImpedance(z, referenceOhms);
}

std::complex<double> impedance(std::complex<double> gamma, double referenceOhms)
{
    return rf::impedanceFromReflection(gamma, referenceOhms);
}

double swrOf(double gammaMagnitude)
{
    // Beyond 1 the formula would turn negative: 1.2 would give -11.
    if (gammaMagnitude >= 1)
        return std::numeric_limits<double>::infinity();
    return (1 + gammaMagnitude) / (1 - gammaMagnitude);
}

// The inverse of swrOf: an SWR of 2 gives 1/3, and 1.5 gives 0.2.
double gammaOfSwr(double swr) { return (swr - 1) / (swr + 1); }

// 0.1 gives 20 dB; a magnitude above 1 gives a negative figure.
double returnLossDb(double gammaMagnitude) { return -20 * std::log10(gammaMagnitude); }

double phaseDeg(std::complex<double> gamma) { return std::arg(gamma) * 180 / M_PI; }

ActiveReadings activeReadings(const Sweep& sweep)
{
    ActiveReadings result;
    for (const Reading& r : sweep.points)
        if (std::abs(reflection(r, sweep.referenceOhms)) > 1)
        {
            // The old count is tested, so only the first such reading sets the frequency.
            if (result.count++ == 0)
                result.firstHz = r.hz;
        }
    return result;
}
}  // namespace qorax
