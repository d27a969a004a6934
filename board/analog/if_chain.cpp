#include "if_chain.h"

#include <cmath>

#include "rf/physics.h"

namespace vboard
{
namespace
{
constexpr double kIfCentreHz = 10e3;
constexpr double kSectionQ = 2.0;
constexpr int kHarmonics[] = {1, 3};
// Gain below which a product is lost in the noise: 0.2 counts at full scale.
constexpr double kNegligibleGain = 1e-4;

Tone product(double ifHz, double gain, std::complex<double> rf, double loPhase)
{
    // A mixer output at LO - RF carries the LO phase minus the RF phase; below zero the
    // difference frequency folds over and the phase changes sign.
    double phase = loPhase - std::arg(rf);
    if (ifHz < 0.0)
        phase = -phase;
    std::complex<double> response = ifFilterResponse(std::fabs(ifHz));
    return {std::fabs(ifHz), gain * std::abs(response) * std::abs(rf), phase + std::arg(response)};
}
}  // namespace

double Tone::angleAt(double tSeconds) const
{
    // The cycle count's fraction keeps the phase exact at large virtual times.
    double cycles = hz * tSeconds;
    return 2.0 * rf::kPi * (cycles - std::floor(cycles)) + phase;
}

std::complex<double> ifFilterResponse(double hz)
{
    double u = hz / kIfCentreHz;
    std::complex<double> ju(0.0, u / kSectionQ);
    std::complex<double> section = ju / (1.0 - u * u + ju);
    return section * section;
}

IfSignals mixDown(double rfHz, const PathSignals& rf, double clk1Hz)
{
    IfSignals out;
    for (int h : kHarmonics)
    {
        double ifHz = h * clk1Hz / 2.0 - rfHz;
        if (std::abs(ifFilterResponse(std::fabs(ifHz))) < kNegligibleGain)
            continue;
        double gain = 1.0 / h;
        out.i.push_back(product(ifHz, gain, rf.i, 0.0));
        out.q.push_back(product(ifHz, gain, rf.q, h * rf::kPi / 2.0));
    }
    return out;
}
}  // namespace vboard
