#pragma once

#include "load.h"

namespace vboard
{
struct AntennaParams
{
    double resonanceHz;
    double radiationResistance;  // ohm, at resonance
    double q;                    // sets the reactance slope
};

// A dipole-like antenna near its first resonance: a series resonator whose radiation
// resistance rises with the square of frequency, as a short dipole's does.
//   Z(f) = R0 (f/f0)^2 + j Q R0 (f/f0 - f0/f)
class ResonantAntenna : public Load
{
public:
    explicit ResonantAntenna(AntennaParams params) : params_(params) {}
    std::complex<double> impedance(double hz) const override;
    std::string describe() const override;

private:
    AntennaParams params_;
};
}  // namespace vboard
