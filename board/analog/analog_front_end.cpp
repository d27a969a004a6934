#include "analog_front_end.h"

#include <algorithm>
#include <cmath>

#include "bridge.h"
#include "reflection.h"

namespace vboard
{
namespace
{
constexpr double kBridgeReferenceOhms = 50.0;

bool sameOutput(const SynthOutput& a, const SynthOutput& b)
{
    return a.enabled == b.enabled && a.hz == b.hz;
}
}  // namespace

AnalogFrontEnd::AnalogFrontEnd(const SynthOutputs& synth, const Load* load, FrontEndOptions options)
    : synth_(synth), load_(load), options_(options), random_(options.seed), noise_(0.0, 1.0)
{
}

void AnalogFrontEnd::setLoad(const Load* load)
{
    load_ = load;
    cachedDrive_.reset();
}

void AnalogFrontEnd::setJumper(Jumper jumper)
{
    options_.jumper = jumper;
    cachedDrive_.reset();
}

ErrorTerms AnalogFrontEnd::errorTermsAt(double hz) const
{
    return options_.imperfect ? errorTerms(hz) : ErrorTerms::ideal();
}

PathMismatch AnalogFrontEnd::pathMismatchAt(double hz) const
{
    return options_.imperfect ? pathMismatch(hz) : PathMismatch::ideal();
}

void AnalogFrontEnd::sample(double tSeconds, uint16_t& chI, uint16_t& chQ)
{
    const IfSignals& signals = signalsFor({synth_.output(0), synth_.output(1)});
    chI = code(signals.i, tSeconds);
    chQ = code(signals.q, tSeconds);
}

std::vector<IqSample> AnalogFrontEnd::block(double t0, double dt, std::size_t n)
{
    std::vector<IqSample> samples(n);
    for (std::size_t k = 0; k < n; ++k)
        sample(t0 + static_cast<double>(k) * dt, samples[k].i, samples[k].q);
    return samples;
}

const IfSignals& AnalogFrontEnd::signalsFor(const Drive& drive)
{
    // The ADC asks a thousand times per capture; the drive changes once per measurement.
    if (!cachedDrive_ || !sameOutput(cachedDrive_->clk0, drive.clk0) ||
        !sameOutput(cachedDrive_->clk1, drive.clk1))
    {
        cachedSignals_ = computeSignals(drive);
        cachedDrive_ = drive;
    }
    return cachedSignals_;
}

IfSignals AnalogFrontEnd::computeSignals(const Drive& drive) const
{
    double rfHz = drive.clk0.hz;
    if (!drive.clk0.enabled || !drive.clk1.enabled || rfHz <= 0.0)
        return {};
    PathSignals rf = calibrationSignals();
    if (options_.jumper == Jumper::Normal)
    {
        std::complex<double> gamma =
            load_ ? reflectionFromImpedance(load_->impedance(rfHz), kBridgeReferenceOhms) : 1.0;
        rf = bridgeSignals(errorTermsAt(rfHz).measured(gamma));
    }
    rf.q *= pathMismatchAt(rfHz).factor();
    return mixDown(rfHz, rf, drive.clk1.hz);
}

uint16_t AnalogFrontEnd::code(const std::vector<Tone>& tones, double tSeconds)
{
    double v = kMidScale;
    for (const Tone& tone : tones)
        v += tone.at(tSeconds);
    if (options_.noiseSigma > 0.0)
        v += options_.noiseSigma * noise_(random_);
    return static_cast<uint16_t>(std::clamp(std::lround(v), 0L, kMaxCode));
}
}  // namespace vboard
