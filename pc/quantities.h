// What a reading Z means against the reference resistance: reflection, SWR, return loss.
#pragma once

#include <complex>

namespace qorax
{
std::complex<double> reflection(std::complex<double> z, double referenceOhms = 50);
std::complex<double> impedance(std::complex<double> gamma, double referenceOhms = 50);
// Infinite at |Γ| >= 1.
double swr(std::complex<double> gamma);
// dB, positive; infinite for a perfect match.
double returnLossDb(std::complex<double> gamma);
double phaseDeg(std::complex<double> gamma);
}  // namespace qorax
