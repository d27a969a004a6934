#include "quantities.h"

#include <cmath>
#include <limits>

namespace qorax
{
std::complex<double> reflection(std::complex<double> z, double referenceOhms)
{
    return (z - referenceOhms) / (z + referenceOhms);
}

std::complex<double> impedance(std::complex<double> gamma, double referenceOhms)
{
    return referenceOhms * (1.0 + gamma) / (1.0 - gamma);
}

double swr(std::complex<double> gamma)
{
    double magnitude = std::abs(gamma);
    if (magnitude >= 1)
        return std::numeric_limits<double>::infinity();
    return (1 + magnitude) / (1 - magnitude);
}

double returnLossDb(std::complex<double> gamma) { return -20 * std::log10(std::abs(gamma)); }

double phaseDeg(std::complex<double> gamma) { return std::arg(gamma) * 180 / M_PI; }
}  // namespace qorax
