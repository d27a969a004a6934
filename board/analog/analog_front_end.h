#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "front_end_errors.h"
#include "gaussian_noise.h"
#include "if_chain.h"
#include "load.h"
#include "core/adc_inputs.h"
#include "synth_outputs.h"
#include "tone_series.h"

namespace vboard
{
enum class Jumper
{
    Normal,
    Calibration  // both ADC paths see the same signal
};

struct FrontEndOptions
{
    double noiseSigma = 1.0;  // ADC counts, independent on both channels
    uint32_t seed = 1;
    bool imperfect = false;  // the "typical" front end of front_end_errors.h
    Jumper jumper = Jumper::Normal;
};

// Bridge, mixers and IF amplifier in front of the two 12-bit ADCs. The samples are a pure
// function of the virtual time, the synthesizer outputs, the load, the jumper and the
// noise generator's state, so a seed and a call sequence always give the same samples.
class AnalogFrontEnd : public AdcInputs
{
public:
    static constexpr double kMidScale = 2048.0;
    static constexpr long kMaxCode = 4095;

    // `load` is not owned; nullptr means nothing is connected (an open port).
    AnalogFrontEnd(const SynthOutputs& synth, const Load* load, FrontEndOptions options = {});

    void setLoad(const Load* load);
    void setJumper(Jumper jumper);
    Jumper jumper() const { return options_.jumper; }

    // A LoadError of the load passes through.
    void sample(double tSeconds, uint16_t& chI, uint16_t& chQ);
    // The same; the next instant of a series of evenly spaced samples costs much less.
    void sample(const SampleInstant& at, uint16_t& chI, uint16_t& chQ);
    std::vector<IqSample> block(double t0, double dt, std::size_t n);
    void sample(double start, double step, uint64_t index, std::size_t count, IqSample* out) override;

    ErrorTerms errorTermsAt(double hz) const;
    PathMismatch pathMismatchAt(double hz) const;

private:
    struct Drive
    {
        SynthOutput clk0;
        SynthOutput clk1;
    };

    void followDrive();
    IqSample withNoise(double toneI, double toneQ);
    IfSignals computeSignals(const Drive& drive) const;

    const SynthOutputs& synth_;
    const Load* load_;
    FrontEndOptions options_;
    GaussianNoise noise_;
    std::optional<Drive> drive_; // what the tones below were worked out for
    ToneSeries toneI_;
    ToneSeries toneQ_;
};
}  // namespace vboard
