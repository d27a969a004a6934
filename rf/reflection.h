#pragma once

#include <complex>

namespace rf
{
// Conversions that stay defined at the open circuit: an infinite impedance has
// reflection 1 and reflection 1 gives an infinite impedance.
std::complex<double> reflectionFromImpedance(std::complex<double> z, double z0);
std::complex<double> impedanceFromReflection(std::complex<double> gamma, double z0);
}  // namespace rf
