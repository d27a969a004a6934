#pragma once

namespace vboard
{
struct SynthOutput
{
    bool enabled;
    double hz;
};

// What the synthesizer drives into the analog front end: CLK0 is the test signal,
// CLK1 the local-oscillator drive of the mixers.
class SynthOutputs
{
public:
    virtual ~SynthOutputs() = default;
    virtual SynthOutput output(int clk) const = 0;
};
}  // namespace vboard
