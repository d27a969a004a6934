// The arithmetic that turns sample blocks into a measurement: the robust mean of the
// captures, the phase rule, VSWR, and the windowed single-bin analysis.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "measure_rig.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;

struct FilterCase
{
    const char* what;
    std::vector<float> values;
    int nm;
    int doRetries;
    float expected;
};

TEST(FilterArray, CombinesCapturesRobustly)
{
    std::vector<float> sixty(50, 2.0f);
    sixty.insert(sixty.end(), 10, 1000.0f);
    const FilterCase cases[] = {
        {"nothing to combine", {1, 2}, 0, 1, 0.0f},
        {"a negative count", {1, 2}, -3, 0, 0.0f},
        {"four or fewer: the plain mean", {1, 1, 1, 100}, 4, 1, 25.75f},
        {"three values", {1, 2, 9}, 3, 1, 4.0f},
        {"no spread keeps them all", {1, 1, 1, 1, 1}, 5, 1, 1.0f},
        {"the outer ones dropped", {1, 2, 3, 4, 5}, 5, 1, 3.0f},
        {"half kept is enough", {0, 10, 5, 5, 5, 2}, 6, 1, 5.0f},
        {"too few kept asks for another pass", {0, 0, 10, 10, 5}, 5, 1, 0.0f},
        {"the last pass keeps what lies inside", {0, 0, 10, 10, 5}, 5, 0, 5.0f},
        {"none inside, with retries", {0, 0, 10, 10, 0, 10}, 6, 1, 0.0f},
        {"none inside on the last pass: the plain mean", {0, 0, 10, 10, 0, 10}, 6, 0, 5.0f},
        {"only the first fifty of sixty", sixty, 60, 1, 2.0f},
        {"only the first nm", {4, 4, 4, 4, 4, 50}, 5, 1, 4.0f},
    };
    for (const FilterCase& c : cases)
    {
        std::vector<float> values = c.values;
        EXPECT_FLOAT_EQ(DSP_FilterArray(values.data(), c.nm, c.doRetries), c.expected) << c.what;
    }
}

TEST(PhaseDifference, WrapsAndTakesTheQuarterTurnOfTheBand)
{
    struct Case
    {
        float phI;
        float phQ;
        uint32_t hz;
        double expected;
    };
    const Case cases[] = {
        {1.5f, -2.0f, 7000000, 3.5 - 2 * kPi + kPi / 2},   // -1.212
        {1.5f, -2.0f, 146000000, 3.5 - 2 * kPi - kPi / 2}, // -4.354
        {-2.0f, 2.0f, 7000000, -4.0 + 2 * kPi + kPi / 2},  // 3.854
        {0.5f, 0.5f, 55000000, kPi / 2},
        {0.5f, 0.5f, 55000001, -kPi / 2},
        {0.25f, 1.0f, 100000, -0.75 + kPi / 2},
        {3.0f, -3.0f, 148000000, 6.0 - 2 * kPi - kPi / 2},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DSP_PhaseDifference(c.phI, c.phQ, c.hz), c.expected, 2e-6) << c.phI - c.phQ << " at " << c.hz;
}

TEST(Vswr, AgainstFiftyOhmClampedAtAReflectionOf0999)
{
    const float kMax = (1 + 0.999f) / (1 - 0.999f); // 1999.03
    struct Case
    {
        DSP_RX z;
        float vswr;
    };
    const Case cases[] = {
        {{50, 0}, 1.0f},        {{100, 0}, 2.0f},  {{25, 0}, 2.0f},        {{0, 0}, kMax},
        {{-10, 0}, kMax},       {{0, 75}, kMax},   {{1e9f, 0}, kMax},       {{50, 50}, 2.6180340f},
        {{-10, 50}, kMax},
    };
    EXPECT_NEAR(kMax, 1999.03f, 0.01f);
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(DSP_CalcVSWR(c.z), c.vswr) << c.z.re << " " << c.z.im;
}

// A double-precision DFT of channel `ch` of adcBuf at bin 8, with the engine's window.
std::complex<double> referenceBin(int ch)
{
    std::complex<double> sum;
    for (int i = 0; i < DSP_NSAMPLES; i++)
    {
        const double w = 0.426591 - 0.496561 * std::cos(2 * kPi * i / 512) + 0.076848 * std::cos(4 * kPi * i / 512);
        const uint32_t word = adcBuf[i];
        const double s = (ch == 0 ? word & 0xFFFF : word >> 16) - 2048.0;
        sum += s * w * std::polar(1.0, -2 * kPi * 8 * i / 512);
    }
    return sum;
}

class GoertzelFilter : public ::testing::Test
{
protected:
    void SetUp() override { rig.powerUp(); }
    MeasureRig rig;
};

TEST_F(GoertzelFilter, GivesTheWindowedBinOfEachChannel)
{
    struct Tone
    {
        double amplitude;
        double phase;
    };
    const std::pair<Tone, Tone> cases[] = {
        {{1000, 0.3}, {200, -2.0}},
        {{80, 3.0}, {1900, 1.0}},
        {{1500, -1.2}, {1500, -1.2}},
    };
    for (const auto& [toneI, toneQ] : cases)
    {
        for (int i = 0; i < DSP_NSAMPLES; i++)
        {
            const double w = 2 * kPi * 8 * i / 512;
            const auto code = [&](const Tone& t) {
                return static_cast<uint32_t>(std::lround(2048 + t.amplitude * std::cos(w + t.phase)));
            };
            adcBuf[i] = code(toneI) | code(toneQ) << 16;
        }
        for (int ch = 0; ch < 2; ch++)
        {
            const Tone& tone = ch == 0 ? toneI : toneQ;
            const std::complex<double> want = referenceBin(ch);
            const COMPLEX got = Goertzel(ch);
            EXPECT_NEAR(got.re, std::abs(want), 2e-5 * std::abs(want)) << "channel " << ch;
            EXPECT_NEAR(got.im, std::arg(want), 1e-4) << "channel " << ch;
            // Half the window's sum times the amplitude, at the tone's own phase.
            EXPECT_NEAR(got.re, tone.amplitude * 512 * 0.426591 / 2, 0.01 * tone.amplitude * 109);
            EXPECT_NEAR(std::remainder(got.im - tone.phase, 2 * kPi), 0.0, 0.01);
        }
    }
}
} // namespace
