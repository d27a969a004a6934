#include "analog_front_end.h"

#include <algorithm>

#include "bridge.h"
#include "rf/reflection.h"

namespace vboard
{
namespace
{
constexpr double kBridgeReferenceOhms = 50.0;

bool sameOutput(const SynthOutput& a, const SynthOutput& b)
{
    return a.enabled == b.enabled && a.hz == b.hz;
}

uint16_t code(double signal)
{
    // Rounds half up within the clamped range, as std::lround would; no signal (NaN) reads 0.
    const double v = signal > 0.0 ? std::min(signal, static_cast<double>(AnalogFrontEnd::kMaxCode)) : 0.0;
    // 2048.5 becomes 2049; at the clamp the fraction is 0, so rounding cannot carry 4095 to 4096.
    const auto whole = static_cast<uint16_t>(v);
    return v - whole >= 0.5 ? whole + 1 : whole;
}
}  // namespace

AnalogFrontEnd::AnalogFrontEnd(const SynthOutputs& synth, const Load* load, FrontEndOptions options)
    : synth_(synth), load_(load), options_(options), noise_(options.seed)
{
}

void AnalogFrontEnd::setLoad(const Load* load)
{
    load_ = load;
    // The synthesizer looks unchanged after a new load, so without this the old tones would go on.
    drive_.reset();
}

void AnalogFrontEnd::setJumper(Jumper jumper)
{
    options_.jumper = jumper;
    drive_.reset();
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
    sample(SampleInstant{tSeconds, 0.0, 0}, chI, chQ);
}

void AnalogFrontEnd::sample(const SampleInstant& at, uint16_t& chI, uint16_t& chQ)
{
    followDrive();
    const double toneI = toneI_.at(at);
    const IqSample s = withNoise(toneI, toneQ_.at(at));
    chI = s.i;
    chQ = s.q;
}

std::vector<IqSample> AnalogFrontEnd::block(double t0, double dt, std::size_t n)
{
    std::vector<IqSample> samples(n);
    sample(t0, dt, 0, n, samples.data());
    return samples;
}

void AnalogFrontEnd::sample(double start, double step, uint64_t index, std::size_t count, IqSample* out)
{
    followDrive();
    // Chunks keep the buffers on the stack: 1000 samples go as 256, 256, 256 and 232, with the
    // index carried on so that they stay one series.
    constexpr std::size_t kChunk = 256;
    double i[kChunk];
    double q[kChunk];
    for (std::size_t done = 0; done < count; done += kChunk)
    {
        const std::size_t n = std::min(kChunk, count - done);
        toneI_.fill(SampleInstant{start, step, index + done}, n, i);
        toneQ_.fill(SampleInstant{start, step, index + done}, n, q);
        for (std::size_t k = 0; k < n; ++k)
            out[done + k] = withNoise(i[k], q[k]);
    }
}

IqSample AnalogFrontEnd::withNoise(double toneI, double toneQ)
{
    double i = kMidScale + toneI;
    double q = kMidScale + toneQ;
    if (options_.noiseSigma > 0.0)
    {
        i += options_.noiseSigma * noise_.next();
        q += options_.noiseSigma * noise_.next();
    }
    return {code(i), code(q)};
}

void AnalogFrontEnd::followDrive()
{
    // The ADC asks a thousand times per capture; the drive changes once per measurement.
    const Drive drive{synth_.output(0), synth_.output(1)};
    if (drive_ && sameOutput(drive_->clk0, drive.clk0) && sameOutput(drive_->clk1, drive.clk1))
        return;
    IfSignals signals = computeSignals(drive);
    toneI_.setTones(std::move(signals.i));
    toneQ_.setTones(std::move(signals.q));
    // Stored last: if the load throws while the tones are worked out, the next sample tries again.
    drive_ = drive;
}

IfSignals AnalogFrontEnd::computeSignals(const Drive& drive) const
{
    double rfHz = drive.clk0.hz;
    if (!drive.clk0.enabled || !drive.clk1.enabled || rfHz <= 0.0)
        return {};
    PathSignals rf = calibrationSignals();
    if (options_.jumper == Jumper::Normal)
    {
        // With nothing connected the port reflects everything, so gamma is 1.
        std::complex<double> gamma =
            load_ ? rf::reflectionFromImpedance(load_->impedance(rfHz), kBridgeReferenceOhms) : 1.0;
        rf = bridgeSignals(errorTermsAt(rfHz).measured(gamma));
    }
    rf.q *= pathMismatchAt(rfHz).factor();
    return mixDown(rfHz, rf, drive.clk1.hz);
}
}  // namespace vboard
