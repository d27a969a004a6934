#pragma once

#include "load.h"
#include "rf/touchstone_reader.h"

namespace vboard
{
// A one-port measured or simulated elsewhere, read from a .s1p file. Between points the
// reflection is interpolated linearly in its real and imaginary parts; outside the file's
// range the nearest edge value holds, which notice() then tells, naming the range.
class TouchstoneLoad : public Load
{
public:
    explicit TouchstoneLoad(const std::string& path);
    std::complex<double> impedance(double hz) const override;
    std::string describe() const override;
    std::string notice() const override;

private:
    std::string range() const;

    std::string path_;
    rf::TouchstoneData data_;
    mutable bool edgeHeld_ = false;
};
}  // namespace vboard
