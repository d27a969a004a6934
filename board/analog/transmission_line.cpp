/*
 * Transforms the impedance of a termination through a length of line. The reflection at the far
 * end is attenuated and turned by the path there and back, then converted to the impedance seen at
 * the near end. Lines can be chained, since a line is itself a Load.
 */
#include "transmission_line.h"

#include <cmath>

#include "rf/physics.h"
#include "rf/reflection.h"
#include "rf/si_value.h"

namespace vboard
{
namespace
{
constexpr double kLossReferenceHz = 10e6;
constexpr double kNeperPerDb = 1.0 / 8.685889638065035;
}  // namespace

// Takes ownership of the termination, which must not be null.
TransmissionLine::TransmissionLine(LineParams params, std::unique_ptr<const Load> termination)
    : params_(params), termination_(std::move(termination))
{
}

std::complex<double> TransmissionLine::impedance(double hz) const
{
    // Working with the reflection keeps an open or shorted end exact.
    double alpha = params_.lossDbPer100m / 100.0 * kNeperPerDb * std::sqrt(hz / kLossReferenceHz);
    double beta = 2.0 * rf::kPi * hz / (params_.velocityFactor * rf::kSpeedOfLight);
    std::complex<double> gamma = std::complex<double>(alpha, beta) * params_.lengthM;
    std::complex<double> atEnd = rf::reflectionFromImpedance(termination_->impedance(hz), params_.z0);
    // The wave passes the line twice, hence the factor 2; gamma already includes the length. A
    // lossless quarter-wave line turns the reflection by pi, so an open end looks like a short.
    return rf::impedanceFromReflection(atEnd * std::exp(-2.0 * gamma), params_.z0);
}

std::string TransmissionLine::describe() const
{
    std::string text = rf::formatQuantity(params_.lengthM, "m") + " line (vf " +
                       rf::formatQuantity(params_.velocityFactor, "") + ", Z0 " +
                       rf::formatQuantity(params_.z0, "ohm");
    if (params_.lossDbPer100m > 0.0)
        text += ", " + rf::formatQuantity(params_.lossDbPer100m, "") + " dB/100 m at 10 MHz";
    return text + ") into " + termination_->describe();
}
}  // namespace vboard
