/*
 * Computes a series resonator's impedance from its three parameters and puts them into words.
 */
#include "antenna.h"

#include "rf/si_value.h"

namespace vboard
{
std::complex<double> ResonantAntenna::impedance(double hz) const
{
    double u = hz / params_.resonanceHz;
    double r0 = params_.radiationResistance;
    // At resonance u is 1 and the reactance vanishes; hz must not be 0.
    return {r0 * u * u, params_.q * r0 * (u - 1.0 / u)};
}

std::string ResonantAntenna::describe() const
{
    return "antenna (f0 " + rf::formatQuantity(params_.resonanceHz, "Hz") + ", R " +
           rf::formatQuantity(params_.radiationResistance, "ohm") + ", Q " +
           rf::formatQuantity(params_.q, "") + ")";
}
}  // namespace vboard
