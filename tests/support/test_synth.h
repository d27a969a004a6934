#pragma once

#include <array>
#include <cstdint>

#include "analog/synth_outputs.h"

namespace vboard
{
// The synthesizer as the firmware programs it for a measurement: CLK0 at f and CLK1 at
// the local-oscillator frequency, in the firmware's integer arithmetic.
class TestSynth : public SynthOutputs
{
public:
    static constexpr uint32_t kIfHz = 10045;

    void tune(uint32_t hz)
    {
        uint32_t lo = hz <= 55000000 ? 2 * (hz + kIfHz) : 2 * (hz + kIfHz) / 3;
        outputs_ = {{{true, static_cast<double>(hz)}, {true, static_cast<double>(lo)}}};
    }
    void set(int clk, SynthOutput output) { outputs_[clk] = output; }
    SynthOutput output(int clk) const override { return outputs_[clk]; }

private:
    std::array<SynthOutput, 2> outputs_{{{false, 0.0}, {false, 0.0}}};
};
}  // namespace vboard
