#include "reading_spread.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "pc/quantities.h"

namespace qorax::panel
{
namespace
{
// Samples along each edge of the region: its image in R, X, |Z| or phase is curved, so its
// extremes lie on the edges but not only at the corners.
constexpr int kStepsPerEdge = 16;

double valueAt(std::complex<double> gamma, double referenceOhms, SpreadQuantity quantity)
{
    const double magnitude = std::abs(gamma);
    switch (quantity)
    {
    case SpreadQuantity::Swr:
        return swrOf(magnitude);
    case SpreadQuantity::ReturnLoss:
        return returnLossDb(magnitude);
    default:
        break;
    }
    const std::complex<double> z = impedance(gamma, referenceOhms);
    switch (quantity)
    {
    case SpreadQuantity::R:
        return z.real();
    case SpreadQuantity::X:
        return z.imag();
    case SpreadQuantity::ZAbs:
        return std::abs(z);
    default:
        return std::arg(z) * 180 / M_PI;
    }
}
} // namespace

const char* spreadKey(SpreadQuantity quantity)
{
    switch (quantity)
    {
    case SpreadQuantity::Swr:
        return "swr";
    case SpreadQuantity::ReturnLoss:
        return "return_loss_db";
    case SpreadQuantity::R:
        return "r";
    case SpreadQuantity::X:
        return "x";
    case SpreadQuantity::ZAbs:
        return "z_abs";
    default:
        return "phase";
    }
}

SpreadRange readingSpread(const Reading& reading, double referenceOhms, SpreadQuantity quantity)
{
    const std::complex<double> gamma = reflection(reading, referenceOhms);
    const double magnitude = std::abs(gamma);
    const double angle = std::arg(gamma);
    // No passive load lies beyond |Γ| = 1: the region is cut there.
    const double lowest = std::clamp(magnitude - reading.gammaMagStdDev, 0.0, 1.0);
    const double highest = std::clamp(magnitude + reading.gammaMagStdDev, 0.0, 1.0);
    const double turn = reading.gammaPhaseStdDevDeg * M_PI / 180;
    bool unbounded = false;
    double low = INFINITY;
    double high = -INFINITY;
    const auto take = [&](double m, double a) {
        const double value = valueAt(std::polar(m, a), referenceOhms, quantity);
        if (!std::isfinite(value))
            unbounded = true;
        else
        {
            low = std::min(low, value);
            high = std::max(high, value);
        }
    };
    take(magnitude, angle);
    for (int i = 0; i <= kStepsPerEdge; i++)
    {
        const double f = static_cast<double>(i) / kStepsPerEdge;
        const double m = lowest + (highest - lowest) * f;
        const double a = angle - turn + 2 * turn * f;
        take(m, angle - turn);
        take(m, angle + turn);
        take(lowest, a);
        take(highest, a);
    }
    SpreadRange range;
    if (std::isfinite(low))
        range.low = low;
    if (std::isfinite(high))
        range.high = high;
    // An infinite value bounds the range on the side it lies: above for SWR and return loss,
    // either side for an impedance whose sign flips through it.
    if (unbounded)
    {
        if (quantity == SpreadQuantity::Swr || quantity == SpreadQuantity::ReturnLoss || quantity == SpreadQuantity::ZAbs)
            range.high.reset();
        else
            range = {};
    }
    return range;
}
} // namespace qorax::panel
