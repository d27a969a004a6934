// The arithmetic that turns sample blocks into a measurement: the robust mean of the
// captures, the phase rule and the mean of phases, VSWR, and the windowed single-bin
// analysis.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "analog/lumped_loads.h"
#include "measure_rig.h"
#include "plain_goertzel.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;

// One call of the filter and its result. The filter gets a bare pointer, so `values` must hold at
// least `nm` floats; it may hold more, which shows that the surplus is ignored.
struct FilterCase
{
    const char* what;
    std::vector<float> values;
    int nm;
    // Nonzero lets the filter answer 0 to ask for another pass when too few captures agree; zero
    // marks the last pass, where the same data must still yield a mean.
    int doRetries;
    float expected;
};

// Worked examples: {1, 1, 1, 100} with four values keeps its outlier, 103 / 4 = 25.75. {0, 10, 5,
// 5, 5, 2} has mean 4.5; the three fives are kept, half of six, and give 5. {0, 0, 10, 10, 5} has
// mean 5 and only one value near it, so the result is 0 with retries and 5 without.
TEST(FilterArray, CombinesCapturesRobustly)
{
    // Fifty twos come first and ten outliers after them. If all sixty counted, the plain mean
    // would be 10100 / 60 = 168.3, far from the expected 2.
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
        // The cases are const and the filter takes a writable buffer, so it works on a copy.
        std::vector<float> values = c.values;
        EXPECT_FLOAT_EQ(DSP_FilterArray(values.data(), c.nm, c.doRetries), c.expected) << c.what;
    }
}

// Stricter than ==: +0 and -0 differ, and a NaN matches a NaN with the same bits.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// With equal values the spread is about zero, so a mean that is one rounding step off could leave
// every value outside the accepted band. The filter would then answer 0, as if the captures
// disagreed.
TEST(FilterArray, EqualValuesAreAlwaysAccepted)
{
    // The float mean of equal values is often a little off the value itself.
    std::mt19937 random(9);
    std::uniform_real_distribution<float> exponent(-6.0f, 6.0f);
    int misses = 0;
    for (int trial = 0; trial < 2000; trial++)
    {
        // Magnitudes run from 1e-6 to 1e6 with alternating sign. The value itself is not 0, so a
        // result of 0 can only mean a rejection.
        const float v = (trial % 2 ? -1.0f : 1.0f) * std::pow(10.0f, exponent(random));
        // All three counts are above four, since smaller sets take the plain mean and would not
        // exercise the rejection.
        for (int n : {5, 15, 50})
        {
            std::vector<float> values(n, v);
            const float got = DSP_FilterArray(values.data(), n, 1);
            if (got == 0.0f || std::abs(got - v) > 1e-6f * std::abs(v))
                misses++;
        }
    }
    EXPECT_EQ(misses, 0) << "of 6000 sets of equal values";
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

// Phases as the captures of one measurement give them: a centre, a spread, an outlier or two.
std::vector<float> phaseCluster(std::mt19937& random, double centre, double spread, int n)
{
    std::normal_distribution<double> scatter(0.0, spread);
    std::vector<float> values;
    // Index 3 and every seventh one after it scatter six times as wide: one value in a set of 5,
    // seven in a set of 50, none in a set shorter than 4.
    for (int i = 0; i < n; i++)
        values.push_back(static_cast<float>(centre + scatter(random) * (i % 7 == 3 ? 6.0 : 1.0)));
    return values;
}

// The single capture's range: [-pi/2, 3pi/2] up to 55 MHz, [-3pi/2, pi/2] above.
double rangeLow(uint32_t hz) { return hz <= 55000000 ? -kPi / 2 : -3 * kPi / 2; }

// Where no value needs a full turn added or removed, unwrapping must not touch the arithmetic at
// all, hence the comparison of bits and not of nearness.
TEST(FilterPhases, AwayFromTheWrapBoundaryAsThePlainRobustMean)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    int compared = 0;
    for (int trial = 0; trial < 20000; trial++)
    {
        const uint32_t hz = trial % 2 ? 7000000 : 146000000;
        const double spread = 0.001 + 0.3 * uniform(random);
        // Every value within pi of the first: nothing to unwrap.
        const double centre = rangeLow(hz) + 4 * spread + (2 * kPi - 8 * spread) * uniform(random);
        const int n = 1 + trial % 50;
        std::vector<float> values = phaseCluster(random, centre, spread, n);
        bool inRange = true;
        // The margin of four spreads does not hold the wide values back, so some sets still leave
        // the range or lie more than pi from their first value. Those would need unwrapping and
        // are skipped.
        for (float v : values)
            inRange = inRange && v >= rangeLow(hz) && v <= rangeLow(hz) + 2 * kPi && std::abs(v - values[0]) <= kPi;
        if (!inRange)
            continue;
        // Copied before either filter runs, so both start from the same data whatever they do to
        // their buffers.
        std::vector<float> plain = values;
        const int doRetries = trial % 3 == 0 ? 0 : 1;
        const float want = DSP_FilterArray(plain.data(), n, doRetries);
        const float got = DSP_FilterPhases(values.data(), n, doRetries, hz);
        ASSERT_TRUE(sameBits(got, want)) << got << " against " << want << " for " << n << " values at " << centre;
        compared++;
    }
    // Guards against a test that passes because nearly all sets were skipped.
    EXPECT_GT(compared, 15000);
}

// Phases on both sides of the boundary differ by almost a full turn although they are neighbours;
// a plain mean would land in the middle of the range, about half a turn wrong. At 7 MHz the
// boundary is -1.571, so a phase of -1.58 is captured as 4.703 while -1.56 stays.
TEST(FilterPhases, AClusterAcrossTheWrapBoundaryIsOne)
{
    std::mt19937 random(6);
    int accepted = 0;
    for (uint32_t hz : {100000u, 55000000u, 55000001u, 146000000u})
    {
        const double low = rangeLow(hz);
        for (double offset : {-0.02, -0.004, 0.0, 0.003, 0.02})
        {
            const double centre = low + offset; // the boundary is low and low + 2 pi
            for (int trial = 0; trial < 200; trial++)
            {
                const int n = 5 + trial % 46;
                const int doRetries = trial % 4 == 0 ? 0 : 1;
                const std::vector<float> cluster = phaseCluster(random, centre, 0.01, n);
                // Each capture's phase as the phase rule leaves it, on one side or the other,
                // and the same phases half a turn away from the boundary.
                std::vector<float> captured, turned;
                for (float v : cluster)
                {
                    captured.push_back(static_cast<float>(v < low ? v + 2 * kPi : v));
                    turned.push_back(static_cast<float>(v + kPi));
                }
                const float got = DSP_FilterPhases(captured.data(), n, doRetries, hz);
                const float away = DSP_FilterArray(turned.data(), n, doRetries);
                // Both filters must agree on whether the set is accepted. A result of 0 can stand
                // for rejection here because the boundaries are odd multiples of pi/2, far from 0.
                ASSERT_EQ(got == 0.0f, away == 0.0f) << n << " values at " << centre;
                if (got == 0.0f)
                    continue; // rejected there as well: another pass
                accepted++;
                EXPECT_GE(got, low - 1e-6);
                EXPECT_LE(got, low + 2 * kPi + 1e-6);
                // The half turn is taken off again, and the remainder ignores a full turn, as a
                // mean at the boundary may come out at either end of the range.
                EXPECT_NEAR(std::remainder(got - (away - kPi), 2 * kPi), 0.0, 2e-6) << n << " values at " << centre;
            }
        }
    }
    // Out of 4 frequencies, 5 offsets and 200 trials, 4000 sets in all.
    EXPECT_GT(accepted, 3000);
}

// For 50 + j50 the reflection is 50 / 111.8 = 0.447 and the VSWR 1.447 / 0.553 = 2.618. A pure
// reactance reflects 1 and a negative resistance more than 1 (-10 ohm: 60 / 40 = 1.5), where the
// formula would divide by zero or turn negative; the clamp gives the maximum instead.
TEST(Vswr, AgainstFiftyOhmClampedAtAReflectionOf0999)
{
    // Computed in float on purpose: 1 - 0.999f is slightly below 0.001, which makes this 1999.03
    // and not 1999.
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
    // The sample count is written as 512 in the window and the bin angle, so both hold only while
    // DSP_NSAMPLES is 512. Channel 0 sits in the low half-word and channel 1 in the high one, each
    // centred on 2048.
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

// Tests here share the global adcBuf: a test fills it, by hand or through a measurement, and then
// runs the filters on its current contents.
class GoertzelFilter : public ::testing::Test
{
protected:
    void SetUp() override { rig.powerUp(); }

    // Both channels of the engine's one pass, bit for bit as the plain form's two.
    ::testing::AssertionResult asPlainForm()
    {
        // The results are polar although the type is COMPLEX: `re` holds the magnitude and `im`
        // the phase in radians.
        COMPLEX gI, gQ;
        Goertzel(&gI, &gQ);
        const COMPLEX got[2] = {gI, gQ};
        for (int ch = 0; ch < 2; ch++)
        {
            const COMPLEX want = plain(adcBuf, ch);
            if (!sameBits(got[ch].re, want.re) || !sameBits(got[ch].im, want.im))
                return ::testing::AssertionFailure() << "channel " << ch << ": (" << got[ch].re << ", " << got[ch].im
                                                     << ") against (" << want.re << ", " << want.im << ")";
        }
        return ::testing::AssertionSuccess();
    }

    MeasureRig rig;
    PlainGoertzel plain;
};

TEST_F(GoertzelFilter, GivesTheWindowedBinOfEachChannel)
{
    struct Tone
    {
        double amplitude;
        double phase;
    };
    // Amplitudes stay below 2048, so the codes fit 12 bits and are not negative; a negative code
    // would spill over the other channel's half-word. The largest, 1900, spans 148 to 3948.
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
        COMPLEX results[2];
        Goertzel(&results[0], &results[1]);
        for (int ch = 0; ch < 2; ch++)
        {
            const Tone& tone = ch == 0 ? toneI : toneQ;
            const std::complex<double> want = referenceBin(ch);
            const COMPLEX got = results[ch];
            EXPECT_NEAR(got.re, std::abs(want), 2e-5 * std::abs(want)) << "channel " << ch;
            // Compared without unwrapping, so the tones' phases must keep clear of +-pi; the
            // closest is 3.0.
            EXPECT_NEAR(got.im, std::arg(want), 1e-4) << "channel " << ch;
            // Half the window's sum times the amplitude, at the tone's own phase.
            EXPECT_NEAR(got.re, tone.amplitude * 512 * 0.426591 / 2, 0.01 * tone.amplitude * 109);
            EXPECT_NEAR(std::remainder(got.im - tone.phase, 2 * kPi), 0.0, 0.01);
        }
    }
}

TEST_F(GoertzelFilter, OnePassIsBitForBitTheTwoPlainOnesOnRandomBlocks)
{
    std::mt19937 random(3);
    std::uniform_int_distribution<uint32_t> code(0, 4095);
    std::uniform_int_distribution<uint32_t> half(0, 0xFFFF); // beyond 12 bits as well
    // Every tenth block, 300 in all, uses the full 16 bits of both halves.
    for (int block = 0; block < 3000; block++)
    {
        for (int i = 0; i < DSP_NSAMPLES; i++)
            adcBuf[i] = block % 10 == 9 ? half(random) | half(random) << 16 : code(random) | code(random) << 16;
        ASSERT_TRUE(asPlainForm()) << "block " << block;
    }
}

// The engine's one pass and the integer form the chip runs, each bit for bit the plain form.
TEST_F(GoertzelFilter, EveryFormIsBitForBitThePlainOneOnCapturesOfTheFrontEnd)
{
    const vboard::Resistor resistors[] = {vboard::Resistor(0), vboard::Resistor(50), vboard::Resistor(2000)};
    const vboard::SeriesRlc capacitor(vboard::RlcValues{1.0, {}, 100e-12});
    const vboard::Load* loads[] = {&resistors[0], &resistors[1], &resistors[2], &capacitor, nullptr};
    int blocks = 0;
    for (const vboard::Load* load : loads)
    {
        // Set before the measurements of this load. The first capture at a frequency programs it
        // and the other 19 pass 0, which keeps the frequency set last.
        rig.frontEnd.setLoad(load);
        for (uint32_t hz : {100000u, 7000000u, 55000000u, 100000000u, 146000000u})
            for (int capture = 0; capture < 20; capture++)
            {
                // A measurement of one capture leaves that capture in adcBuf.
                DSP_Measure(capture == 0 ? hz : 0, 0, 0, 1);
                ASSERT_TRUE(asPlainForm()) << "capture " << capture << " at " << hz;
                // -1 means that no channel differs; giving the block up would return another value
                // and fail here too.
                ASSERT_EQ(plain.exactFormDiffers(adcBuf), -1) << "capture " << capture << " at " << hz;
                blocks++;
            }
    }
    // 5 loads, 5 frequencies and 20 captures.
    EXPECT_EQ(blocks, 500);
}
} // namespace
