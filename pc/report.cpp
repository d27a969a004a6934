#include "report.h"

#include <algorithm>
#include <cmath>

#include "rf/reflection.h"
#include "errors.h"
#include "quantities.h"

namespace qorax
{
namespace
{
struct Sample
{
    double hz;
    std::complex<double> gamma;
    double reactance;
};

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// An open circuit's infinite impedance has no reactance to cross 0.
double reactanceOf(std::complex<double> z)
{
    return std::isfinite(z.real()) && std::isfinite(z.imag()) ? z.imag() : std::nan("");
}

std::vector<Sample> samples(const Sweep& sweep)
{
    std::vector<Sample> result;
    for (const Reading& r : sweep.points)
        result.push_back({r.hz, reflection(r, sweep.referenceOhms), reactanceOf(r.z)});
    return result;
}

// Between two samples the reflection is taken as linear, as the project's reader does.
Sample between(const Sample& a, const Sample& b, double hz, double referenceOhms)
{
    const double t = (hz - a.hz) / (b.hz - a.hz);
    const std::complex<double> gamma = a.gamma + (b.gamma - a.gamma) * t;
    return {hz, gamma, reactanceOf(rf::impedanceFromReflection(gamma, referenceOhms))};
}

// The samples in [lo, hi], with the span's edges interpolated where they fall between two.
std::vector<Sample> clip(const std::vector<Sample>& all, double lo, double hi, double referenceOhms)
{
    std::vector<Sample> result;
    for (size_t i = 0; i < all.size(); ++i)
    {
        if (i > 0 && all[i - 1].hz < lo && all[i].hz > lo)
            result.push_back(between(all[i - 1], all[i], lo, referenceOhms));
        if (all[i].hz >= lo && all[i].hz <= hi)
            result.push_back(all[i]);
        if (i > 0 && all[i - 1].hz < hi && all[i].hz > hi)
            result.push_back(between(all[i - 1], all[i], hi, referenceOhms));
    }
    return result;
}

struct Minimum
{
    double hz;
    double gamma;  // |Γ|
};

// |Γ|² is smooth through a match where |Γ| has a corner, so the parabola goes through it.
Minimum lowest(const std::vector<Sample>& s)
{
    size_t best = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (std::abs(s[i].gamma) < std::abs(s[best].gamma))
            best = i;
    const Minimum atPoint{s[best].hz, std::abs(s[best].gamma)};
    if (best == 0 || best + 1 == s.size())
        return atPoint;
    const double x0 = s[best - 1].hz, x1 = s[best].hz, x2 = s[best + 1].hz;
    const double y0 = std::norm(s[best - 1].gamma), y1 = std::norm(s[best].gamma),
                 y2 = std::norm(s[best + 1].gamma);
    // Newton's divided differences of the parabola through the three points.
    const double d01 = (y1 - y0) / (x1 - x0);
    const double d12 = (y2 - y1) / (x2 - x1);
    const double curvature = (d12 - d01) / (x2 - x0);
    if (!(curvature > 0))
        return atPoint;
    const double vertex = std::clamp((x0 + x1) / 2 - d01 / (2 * curvature), x0, x2);
    const double value = y1 + d01 * (vertex - x1) + curvature * (vertex - x0) * (vertex - x1);
    return {vertex, std::sqrt(std::clamp(value, 0.0, y1))};
}

std::vector<double> zeroCrossings(const std::vector<Sample>& s)
{
    std::vector<double> result;
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double x = s[i].reactance;
        if (!std::isfinite(x))
            continue;
        if (x == 0.0)
            result.push_back(s[i].hz);
        if (i + 1 == s.size() || !std::isfinite(s[i + 1].reactance))
            continue;
        const double next = s[i + 1].reactance;
        if ((x < 0 && next > 0) || (x > 0 && next < 0))
            result.push_back(lerp(s[i].hz, s[i + 1].hz, x / (x - next)));
    }
    return result;
}

// From the minimum outwards, as `step` walks through the sweep: the frequency where |Γ|
// first rises above the limit, or the sweep's end.
struct Edge
{
    double hz;
    bool beyondSweep;
};

template <typename Step>
Edge edge(const Minimum& minimum, double limit, Step next)
{
    double hz = minimum.hz, gamma = minimum.gamma;
    for (const Sample* s = next(); s; s = next())
    {
        const double g = std::abs(s->gamma);
        if (g > limit)
            return {lerp(hz, s->hz, (limit - gamma) / (g - gamma)), false};
        hz = s->hz;
        gamma = g;
    }
    return {hz, true};
}

Bandwidth bandwidth(const std::vector<Sample>& all, const Minimum& minimum, double swrLimit)
{
    Bandwidth result;
    const double limit = gammaOfSwr(swrLimit);
    if (minimum.gamma > limit)
        return result;
    result.exists = true;
    // First sample above the minimum's frequency.
    const size_t above = std::upper_bound(all.begin(), all.end(), minimum.hz,
                                          [](double hz, const Sample& s) { return hz < s.hz; }) -
                         all.begin();
    size_t down = above, up = above;
    const Edge low = edge(minimum, limit, [&]() -> const Sample* {
        while (down > 0 && all[down - 1].hz >= minimum.hz)
            --down;  // the minimum itself, when it lies on a point
        return down > 0 ? &all[--down] : nullptr;
    });
    const Edge high = edge(minimum, limit, [&]() -> const Sample* { return up < all.size() ? &all[up++] : nullptr; });
    result.lowHz = low.hz;
    result.lowBeyondSweep = low.beyondSweep;
    result.highHz = high.hz;
    result.highBeyondSweep = high.beyondSweep;
    return result;
}
}  // namespace

ReportEntry analyse(const Sweep& sweep, const std::string& name, double startHz, double stopHz)
{
    if (sweep.points.size() < 2)
        throw InputError(sweep.source + ": a report needs at least 2 points");
    const std::vector<Sample> all = samples(sweep);
    const std::vector<Sample> span = clip(all, startHz, stopHz, sweep.referenceOhms);
    if (span.size() < 2)
        throw InputError(sweep.source + ": the sweep does not reach " + name);
    ReportEntry entry;
    entry.name = name;
    entry.startHz = startHz;
    entry.stopHz = stopHz;
    entry.sweptStartHz = span.front().hz;
    entry.sweptStopHz = span.back().hz;
    const Minimum minimum = lowest(span);
    entry.minSwr = swrOf(minimum.gamma);
    entry.minSwrHz = minimum.hz;
    entry.resonancesHz = zeroCrossings(span);
    entry.swr2 = bandwidth(all, minimum, 2.0);
    entry.swr15 = bandwidth(all, minimum, 1.5);
    return entry;
}

std::vector<ReportEntry> report(const Sweep& sweep, const std::vector<Band>& plan)
{
    if (sweep.points.empty())
        throw InputError(sweep.source + ": no points");
    const double first = sweep.points.front().hz;
    const double last = sweep.points.back().hz;
    if (plan.empty())
        return {analyse(sweep, "sweep", first, last)};
    std::vector<ReportEntry> entries;
    for (const Band& band : plan)
        if (band.startHz < last && band.stopHz > first)
            entries.push_back(analyse(sweep, band.name, band.startHz, band.stopHz));
    return entries;
}
}  // namespace qorax
