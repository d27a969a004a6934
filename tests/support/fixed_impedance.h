#pragma once

#include <complex>
#include <sstream>
#include <string>

#include "analog/load.h"

// A load of one impedance at every frequency, for tests that need a point anywhere on the
// Smith chart rather than a physical part.
class FixedImpedance : public vboard::Load
{
public:
    explicit FixedImpedance(std::complex<double> z) : z_(z) {}
    std::complex<double> impedance(double) const override { return z_; }
    std::string describe() const override
    {
        std::ostringstream text;
        text << z_ << " ohm";
        return text.str();
    }

private:
    std::complex<double> z_;
};
