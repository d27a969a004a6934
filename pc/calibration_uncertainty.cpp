#include "calibration_uncertainty.h"

#include <cmath>

#include "quantities.h"

namespace qorax
{
std::array<std::complex<double>, 3> standardSensitivities(std::complex<double> gamma, const Standards& standards)
{
    std::array<std::complex<double>, 3> nominal;
    for (size_t i = 0; i < 3; ++i)
        nominal[i] = reflection(standards.ohms[i]);
    std::array<std::complex<double>, 3> share;
    for (size_t i = 0; i < 3; ++i)
    {
        share[i] = 1;
        for (size_t j = 0; j < 3; ++j)
            if (j != i)
                share[i] *= (gamma - nominal[j]) / (nominal[i] - nominal[j]);
    }
    return share;
}

double gammaMagnitudeUncertainty(std::complex<double> gamma, const Standards& standards, double singleSpread,
                                 unsigned repeats)
{
    const std::array<std::complex<double>, 3> share = standardSensitivities(gamma, standards);
    // A resistor R off by the fraction t moves its reflection by 100 R / (R + 50)^2 · t.
    std::array<std::complex<double>, 3> shift;
    double largest = 0;
    for (size_t i = 0; i < 3; ++i)
    {
        const double r = standards.ohms[i];
        shift[i] = share[i] * (100 * r / ((r + 50) * (r + 50))) * standards.tolerance;
        largest += std::abs(shift[i]);
    }
    // Along the reading's direction for a reading well away from the centre; near it the
    // whole shift, which can add to |Γ| in any direction.
    const double magnitude = std::abs(gamma);
    double variance = 0;
    for (const std::complex<double>& s : shift)
    {
        const double along = magnitude > 2 * largest ? (std::conj(gamma) * s).real() / magnitude : std::abs(s);
        variance += along * along / 3;
    }
    const double n = repeats;
    variance += singleSpread * singleSpread * (1 + 1 / n);
    return 2 * std::sqrt(variance);
}
}  // namespace qorax
