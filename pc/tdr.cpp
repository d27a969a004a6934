#include "tdr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "rf/physics.h"
#include "errors.h"
#include "fourier.h"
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

void checkVelocityFactor(double velocityFactor)
{
    if (!(velocityFactor > 0 && velocityFactor <= 1))
        throw InputError("--vf " + plain(velocityFactor) + ": a velocity factor lies above 0 and up to 1");
}

// Returns the mean spacing in Hz. Each gap is compared with it, as the transform takes the samples
// to be equally spaced.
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
            // The message counts points from 1, so `i` names p[i - 1].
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

std::complex<double> finiteOrZero(std::complex<double> g)
{
    return std::isfinite(g.real()) && std::isfinite(g.imag()) ? g : 0.0;
}

// Hann's main lobe reaches its first null at twice the unwindowed resolution.
double hannResolution(double metresPerSecond, double bandwidthHz)
{
    return metresPerSecond / bandwidthHz * 2;
}
// The readings taken onto the harmonics of the step, from 0 Hz, linear between them, under a
// half Hann window falling from 1 at 0 Hz to 0 past the last.
std::vector<std::complex<double>> onHarmonics(const Sweep& sweep, double step)
{
    const std::vector<Reading>& p = sweep.points;
    const auto gammaAt = [&](size_t i) { return finiteOrZero(reflection(p[i], sweep.referenceOhms)); };
    // The reflection at 0 Hz is real, and even in frequency near it: Re Γ = a + b f² through
    // the lowest two readings.
    const double f1 = p[0].hz, f2 = p[1].hz;
    const double dc =
        std::clamp((f2 * f2 * gammaAt(0).real() - f1 * f1 * gammaAt(1).real()) / (f2 * f2 - f1 * f1), -1.0, 1.0);
    const size_t harmonics = static_cast<size_t>(std::floor(p.back().hz / step + 1e-6));
    std::vector<std::complex<double>> spectrum(harmonics + 1);
    size_t next = 0;  // the first reading at or above the harmonic
    for (size_t k = 0; k <= harmonics; ++k)
    {
        const double hz = k * step;
        while (next < p.size() && p[next].hz < hz)
            ++next;
        std::complex<double> g;
        if (next == p.size())
            g = gammaAt(p.size() - 1);
        else if (next == 0)
            g = hz > 0 ? dc + (gammaAt(0) - dc) * (hz / p[0].hz) : std::complex<double>(dc);
        else
            g = gammaAt(next - 1) +
                (gammaAt(next) - gammaAt(next - 1)) * ((hz - p[next - 1].hz) / (p[next].hz - p[next - 1].hz));
        spectrum[k] = std::pow(std::cos(rf::kPi * k / (2.0 * (harmonics + 1))), 2) * g;
    }
    return spectrum;
}
}  // namespace

TdrResponse timeDomain(const Sweep& sweep, double velocityFactor)
{
    checkVelocityFactor(velocityFactor);
    const double step = evenStep(sweep);
    const size_t count = sweep.points.size();
    const size_t n = transformLength(count);

    // A Hann window against the side lobes of the band's abrupt edges.
    std::vector<std::complex<double>> windowed(count);
    double windowSum = 0;
    for (size_t k = 0; k < count; ++k)
    {
        const double w = std::pow(std::sin(rf::kPi * (k + 0.5) / count), 2);
        windowed[k] = w * finiteOrZero(reflection(sweep.points[k], sweep.referenceOhms));
        windowSum += w;
    }
    const std::vector<std::complex<double>> time = backwardTransform(windowed, n);

    TdrResponse response;
    const double metresPerSecond = rf::kSpeedOfLight * velocityFactor / 2;  // there and back
    response.rangeM = metresPerSecond / step;
    response.resolutionM = hannResolution(metresPerSecond, count * step);
    response.tooNarrow = response.resolutionM > kUsefulResolutionM;
    response.spanForUsefulHz = 2 * metresPerSecond / kUsefulResolutionM;
    for (size_t m = 0; m < n; ++m)
    {
        response.distanceM.push_back(response.rangeM * m / n);
        response.gamma.push_back(std::abs(time[m]) / windowSum);
    }
    response.peaks = findPeaks(response);
    // Past range - resolution lies time zero's lobe, wrapped: not a place on the line.
    const double unwrapped = response.rangeM - response.resolutionM;
    const size_t keep = std::upper_bound(response.distanceM.begin(), response.distanceM.end(), unwrapped) -
                        response.distanceM.begin();
    response.distanceM.resize(keep);
    response.gamma.resize(keep);
    return response;
}

std::vector<TdrPeak> findPeaks(const TdrResponse& response)
{
    const std::vector<double>& g = response.gamma;
    const size_t n = g.size();
    if (n < 3)
        return {};
    const double strongest = *std::max_element(g.begin(), g.end());
    const double cell = response.distanceM[1] - response.distanceM[0];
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
        // A peak in the last resolution cell is time zero's, seen from before it: the port.
        if (d >= response.rangeM - response.resolutionM)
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

ImpedanceProfile impedanceProfile(const Sweep& sweep, double velocityFactor)
{
    checkVelocityFactor(velocityFactor);
    const double step = evenStep(sweep);
    const std::vector<Reading>& p = sweep.points;
    if (p.front().hz > kImpedanceStartSteps * step * (1 + 1e-6))
        throw InputError(sweep.source + ": the impedance view needs a sweep from near 0 Hz: this one starts at " +
                         fixed(p.front().hz / 1e6, 6) + " MHz, " + fixed(p.front().hz / step, 1) + " steps of " +
                         fixed(step / 1e3, 3) + " kHz above it; start at most " +
                         fixed(kImpedanceStartSteps, 0) + " steps above 0 Hz");
    const std::vector<std::complex<double>> spectrum = onHarmonics(sweep, step);
    const size_t harmonics = spectrum.size() - 1;
    const size_t n = transformLength(2 * (harmonics + 1));
    std::vector<std::complex<double>> hermitian(n);
    for (size_t k = 0; k <= harmonics; ++k)
    {
        hermitian[k] = spectrum[k];
        if (k > 0)
            hermitian[n - k] = std::conj(spectrum[k]);
    }
    const std::vector<std::complex<double>> impulse = backwardTransform(hermitian, n);

    ImpedanceProfile profile;
    profile.referenceOhms = sweep.referenceOhms;
    const double metresPerSecond = rf::kSpeedOfLight * velocityFactor / 2;
    const double rangeM = metresPerSecond / step;
    // The full Hann spans ± the last harmonic.
    profile.resolutionM = hannResolution(metresPerSecond, 2 * (harmonics + 1) * step);
    // The step starts a few lobes before time zero, where the window's response has died
    // away, and ends as far before the range.
    const size_t lead = std::min(n / 4, static_cast<size_t>(std::ceil(4 * n * profile.resolutionM / rangeM)));
    double stepResponse = 0;
    for (size_t j = n - lead; j < n; ++j)
        stepResponse += impulse[j].real() / n;
    for (size_t m = 0; m + lead < n; ++m)
    {
        stepResponse += impulse[m].real() / n;
        const double s = std::min(stepResponse, 1.0);
        profile.distanceM.push_back(rangeM * m / n);
        profile.ohms.push_back(s >= 1 ? INFINITY : sweep.referenceOhms * (1 + s) / (1 - s));
    }
    return profile;
}
}  // namespace qorax
