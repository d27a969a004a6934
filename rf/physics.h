#pragma once

#include <cmath>

namespace rf
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kSpeedOfLight = 299792458.0;  // m/s

constexpr double radians(double degrees)
{
    return degrees * kPi / 180.0;
}

// Amplitude ratio of a level in dB.
inline double fromDb(double db)
{
    return std::pow(10.0, db / 20.0);
}
}  // namespace rf
