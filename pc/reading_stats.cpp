/*
 * Averages repeated measurements as reflections, not impedances, taking magnitude and phase
 * separately. The circular mean is found first, and the phases are then averaged as offsets from
 * it.
 */
#include "reading_stats.h"

#include <cmath>

#include "quantities.h"

namespace qorax
{
Reading combineReadings(double hz, const std::vector<std::complex<double>>& impedances, double referenceOhms)
{
    Reading reading;
    reading.hz = hz;
    // A single measurement is passed through unchanged, which also keeps n - 1 below from being
    // zero.
    if (impedances.size() == 1)
    {
        reading.z = impedances.front();
        return reading;
    }
    std::vector<std::complex<double>> gammas;
    std::complex<double> unitSum;
    for (const std::complex<double>& z : impedances)
    {
        gammas.push_back(reflection(z, referenceOhms));
        // A zero reflection has no direction, and dividing by its magnitude would turn the sum
        // into NaN.
        if (std::abs(gammas.back()) > 0)
            unitSum += gammas.back() / std::abs(gammas.back());
    }
    const double centre = std::arg(unitSum);
    double magnitudeSum = 0, phaseSum = 0;
    std::vector<double> phases;
    for (const std::complex<double>& g : gammas)
    {
        magnitudeSum += std::abs(g);
        // remainder brings the offset into -π to π. For 179° and -179° the centre is 180° and the
        // offsets are -1° and 1°, so the mean phase stays at 180°.
        phases.push_back(std::remainder(std::arg(g) - centre, 2 * M_PI));
        phaseSum += phases.back();
    }
    const double n = static_cast<double>(gammas.size());
    const double meanMagnitude = magnitudeSum / n;
    const double meanPhase = phaseSum / n;
    double magnitudeSquares = 0, phaseSquares = 0;
    for (size_t i = 0; i < gammas.size(); ++i)
    {
        magnitudeSquares += std::pow(std::abs(gammas[i]) - meanMagnitude, 2);
        phaseSquares += std::pow(phases[i] - meanPhase, 2);
    }
    reading.z = impedance(std::polar(meanMagnitude, centre + meanPhase), referenceOhms);
    reading.gammaMagStdDev = std::sqrt(magnitudeSquares / (n - 1));
    reading.gammaPhaseStdDevDeg = std::sqrt(phaseSquares / (n - 1)) * 180 / M_PI;
    return reading;
}
}  // namespace qorax
