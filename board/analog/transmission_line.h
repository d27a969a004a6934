#pragma once

#include <memory>

#include "load.h"

namespace vboard
{
struct LineParams
{
    double lengthM;
    double velocityFactor;  // 0 < vf <= 1
    double z0 = 50.0;
    // Matched loss at 10 MHz; it grows with the square root of frequency (skin effect).
    double lossDbPer100m = 0.0;
};

// A uniform line of real characteristic impedance in front of another load.
class TransmissionLine : public Load
{
public:
    TransmissionLine(LineParams params, std::unique_ptr<const Load> termination);
    std::complex<double> impedance(double hz) const override;
    std::string describe() const override;
    std::string notice() const override { return termination_->notice(); }

private:
    LineParams params_;
    std::unique_ptr<const Load> termination_;
};
}  // namespace vboard
