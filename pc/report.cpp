#include "report.h"

#include <algorithm>
#include <cmath>

#include "errors.h"
#include "quantities.h"

namespace qorax
{
namespace
{
// Two readings show what lies between them when their reflections lie a small turn apart
// about the chart's centre, or so near each other that the turn does not matter (a trace
// passing close to the centre turns fast). A coarser sweep may hide a dip or a loop there.
constexpr double kSmallTurnRad = 45 * M_PI / 180;
constexpr double kNearChord = 0.05;
// A crossing of X through 0 counts once Im Γ has gone beyond this on both sides: a resistor's
// rounding or a dummy load's noise dithers inside it.
constexpr double kReactanceNoise = 0.005;

struct Sample
{
    double hz;
    std::complex<double> gamma;
    double spread;  // |Γ|'s standard deviation, 0 for a single reading
};

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

bool closeEnough(const Sample& a, const Sample& b)
{
    if (std::abs(b.gamma - a.gamma) <= kNearChord)
        return true;
    return std::abs(std::arg(b.gamma / a.gamma)) <= kSmallTurnRad;
}

std::vector<Sample> samples(const Sweep& sweep)
{
    std::vector<Sample> result;
    for (const Reading& r : sweep.points)
        result.push_back({r.hz, reflection(r, sweep.referenceOhms), r.gammaMagStdDev});
    return result;
}

// Between two samples the reflection is taken as linear, as the project's reader does.
Sample between(const Sample& a, const Sample& b, double hz)
{
    const double t = (hz - a.hz) / (b.hz - a.hz);
    return {hz, a.gamma + (b.gamma - a.gamma) * t, std::max(a.spread, b.spread)};
}

// The samples in [lo, hi], with the span's edges interpolated where they fall between two.
std::vector<Sample> clip(const std::vector<Sample>& all, double lo, double hi)
{
    std::vector<Sample> result;
    for (size_t i = 0; i < all.size(); ++i)
    {
        if (i > 0 && all[i - 1].hz < lo && all[i].hz > lo)
            result.push_back(between(all[i - 1], all[i], lo));
        if (all[i].hz >= lo && all[i].hz <= hi)
            result.push_back(all[i]);
        if (i > 0 && all[i - 1].hz < hi && all[i].hz > hi)
            result.push_back(between(all[i - 1], all[i], hi));
    }
    return result;
}

struct Value
{
    double hz;
    bool coarse = false;  // held at a reading: the sweep cannot show what lies beside it
};

struct Minimum
{
    Value at;
    double gamma;  // |Γ|
    std::complex<double> reflection;  // the reading's, when the minimum is held at one
};

// |Γ|² is smooth through a match where |Γ| has a corner, so the parabola goes through it.
Minimum lowest(const std::vector<Sample>& s)
{
    size_t best = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (std::abs(s[i].gamma) < std::abs(s[best].gamma))
            best = i;
    const Minimum atPoint{{s[best].hz}, std::abs(s[best].gamma), s[best].gamma};
    if (best == 0 || best + 1 == s.size())
        return atPoint;
    if (!closeEnough(s[best - 1], s[best]) || !closeEnough(s[best], s[best + 1]))
        return {{s[best].hz, true}, atPoint.gamma, atPoint.reflection};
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
    const double gamma = std::sqrt(std::clamp(value, 0.0, y1));
    return {{vertex}, gamma, gamma};
}

// X = 0 exactly where Im Γ = 0, and Im Γ stays smooth where X runs through a pole (a trap,
// an open line's half wave): so the crossing is interpolated in Im Γ.
Value crossing(const Sample& a, const Sample& b)
{
    if (!closeEnough(a, b))
        return {std::fabs(a.gamma.imag()) <= std::fabs(b.gamma.imag()) ? a.hz : b.hz, true};
    const double ya = a.gamma.imag(), yb = b.gamma.imag();
    return {lerp(a.hz, b.hz, ya / (ya - yb))};
}

// Each time Im Γ passes from beyond the noise on one side to beyond it on the other; of the
// sign changes on the way, the steepest is the crossing.
std::vector<Value> resonances(const std::vector<Sample>& s)
{
    std::vector<Value> result;
    int side = 0;
    size_t left = 0;  // the last sample beyond the noise on `side`
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double y = s[i].gamma.imag();
        const double noise = std::max(kReactanceNoise, 3 * s[i].spread);
        const int here = y > noise ? 1 : y < -noise ? -1 : 0;
        if (here == 0)
            continue;
        if (side == -here)
        {
            size_t steepest = left;
            double rise = -1;
            for (size_t k = left; k < i; ++k)
            {
                const double a = s[k].gamma.imag() * side, b = s[k + 1].gamma.imag() * side;
                if (a >= 0 && b < 0 && a - b > rise)
                {
                    rise = a - b;
                    steepest = k;
                }
            }
            result.push_back(crossing(s[steepest], s[steepest + 1]));
        }
        side = here;
        left = i;
    }
    return result;
}

// From the minimum outwards, as `next` walks through the sweep: the frequency where |Γ|
// first rises above the limit, or the sweep's end.
struct Edge
{
    Value at;
    bool beyondSweep;
};

template <typename Step>
Edge edge(const Minimum& minimum, double limit, Step next)
{
    Sample last{minimum.at.hz, minimum.reflection, 0};
    bool onReading = minimum.at.coarse;  // `last` a reading, not the interpolated minimum
    for (const Sample* s = next(); s; s = next())
    {
        const double g = std::abs(s->gamma);
        if (g > limit)
        {
            if (onReading && !closeEnough(last, *s))
                return {{last.hz, true}, false};
            const double from = std::abs(last.gamma);
            return {{lerp(last.hz, s->hz, (limit - from) / (g - from))}, false};
        }
        last = *s;
        onReading = true;
    }
    return {{last.hz}, true};
}

Bandwidth bandwidth(const std::vector<Sample>& all, const Minimum& minimum, double swrLimit,
                    std::vector<double>& coarseHz)
{
    Bandwidth result;
    const double limit = gammaOfSwr(swrLimit);
    if (minimum.gamma > limit)
        return result;
    result.exists = true;
    const double hz = minimum.at.hz;
    // First sample above the minimum's frequency.
    const size_t above = std::upper_bound(all.begin(), all.end(), hz,
                                          [](double f, const Sample& s) { return f < s.hz; }) -
                         all.begin();
    size_t down = above, up = above;
    const Edge low = edge(minimum, limit, [&]() -> const Sample* {
        while (down > 0 && all[down - 1].hz >= hz)
            --down;  // the minimum itself, when it lies on a point
        return down > 0 ? &all[--down] : nullptr;
    });
    const Edge high = edge(minimum, limit, [&]() -> const Sample* { return up < all.size() ? &all[up++] : nullptr; });
    result.lowHz = low.at.hz;
    result.lowBeyondSweep = low.beyondSweep;
    result.highHz = high.at.hz;
    result.highBeyondSweep = high.beyondSweep;
    result.lowHeld = low.at.coarse;
    result.highHeld = high.at.coarse;
    for (const Edge& e : {low, high})
        if (e.at.coarse)
            coarseHz.push_back(e.at.hz);
    return result;
}
}  // namespace

bool ReportEntry::isCoarse(double hz) const
{
    return std::find(coarseHz.begin(), coarseHz.end(), hz) != coarseHz.end();
}

ReportEntry analyse(const Sweep& sweep, const std::string& name, double startHz, double stopHz)
{
    if (sweep.points.size() < 2)
        throw InputError(sweep.source + ": a report needs at least 2 points");
    const std::vector<Sample> all = samples(sweep);
    const std::vector<Sample> span = clip(all, startHz, stopHz);
    if (span.size() < 2)
        throw InputError(sweep.source + ": the sweep does not reach " + name);
    ReportEntry entry;
    entry.name = name;
    entry.startHz = startHz;
    entry.stopHz = stopHz;
    entry.sweptStartHz = span.front().hz;
    entry.sweptStopHz = span.back().hz;
    entry.referenceOhms = sweep.referenceOhms;
    const Minimum minimum = lowest(span);
    entry.minSwr = swrOf(minimum.gamma);
    entry.minSwrHz = minimum.at.hz;
    if (minimum.at.coarse)
        entry.coarseHz.push_back(minimum.at.hz);
    for (const Value& v : resonances(span))
    {
        entry.resonancesHz.push_back(v.hz);
        if (v.coarse)
            entry.coarseHz.push_back(v.hz);
    }
    entry.swr2 = bandwidth(all, minimum, 2.0, entry.coarseHz);
    entry.swr15 = bandwidth(all, minimum, 1.5, entry.coarseHz);
    std::sort(entry.coarseHz.begin(), entry.coarseHz.end());
    entry.coarseHz.erase(std::unique(entry.coarseHz.begin(), entry.coarseHz.end()), entry.coarseHz.end());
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
    // Strict on both sides: a band that merely touches an end of the sweep is left out, where
    // analyse would throw. If no band overlaps, the result is empty.
    for (const Band& band : plan)
        if (band.startHz < last && band.stopHz > first)
            entries.push_back(analyse(sweep, band.name, band.startHz, band.stopHz));
    return entries;
}
}  // namespace qorax
