// Whole measurements: synthesizer, front end, ADC pair, DMA and the engine with its
// corrections, against the impedance of the load on the port.
//
// Tolerance: the engine computes Z + 43 = 94 (Vq / Vi) e^(jp), so errors of the ratio and
// the phase scale with |Z + 43|. The bridge splits 1800 counts between the channels; at
// 5..2000 ohm the weaker one keeps at least 80 counts up to 55 MHz and 27 above (third
// harmonic mixing). The 512-point Blackman bin turns 1 count of noise into a relative
// error of 0.115 / amplitude per capture: at most 0.15 % below and 0.43 % above 55 MHz,
// and a third of that over the 10 captures combined. |dZ| <= 1 % of |Z + 43| leaves more
// than five standard deviations at the worst point; the error corrections add only
// single-precision rounding.
#include <gtest/gtest.h>

#include <complex>
#include <memory>
#include <optional>

#include "analog/front_end_errors.h"
#include "analog/lumped_loads.h"
#include "calibration_writer.h"
#include "measure_rig.h"
#include "si5351/gen.h"

using namespace vboard;
using cd = std::complex<double>;

namespace
{
constexpr double kTolerance = 0.01;
constexpr int kFile = 0;

FrontEndOptions imperfect()
{
    FrontEndOptions o;
    o.imperfect = true;
    return o;
}

cd measuredZ() { return {DSP_MeasuredZ().re, DSP_MeasuredZ().im}; }

::testing::AssertionResult within(cd got, cd want)
{
    const double limit = kTolerance * std::abs(want + 43.0);
    if (std::abs(got - want) <= limit)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "measured " << got << ", expected " << want << " within " << limit;
}

std::unique_ptr<Load> seriesRlc(std::optional<double> r, std::optional<double> l, std::optional<double> c)
{
    return std::make_unique<SeriesRlc>(RlcValues{r, l, c});
}

struct LoadCase
{
    const char* what;
    std::unique_ptr<Load> load;
    uint32_t hz;
};

std::vector<LoadCase> resistorsAndReactances(const std::vector<uint32_t>& resistorFrequencies)
{
    std::vector<LoadCase> cases;
    for (uint32_t hz : resistorFrequencies)
        for (double r : {5.0, 10.0, 25.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0})
            cases.push_back({"resistor", std::make_unique<Resistor>(r), hz});
    cases.push_back({"25 ohm + 1 uH", seriesRlc(25.0, 1e-6, {}), 7000000});
    cases.push_back({"10 ohm + 470 pF", seriesRlc(10.0, {}, 470e-12), 7000000});
    cases.push_back({"50 ohm + 220 nH", seriesRlc(50.0, 220e-9, {}), 28000000});
    cases.push_back({"200 ohm || 1 uH", std::make_unique<ParallelRlc>(RlcValues{200.0, 1e-6, {}}), 14000000});
    cases.push_back({"30 ohm + 47 nH", seriesRlc(30.0, 47e-9, {}), 146000000});
    cases.push_back({"75 ohm + 22 pF", seriesRlc(75.0, {}, 22e-12), 146000000});
    cases.push_back({"5 ohm + 10 nH", seriesRlc(5.0, 10e-9, {}), 144500000});
    return cases;
}

class MeasureEndToEnd : public ::testing::Test
{
protected:
    explicit MeasureEndToEnd(FrontEndOptions options = {}) : rig(options) {}
    void SetUp() override { rig.powerUp(); }
    void TearDown() override { EXPECT_TRUE(rig.board.faults().empty()) << rig.board.faults().front(); }

    cd measure(const Load& load, uint32_t hz, int corrections)
    {
        rig.frontEnd.setLoad(&load);
        DSP_Measure(hz, corrections, corrections, 10);
        return measuredZ();
    }

    MeasureRig rig;
};

TEST_F(MeasureEndToEnd, IdealFrontEndReadsTheLoadInBothBands)
{
    for (const LoadCase& c : resistorsAndReactances({100000, 7000000, 30000000, 55000000, 100000000, 143000000,
                                                     146000000, 148000000}))
    {
        const cd want = c.load->impedance(c.hz);
        EXPECT_TRUE(within(measure(*c.load, c.hz, 0), want)) << c.what << " " << want << " at " << c.hz;
    }
}

TEST_F(MeasureEndToEnd, LargeReactancesOnThePhaseWrapReadTheSameEveryTime)
{
    // Z + 43 points straight down (capacitor) or up (inductor), where the capture phases
    // of the band wrap. The weak channel I carries 10 counts: 3 % for the noise.
    struct Case
    {
        const char* what;
        SeriesRlc load;
        uint32_t hz;
    };
    const Case cases[] = {
        {"100 pF", SeriesRlc(RlcValues{{}, {}, 100e-12}), 100000},
        {"10 uH", SeriesRlc(RlcValues{{}, 10e-6, {}}), 146000000},
    };
    for (const Case& c : cases)
    {
        const cd want = c.load.impedance(c.hz);
        int right = 0;
        double worst = 0;
        for (int i = 0; i < 50; i++)
        {
            const double error = std::abs(measure(c.load, c.hz, 1) - want) / std::abs(want);
            worst = std::max(worst, error);
            right += error <= 0.03;
        }
        EXPECT_EQ(right, 50) << c.what << " " << want << ", worst error " << worst;
    }
}

TEST_F(MeasureEndToEnd, VswrOfResistors)
{
    const std::pair<double, double> cases[] = {{50, 1.0}, {100, 2.0}, {25, 2.0}, {150, 3.0}};
    for (uint32_t hz : {7000000u, 146000000u})
        for (const auto& [ohms, vswr] : cases)
        {
            const Resistor load(ohms);
            measure(load, hz, 0);
            EXPECT_NEAR(DSP_CalcVSWR(DSP_MeasuredZ()), vswr, 0.01 * vswr) << ohms << " ohm at " << hz;
        }
}

// The bridge's view of a load through the typical front end's error terms, and what the
// engine reads of it uncorrected, with the Q path's mismatch on top.
cd presentedImpedance(const Load& load, uint32_t hz)
{
    const cd z = load.impedance(hz);
    const cd gm = errorTerms(hz).measured((z - 50.0) / (z + 50.0));
    return 50.0 * (1.0 + gm) / (1.0 - gm);
}

cd uncorrectedReading(const Load& load, uint32_t hz)
{
    return (presentedImpedance(load, hz) + 43.0) * pathMismatch(hz).factor() - 43.0;
}

// Calibration file A from the front end's own error terms and the ADC-path table from
// its path mismatch, at every grid point, written the way the calibrations write them.
void writeCalibration(bool markValid = true)
{
    for (int idx = 0; idx < OSL_TOTAL_ENTRIES; idx++)
    {
        const double hz = GetCalFreqByIdx(idx);
        const ErrorTerms t = errorTerms(hz);
        const cd de = t.e00 * t.e11 - t.e01e10;
        const auto f = [](cd v) { return COMPLEX{static_cast<float>(v.real()), static_cast<float>(v.imag())}; };
        ASSERT_TRUE(storeErrorTerms(kFile, idx, f(t.e00), f(t.e11), f(de)));
        const PathMismatch m = pathMismatch(hz);
        ASSERT_TRUE(storeAdcCorrection(idx, static_cast<float>(1.0 / m.gain), static_cast<float>(m.phaseRad)));
    }
    if (markValid)
    {
        ASSERT_TRUE(markFileValid(kFile));
    }
}

class ImperfectFrontEnd : public MeasureEndToEnd
{
protected:
    ImperfectFrontEnd() : MeasureEndToEnd(imperfect()) {}
};

TEST_F(ImperfectFrontEnd, CalibrationBringsMeasurementsBack)
{
    writeCalibration();
    OSL_Select(kFile);
    // On the grid and between its points, where the terms are interpolated.
    for (const LoadCase& c : resistorsAndReactances({100000, 120000, 7000000, 7050000, 55000000, 143040000,
                                                     146000000, 146030000, 148000000}))
    {
        const cd want = c.load->impedance(c.hz);
        EXPECT_TRUE(within(measure(*c.load, c.hz, 1), want)) << c.what << " " << want << " at " << c.hz;
    }
}

TEST_F(ImperfectFrontEnd, CalibrationConditionReadsRatioOneAndPhaseZero)
{
    writeCalibration();
    rig.frontEnd.setJumper(Jumper::Calibration);
    for (uint32_t hz : {100000u, 7000000u, 55000000u, 143000000u, 148000000u})
    {
        DSP_Measure(hz, 1, 0, 10);
        EXPECT_NEAR(DSP_MeasuredDiff(), 1.0, 0.002) << hz;
        EXPECT_NEAR(DSP_MeasuredPhase(), 0.0, 0.002) << hz;
    }
}

TEST_F(ImperfectFrontEnd, MeasurementWithoutFrequencyUsesTheOneSetLast)
{
    writeCalibration();
    OSL_Select(kFile);
    for (uint32_t hz : {7050000u, 146030000u})
    {
        const Resistor load(75.0);
        rig.frontEnd.setLoad(&load);
        GEN_SetMeasurementFreq(hz);
        DSP_Measure(0, 1, 1, 10);
        EXPECT_TRUE(within(measuredZ(), load.impedance(hz))) << hz;
    }
}

TEST_F(ImperfectFrontEnd, NeverWrittenStorageLeavesMeasurementsUncorrected)
{
    OSL_Select(kFile);
    for (const LoadCase& c : resistorsAndReactances({7000000, 146000000}))
    {
        cd raw = uncorrectedReading(*c.load, c.hz);
        if (raw.real() < 0)
            raw.real(0.0);
        const cd got = measure(*c.load, c.hz, 1);
        EXPECT_TRUE(within(got, raw)) << c.what << " at " << c.hz;
    }
    // The errors are there to be corrected: a matched load reads several ohm off.
    EXPECT_GT(std::abs(uncorrectedReading(Resistor(50), 146000000) - 50.0), 3 * kTolerance * 93);
}

// A power cut while file A is written; the next power-on finds a file to ignore.
struct PowerCutCase
{
    const char* when;
    bool duringTheMarker;
    unsigned program; // the half-word programming cut, counted from the start of the step
};

class PowerCut : public ::testing::TestWithParam<PowerCutCase>
{
};

TEST_P(PowerCut, LeavesAFileThatCorrectionIgnores)
{
    const PowerCutCase& c = GetParam();
    PersistentState state;
    {
        MeasureRig rig(imperfect());
        rig.powerUp();
        if (c.duringTheMarker)
            writeCalibration(false);
        rig.board.flash().injectFault(FlashOp::Program, c.program, FlashFault::PowerCut);
        EXPECT_THROW(c.duringTheMarker ? (void)markFileValid(kFile) : writeCalibration(), PowerOff);
        state = rig.board.persistentState();
    }

    MeasureRig rig(imperfect(), state);
    rig.powerUp();
    EXPECT_EQ(OSL_GetSelected(), -1) << "the selection is not kept";
    OSL_Select(kFile);
    EXPECT_NE(oslData0[0].state, OSL_FILE_VALID);
    const COMPLEX g = {0.3f, -0.2f};
    const COMPLEX corrected = OSL_CorrectG(7000000, g);
    EXPECT_EQ(corrected.re, g.re);
    EXPECT_EQ(corrected.im, g.im);

    // Without the file only the ADC-path entries written before the cut apply.
    const Resistor load(100.0);
    rig.frontEnd.setLoad(&load);
    DSP_Measure(100000, 1, 1, 10);
    EXPECT_TRUE(within(measuredZ(), presentedImpedance(load, 100000)));
    EXPECT_TRUE(rig.board.faults().empty());
}

const PowerCutCase kPowerCuts[] = {
    {"InTheRecords", false, 2000},
    {"InTheValidMarker", true, 1},
};

INSTANTIATE_TEST_SUITE_P(WhileWriting, PowerCut, ::testing::ValuesIn(kPowerCuts),
                         [](const auto& info) { return std::string(info.param.when); });
} // namespace
