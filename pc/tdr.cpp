#include "tdr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include <fftw3.h>

#include "rf/physics.h"
#include "errors.h"
#include "number_text.h"
#include "quantities.h"

namespace qorax
{
namespace
{
constexpr size_t kMinPoints = 8;
// Zero-padding interpolates the response finely enough to read a peak's place and height.
constexpr size_t kPadding = 16;
constexpr size_t kMinTransform = 4096;

struct FftwFree
{
    void operator()(void* p) const { fftw_free(p); }
};
struct PlanDestroy
{
    void operator()(fftw_plan_s* p) const { fftw_destroy_plan(p); }
};

double evenStep(const Sweep& sweep)
{
    const auto& p = sweep.points;
    if (p.size() < kMinPoints)
        throw InputError(sweep.source + ": distance to fault needs at least " + std::to_string(kMinPoints) +
                         " points, it has " + std::to_string(p.size()));
    const double step = (p.back().hz - p.front().hz) / (p.size() - 1);
    // The instrument prints its frequencies from single precision, 16 Hz apart near 150 MHz;
    // so small an error moves no echo of a feed line measurably.
    const double tolerance = 20.0 + step * 1e-3;
    for (size_t i = 1; i < p.size(); ++i)
        if (std::fabs(p[i].hz - p[i - 1].hz - step) > tolerance)
        {
            char text[160];
            std::snprintf(text, sizeof text, "points %zu and %zu are %.1f Hz apart, the sweep's step is %.1f Hz", i,
                          i + 1, p[i].hz - p[i - 1].hz, step);
            throw InputError(sweep.source + ": distance to fault needs evenly spaced points; " + text);
        }
    return step;
}

size_t transformLength(size_t points)
{
    size_t n = kMinTransform;
    while (n < points * kPadding)
        n *= 2;
    return n;
}
}  // namespace

TdrResponse timeDomain(const Sweep& sweep, double velocityFactor)
{
    if (!(velocityFactor > 0 && velocityFactor <= 1))
        throw InputError("--vf " + plain(velocityFactor) + ": a velocity factor lies above 0 and up to 1");
    const double step = evenStep(sweep);
    const size_t count = sweep.points.size();
    const size_t n = transformLength(count);

    std::unique_ptr<fftw_complex[], FftwFree> data(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n)));
    std::unique_ptr<fftw_plan_s, PlanDestroy> plan(
        fftw_plan_dft_1d(static_cast<int>(n), data.get(), data.get(), FFTW_BACKWARD, FFTW_ESTIMATE));
    std::fill(&data[0][0], &data[0][0] + 2 * n, 0.0);
    // A Hann window against the side lobes of the band's abrupt edges.
    double windowSum = 0;
    for (size_t k = 0; k < count; ++k)
    {
        const double w = std::pow(std::sin(rf::kPi * (k + 0.5) / count), 2);
        const std::complex<double> g = w * reflection(sweep.points[k], sweep.referenceOhms);
        data[k][0] = std::isfinite(g.real()) ? g.real() : 0;
        data[k][1] = std::isfinite(g.imag()) ? g.imag() : 0;
        windowSum += w;
    }
    fftw_execute(plan.get());

    TdrResponse response;
    const double metresPerSecond = rf::kSpeedOfLight * velocityFactor / 2;  // there and back
    response.rangeM = metresPerSecond / step;
    // Hann's main lobe reaches its first null at twice the unwindowed resolution.
    response.resolutionM = metresPerSecond / (count * step) * 2;
    for (size_t m = 0; m < n; ++m)
    {
        response.distanceM.push_back(response.rangeM * m / n);
        response.gamma.push_back(std::hypot(data[m][0], data[m][1]) / windowSum);
    }
    response.peaks = findPeaks(response);
    return response;
}

std::vector<TdrPeak> findPeaks(const TdrResponse& response)
{
    const std::vector<double>& g = response.gamma;
    const size_t n = g.size();
    if (n < 3)
        return {};
    const double strongest = *std::max_element(g.begin(), g.end());
    const double cell = n > 1 ? response.distanceM[1] - response.distanceM[0] : 0;
    std::vector<TdrPeak> candidates;
    for (size_t m = 0; m < n; ++m)
    {
        // The response repeats every range, so its ends are neighbours.
        const double before = g[(m + n - 1) % n], here = g[m], after = g[(m + 1) % n];
        if (!(here > before && here >= after && here >= strongest * 0.1))
            continue;
        const double curvature = before - 2 * here + after;
        const double offset = curvature < 0 ? 0.5 * (before - after) / curvature : 0;
        double d = response.distanceM[m] + offset * cell;
        if (d >= response.rangeM)
            d -= response.rangeM;
        candidates.push_back({std::max(d, 0.0), here - 0.25 * (before - after) * offset});
    }
    // Of two peaks within a resolution cell the stronger stays.
    std::sort(candidates.begin(), candidates.end(), [](const TdrPeak& a, const TdrPeak& b) { return a.gamma > b.gamma; });
    std::vector<TdrPeak> peaks;
    for (const TdrPeak& c : candidates)
        if (std::none_of(peaks.begin(), peaks.end(), [&](const TdrPeak& p) {
                return std::fabs(p.distanceM - c.distanceM) < response.resolutionM;
            }))
            peaks.push_back(c);
    std::sort(peaks.begin(), peaks.end(), [](const TdrPeak& a, const TdrPeak& b) { return a.distanceM < b.distanceM; });
    return peaks;
}
}  // namespace qorax
