// What the chip makes of every frequency the driver can be asked for.
#include <cmath>
#include <vector>

#include "divider_resolution.h"
#include "si5351/gen.h"
#include "synth_board.h"

using namespace vboard;

namespace
{
constexpr uint32_t kIfHz = 10045;

// Integer division drops the remainder: 100,000,000 gives 200,020,090 / 3 = 66,673,363.
uint32_t localOscillator(uint32_t f) { return f <= 55000000 ? 2 * (f + kIfHz) : 2 * (f + kIfHz) / 3; }

std::vector<uint32_t> sweepFrequencies()
{
    // Neighbouring values on both sides of a step, such as 15,624 and 15,625; 55,000,000 and
    // 55,000,001 straddle the change of formula in localOscillator.
    std::vector<uint32_t> f = {7812,     15624,    15625,    31249,     31250,     62499,     62500,
                               124999,   125000,   249999,   250000,    499999,    500000,    999999,
                               1000000,  55000000, 55000001, 112499999, 112500000, 149999999, 150000000,
                               160000000};
    const int kPoints = 2000;
    // Evenly spaced logarithms put each point about 0.5% above the last, some 39 Hz at the bottom
    // and 800 kHz at the top, so low frequencies are covered as densely as high ones.
    const double lo = std::log(7812.0), hi = std::log(160e6);
    for (int i = 0; i < kPoints; i++)
        f.push_back(static_cast<uint32_t>(std::lround(std::exp(lo + (hi - lo) * i / (kPoints - 1)))));
    return f;
}

// Sets every frequency through the measurement layer; counts the outputs off by more
// than the resolution, reporting the first few.
int offFrequency(const Si5351a& chip, const std::vector<uint32_t>& freqs)
{
    int off = 0;
    for (uint32_t f : freqs)
    {
        GEN_SetMeasurementFreq(f);
        const uint32_t wanted[2] = {f, localOscillator(f)};
        for (int clk = 0; clk < 2; clk++)
        {
            const SynthOutput out = chip.output(clk);
            // Asked for after the tuning, because the bound comes from the ratios now in the
            // chip's registers.
            const double bound = resolution(chip, clk, wanted[clk]);
            if (out.enabled && std::fabs(out.hz - wanted[clk]) < bound)
                continue;
            if (++off <= 5)
                ADD_FAILURE() << "f = " << f << ": CLK" << clk << (out.enabled ? "" : " disabled") << " at "
                              << std::fixed << out.hz << " Hz, wanted " << wanted[clk] << " +- " << bound;
        }
    }
    return off;
}
} // namespace

TEST_F(SynthTest, EveryFrequencyAndItsLocalOscillatorLieWithinTheDividerResolution)
{
    EXPECT_EQ(offFrequency(chip, sweepFrequencies()), 0);
}

class OffsetCrystalTest : public SynthTest
{
protected:
    static constexpr int kCrystalErrorHz = 120;
    OffsetCrystalTest() : SynthTest(Si5351a::kCrystalHz + kCrystalErrorHz) {}
};

TEST_F(OffsetCrystalTest, StoredCorrectionBringsTheOutputsBackOnFrequency)
{
    std::vector<uint32_t> freqs;
    const std::vector<uint32_t> all = sweepFrequencies();
    // Leaves 203 of the 2,022 frequencies; of the hand-picked ones, 7,812, 250,000 and 150,000,000
    // remain.
    for (size_t i = 0; i < all.size(); i += 10)
        freqs.push_back(all[i]);

    // Shows first that the crystal's error reaches the output; otherwise the sweep below could
    // pass without any correction at work.
    GEN_SetMeasurementFreq(14000000);
    EXPECT_GT(std::fabs(chip.output(0).hz - 14e6), 50.0) << "uncorrected, 14 MHz is 62 Hz high";

    // Saved with the sign of the crystal's own error, and before the driver is started again, so
    // that the start-up finds it.
    BKUP_SaveXtalCorr(kCrystalErrorHz);
    si5351_init();
    EXPECT_EQ(offFrequency(chip, freqs), 0);
}
