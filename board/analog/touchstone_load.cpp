/*
 * Loads a one-port file once, at construction, and answers impedance() from the points held in
 * memory. The lookup works on reflections, and the result is converted with the file's own
 * reference resistance. A lookup outside the range sets edgeHeld_, which stays set and makes
 * notice() report it from then on.
 */
#include "touchstone_load.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "rf/reflection.h"

namespace vboard
{
namespace
{
rf::TouchstoneData readFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw LoadError(path + ": cannot open the file");
    return rf::readTouchstone(in, path);
}

std::string hertz(double hz)
{
    // Ten significant digits show 14.2 MHz as 14200000 Hz, without an exponent.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.10g Hz", hz);
    return buffer;
}
}  // namespace

TouchstoneLoad::TouchstoneLoad(const std::string& path) : path_(path), data_(readFile(path)) {}

std::complex<double> TouchstoneLoad::impedance(double hz) const
{
    const auto& points = data_.points;
    // A sweep that runs a little past the file should not end a person's run.
    if (!(hz >= points.front().hz && hz <= points.back().hz))
    {
        edgeHeld_ = true;
        const rf::TouchstonePoint& edge = hz < points.front().hz ? points.front() : points.back();
        return rf::impedanceFromReflection(edge.s11, data_.referenceOhms);
    }
    // Finds the first point above hz. As hz is not below the first point, above - 1 exists; at
    // exactly the last frequency no point lies above.
    auto above = std::upper_bound(points.begin(), points.end(), hz,
                                  [](double f, const rf::TouchstonePoint& p) { return f < p.hz; });
    if (above == points.end())
        return rf::impedanceFromReflection(points.back().s11, data_.referenceOhms);
    const rf::TouchstonePoint& lo = *(above - 1);
    // Between points at 10 and 12 MHz, 10.5 MHz gives t = 0.25. Strictly increasing frequencies
    // keep the divisor above zero.
    double t = (hz - lo.hz) / (above->hz - lo.hz);
    std::complex<double> s11 = lo.s11 + t * (above->s11 - lo.s11);
    return rf::impedanceFromReflection(s11, data_.referenceOhms);
}

std::string TouchstoneLoad::describe() const
{
    return "s1p " + path_ + " (" + std::to_string(data_.points.size()) + " points, " + range() + ")";
}

std::string TouchstoneLoad::notice() const
{
    if (!edgeHeld_)
        return {};
    return path_ + ": measured outside the data range " + range() + "; the nearest edge value holds there";
}

std::string TouchstoneLoad::range() const
{
    return hertz(data_.points.front().hz) + " .. " + hertz(data_.points.back().hz);
}
}  // namespace vboard
