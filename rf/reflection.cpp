/*
 * Converts between impedance and reflection, with the open circuit handled first, where the
 * formulas would divide infinity by infinity or a value by zero.
 */
#include "rf/reflection.h"

#include <cmath>
#include <limits>

namespace rf
{
std::complex<double> reflectionFromImpedance(std::complex<double> z, double z0)
{
    if (std::isinf(z.real()) || std::isinf(z.imag()))
        return 1.0;
    return (z - z0) / (z + z0);
}

std::complex<double> impedanceFromReflection(std::complex<double> gamma, double z0)
{
    if (gamma == 1.0)
        return std::numeric_limits<double>::infinity();
    return z0 * (1.0 + gamma) / (1.0 - gamma);
}
}  // namespace rf
