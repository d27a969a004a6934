// The ADC-path scan on the typical front end with the jumper in its calibration position.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "analog/front_end_errors.h"
#include "rig.h"
#include "osl/osl_cal.h"
#include "osl/osl_scan.h"

using namespace vboard;

namespace
{
class AdcScan : public ::testing::Test
{
protected:
    void SetUp() override { rig.startDrivers(); }
    Rig rig{driverRig()};
};

TEST_F(AdcScan, EntriesMakeTheCalibrationConditionReadRatioOneAndPhaseZero)
{
    rig.instrument.frontEnd().setJumper(Jumper::Calibration);
    ASSERT_EQ(OSL_ScanADCCorrection(), 1);
    EXPECT_TRUE(rig.board.flash().locked());
    EXPECT_FALSE(rig.instrument.synth().output(0).enabled) << "the test signal is off after the scan";

    // 15 captures of a half-scale signal with one count of noise: a few 1e-4.
    for (int idx : {0, 69, 300, 549, 550, 600})
    {
        const PathMismatch m = rig.instrument.frontEnd().pathMismatchAt(GetCalFreqByIdx(idx));
        EXPECT_NEAR(errCorr[idx].mag0, 1.0 / m.gain, 0.002) << idx;
        EXPECT_NEAR(errCorr[idx].phase0, m.phaseRad, 0.002) << idx;
    }
    // Between grid points the nearest entry applies.
    for (uint32_t hz : {100000u, 7000000u, 7040000u, 55000000u, 143000000u, 146060000u, 148000000u})
    {
        DSP_Measure(hz, 1, 0, 15);
        EXPECT_NEAR(DSP_MeasuredDiff(), 1.0, 0.003) << hz;
        EXPECT_NEAR(DSP_MeasuredPhase(), 0.0, 0.003) << hz;
    }
}
// Power lost half-way through programming the first entry's phase leaves a number there
// (about -1.37 rad on this front end). At the next power-on that entry is no correction:
// a 50 ohm load reads as the uncorrected paths give it, not as a pure reactance.
TEST(AdcScanCut, AHalfWrittenPhaseIsNotUsed)
{
    std::optional<PersistentState> state;
    for (unsigned cut = 1; cut <= 12 && !state; cut++)
    {
        Rig rig{driverRig()};
        rig.startDrivers();
        rig.instrument.frontEnd().setJumper(Jumper::Calibration);
        rig.board.flash().injectFault(FlashOp::Program, cut, FlashFault::PowerCut);
        EXPECT_THROW(OSL_ScanADCCorrection(), PowerOff);
        if (std::isfinite(errCorr[0].phase0))
            state = rig.board.persistentState();
    }
    ASSERT_TRUE(state) << "no cut left the first phase a number";

    Rig rig(driverRig(state));
    rig.startDrivers();
    rig.instrument.setLoad("r:50");
    DSP_Measure(100000, 0, 0, 15);
    const COMPLEX uncorrected = DSP_MeasuredZ();
    DSP_Measure(100000, 1, 0, 15);
    const COMPLEX z = DSP_MeasuredZ();
    EXPECT_LT(std::abs(std::complex<float>(z.re - uncorrected.re, z.im - uncorrected.im)), 0.5f)
        << z.re << " " << z.im << ", uncorrected " << uncorrected.re << " " << uncorrected.im;
    EXPECT_TRUE(rig.board.faults().empty());
}
} // namespace
