// The measurement sequence on the virtual board: captures, the accessors, the count of
// captures and the ADC-path record. The board is deterministic, so two rigs fed the
// same calls measure bit for bit the same; comparisons between such twins are exact.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>

#include "analog/lumped_loads.h"
#include "calibration_writer.h"
#include "measure_rig.h"
#include "si5351/gen.h"

using namespace vboard;

namespace
{
// The measurements and the ADC-path entry share this frequency. It lies on the calibration grid,
// so the entry at its index applies without interpolation.
constexpr uint32_t kFrequency = 7000000;

// Snapshot of one measurement. The accessors only show the latest result, so two measurements can
// be compared only through copies like this.
struct Reading
{
    DSP_RX z;
    float phase, phaseDeg, diff, diffdB, magI, magQ;
    // Virtual board time, not host time, so equal counts of captures give exactly equal values.
    Picos took;
};

Reading lastReading(Picos took)
{
    // Aggregate initialisation goes by position: this order must follow the fields, since two
    // swapped floats would still compile.
    return {DSP_MeasuredZ(),      DSP_MeasuredPhase(),  DSP_MeasuredPhaseDeg(), DSP_MeasuredDiff(),
            DSP_MeasuredDiffdB(), DSP_MeasuredMagImv(), DSP_MeasuredMagQmv(),   took};
}

// A fresh rig with a load, optionally an ADC-path entry at kFrequency, then one measurement.
Reading measureOnFreshRig(int applyErrCorrection, int nMeasurements, bool withAdcEntry = false)
{
    MeasureRig rig;
    Resistor load(75.0);
    rig.frontEnd.setLoad(&load);
    rig.powerUp();
    // The entry is written whether or not it will be applied, so the raw and the corrected twin
    // share the same history and differ only in applyErrCorrection.
    if (withAdcEntry)
    {
        EXPECT_TRUE(storeAdcCorrection(GetIndexForFreq(kFrequency), 2.0f, 0.1f));
    }
    // Taken after power-up and the flash writes, so the time covers the measurement alone.
    const Picos before = rig.board.now();
    DSP_Measure(kFrequency, applyErrCorrection, 0, nMeasurements);
    EXPECT_TRUE(rig.board.faults().empty());
    return lastReading(rig.board.now() - before);
}

class MeasureSequence : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.frontEnd.setLoad(&load);
        rig.powerUp();
    }
    void TearDown() override { EXPECT_TRUE(rig.board.faults().empty()) << rig.board.faults().front(); }

    MeasureRig rig;
    Resistor load{75.0};
};

// The starting 50 ohm is a value of its own: ratio 1 and phase 0 put through the engine's formula
// would give 94 - 43 = 51 ohm.
TEST_F(MeasureSequence, AccessorsBeforeTheFirstMeasurement)
{
    EXPECT_EQ(DSP_MeasuredZ().re, 50.0f);
    EXPECT_EQ(DSP_MeasuredZ().im, 0.0f);
    EXPECT_EQ(DSP_MeasuredMagImv(), 1.0f);
    EXPECT_EQ(DSP_MeasuredMagQmv(), 1.0f);
    EXPECT_EQ(DSP_MeasuredDiff(), 1.0f);
    EXPECT_EQ(DSP_MeasuredDiffdB(), 0.0f);
    EXPECT_EQ(DSP_MeasuredPhase(), 0.0f);
    EXPECT_EQ(DSP_MeasuredPhaseDeg(), 0.0f);
}

TEST_F(MeasureSequence, TwoCapturesInARowEachDeliverACompleteBlock)
{
    GEN_SetMeasurementFreq(kFrequency);
    // Empty at first, so the comparison below only tells something from the second capture on.
    std::vector<uint32_t> previous;
    for (int capture = 0; capture < 2; capture++)
    {
        for (int i = 0; i < DSP_NSAMPLES; i++)
            adcBuf[i] = 0xFFFFFFFF; // outside 0..4095 in both halves
        // Frequency 0 keeps the one set above, and a count of 1 leaves exactly this capture in
        // adcBuf.
        DSP_Measure(0, 0, 0, 1);
        std::vector<uint32_t> block(adcBuf, adcBuf + DSP_NSAMPLES);
        for (int i = 0; i < DSP_NSAMPLES; i++)
        {
            // A word the DMA did not overwrite still holds 65535 in each half and fails here.
            ASSERT_LE(block[i] & 0xFFFF, 4095u) << "capture " << capture << " word " << i;
            ASSERT_LE(block[i] >> 16, 4095u) << "capture " << capture << " word " << i;
        }
        EXPECT_NE(block, previous) << "fresh samples";
        previous = block;
    }
    EXPECT_EQ(DMA1_Channel1->CNDTR, 0u);
    EXPECT_EQ(DMA1->ISR & DMA1_FLAG_TC1, 0u) << "the flag is cleared after each capture";
}

TEST_F(MeasureSequence, AccessorsDeriveFromTheCombinedRatioAndPhase)
{
    DSP_Measure(kFrequency, 0, 0, 10);
    const float ratio = DSP_MeasuredDiff();
    const float phase = DSP_MeasuredPhase();
    const DSP_RX z = DSP_MeasuredZ();
    EXPECT_FLOAT_EQ(z.re, std::cos(phase) * 94.0f * ratio - 43.0f);
    EXPECT_FLOAT_EQ(z.im, std::sin(phase) * 94.0f * ratio);
    EXPECT_FLOAT_EQ(DSP_MeasuredDiffdB(), 20.0f * std::log10(ratio));
    EXPECT_FLOAT_EQ(DSP_MeasuredPhaseDeg(), phase * 180.0f / 3.14159265f);
    EXPECT_FLOAT_EQ(DSP_MeasuredMagQmv() / DSP_MeasuredMagImv(), ratio);
    // 75 ohm: Q/I = 118/94 of full scale split 94 : 118 between the channels.
    EXPECT_NEAR(ratio, 118.0 / 94.0, 0.002);
    EXPECT_NEAR(DSP_MeasuredMagImv() + DSP_MeasuredMagQmv(), 1800 * 512 * 0.426591 / 2 * 0.007364273, 5.0);
}

TEST_F(MeasureSequence, NegativeResistanceIsReportedAsZeroButKeptAsMeasured)
{
    // A short: 94 r cos(p) scatters around 43 ohm, so the formula's R falls on both sides of 0.
    Resistor shortCircuit(0.0);
    rig.frontEnd.setLoad(&shortCircuit);
    int negative = 0;
    for (int i = 0; i < 12; i++)
    {
        // One capture per measurement: combining several would narrow the scatter that has to
        // carry R below 0.
        DSP_Measure(kFrequency, 0, 0, 1);
        const float formula = std::cos(DSP_MeasuredPhase()) * 94.0f * DSP_MeasuredDiff() - 43.0f;
        EXPECT_FLOAT_EQ(DSP_MeasuredRawZ().re, formula);
        EXPECT_EQ(DSP_MeasuredRawZ().im, DSP_MeasuredZ().im);
        if (formula < 0)
        {
            negative++;
            EXPECT_EQ(DSP_MeasuredZ().re, 0.0f);
        }
        else
            EXPECT_FLOAT_EQ(DSP_MeasuredZ().re, formula);
    }
    // Without a negative reading the clamping branch above would never have run and the test would
    // prove nothing.
    ASSERT_GT(negative, 0) << "no capture fell below 0 ohm";
}

// The count is capped at 50. Equal time shows that no extra captures are made, equal bits that the
// result is the same; the run with 49 shows that the comparison can tell counts apart.
TEST(MeasureCount, SixtyCapturesAreFifty)
{
    const Reading sixty = measureOnFreshRig(0, 60);
    const Reading fifty = measureOnFreshRig(0, 50);
    EXPECT_EQ(sixty.took, fifty.took);
    EXPECT_EQ(sixty.z.re, fifty.z.re);
    EXPECT_EQ(sixty.z.im, fifty.z.im);
    EXPECT_EQ(sixty.magI, fifty.magI);
    EXPECT_NE(measureOnFreshRig(0, 49).z.re, fifty.z.re) << "the count matters";
}

TEST(MeasureCount, BelowOneIsOne)
{
    const Reading none = measureOnFreshRig(0, 0);
    const Reading one = measureOnFreshRig(0, 1);
    EXPECT_EQ(none.took, one.took);
    EXPECT_EQ(none.z.re, one.z.re);
}

TEST(AdcPathRecord, DoublesQAndTheRatioAndLowersThePhase)
{
    const Reading raw = measureOnFreshRig(0, 10, true);
    const Reading corrected = measureOnFreshRig(1, 10, true);
    // Exact equality holds because doubling a float changes only its exponent.
    EXPECT_EQ(corrected.magQ, 2.0f * raw.magQ);
    EXPECT_EQ(corrected.magI, raw.magI);
    EXPECT_FLOAT_EQ(corrected.diff, 2.0f * raw.diff);
    EXPECT_FLOAT_EQ(corrected.phase, raw.phase - 0.1f);
    // The distance of Z from -43 is 94 times the ratio, and the phase shift only turns it. For 75
    // ohm it goes from about 118 to 236.
    const double rawScale = std::hypot(raw.z.re + 43.0, raw.z.im);
    const double correctedScale = std::hypot(corrected.z.re + 43.0, corrected.z.im);
    EXPECT_NEAR(correctedScale, 2 * rawScale, 1e-4 * rawScale);
}
} // namespace

namespace
{
// What leaves a measurement without a number: no signal on channel I, or absurd but
// finite stored calibration values.
struct NoNumberCase
{
    const char* what;
    // Runs after power-up, because it programs flash or sets the synthesizer.
    std::function<bool()> prepare; // false when the calibration data could not be written
    uint32_t hz;
    bool engineFails; // else the calibration module may also refuse the entry as no correction
};

class MeasurementWithoutANumber : public ::testing::TestWithParam<NoNumberCase>
{
protected:
    MeasurementWithoutANumber() : rig(quiet()) {}
    static FrontEndOptions quiet()
    {
        FrontEndOptions o;
        o.noiseSigma = 0;
        return o;
    }
    MeasureRig rig;
    Resistor load{75.0};
};

TEST_P(MeasurementWithoutANumber, FailsWithEveryResultZero)
{
    rig.frontEnd.setLoad(&load);
    rig.powerUp();
    ASSERT_TRUE(GetParam().prepare());
    DSP_Measure(GetParam().hz, 1, 1, 10);
    const Reading r = lastReading(0);
    const float results[] = {r.z.re, r.z.im, DSP_MeasuredRawZ().re, DSP_MeasuredRawZ().im, r.phase,
                             r.phaseDeg, r.diff, r.diffdB, r.magI, r.magQ};
    const bool failed = r.magI == 0.0f;
    for (float v : results)
    {
        EXPECT_TRUE(std::isfinite(v));
        if (failed || GetParam().engineFails)
        {
            EXPECT_EQ(v, 0.0f);
        }
    }
    // The next measurement with numbers (between the bands: no calibration data) reads as usual.
    DSP_Measure(70000000, 1, 1, 10);
    EXPECT_NEAR(DSP_MeasuredZ().re, 75.0, 1.0);
    EXPECT_TRUE(rig.board.faults().empty());
}

bool noSignal()
{
    // The case then measures with frequency 0, which keeps this setting instead of choosing a new
    // one.
    GEN_SetMeasurementFreq(0);
    return true;
}

bool adcEntry(float mag0, float phase0) { return storeAdcCorrection(GetIndexForFreq(kFrequency), mag0, phase0); }

bool validFileWithDirectivity(COMPLEX e00)
{
    OSL_Select(0);
    // With e11 = 0, the last term e00 e11 - e01e10 = -1 means e01e10 = 1, so only the directivity
    // is absurd. The marker comes last, as in a real calibration.
    return storeErrorTerms(0, GetIndexForFreq(kFrequency), e00, {0, 0}, {-1, 0}) && markFileValid(0);
}

// The stored values are finite; the arithmetic on them is what overflows. At 75 ohm the ratio is
// about 1.255, and FLT_MAX times that is infinity.
const NoNumberCase kNoNumbers[] = {
    {"NoSignal", noSignal, 0, true},
    {"LargestAdcGain", [] { return adcEntry(FLT_MAX, 0.0f); }, kFrequency, false},
    {"LargestAdcPhase", [] { return adcEntry(1.0f, FLT_MAX); }, kFrequency, false},
    {"LargestDirectivity", [] { return validFileWithDirectivity({FLT_MAX, 0}); }, kFrequency, true},
};

INSTANTIATE_TEST_SUITE_P(From, MeasurementWithoutANumber, ::testing::ValuesIn(kNoNumbers),
                         [](const auto& info) { return std::string(info.param.what); });
} // namespace
