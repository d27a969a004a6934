// The open-short-load scans and the error-term computation on the typical front end,
// end to end: the standards as resistors on the port, then unknown loads corrected by
// the computed file.
#include <gtest/gtest.h>

#include <complex>
#include <memory>

#include "calibration_writer.h"
#include "analog/front_end_errors.h"
#include "analog/lumped_loads.h"
#include "rig.h"
#include "osl/osl_cal.h"
#include "osl/osl_scan.h"

using namespace vboard;
using cd = std::complex<double>;

namespace
{
constexpr int kFile = 0;
constexpr uint32_t kPage = 2048;
// Each standard is read from 15 captures with one count of noise; the errors this leaves
// in the terms and in a corrected reflection stay below 0.001 at every point tried.
constexpr double kTermTolerance = 0.005;
constexpr double kReflectionTolerance = 0.003;

uint32_t stateWord(int file) { return reinterpret_cast<const S_OSLTEMP*>(static_cast<uintptr_t>(oslFile[file]))->state; }
cd toCd(COMPLEX c) { return {c.re, c.im}; }

// One calibration of file A shared by the suite: the steps cost seconds of host time.
// The ADC-path table comes straight from the front end, so the scans see the bridge's
// own error terms.
class CalibratedFile : public ::testing::Test
{
protected:
    struct Step
    {
        int result;
        uint32_t state;
    };
    enum
    {
        Clear,
        Short,
        Load,
        Open,
        Compute,
        Steps
    };

    static void SetUpTestSuite()
    {
        rig = new Rig(driverRig());
        rig->startDrivers();
        for (int idx = 0; idx < OSL_TOTAL_ENTRIES; idx++)
        {
            const PathMismatch m = pathMismatch(GetCalFreqByIdx(idx));
            storeAdcCorrection(idx, static_cast<float>(1.0 / m.gain), static_cast<float>(m.phaseRad));
        }
        OSL_Select(kFile);
        const Resistor shortStd(OSL_RSHORT), loadStd(OSL_RLOAD), openStd(OSL_ROPEN);
        const Resistor* standards[Steps] = {nullptr, &shortStd, &loadStd, &openStd, nullptr};
        int (*const operations[Steps])() = {OSL_CleanOSL, OSL_ScanShort, OSL_ScanLoad, OSL_ScanOpen, OSL_Calculate};
        for (int s = 0; s < Steps; s++)
        {
            if (standards[s])
                rig->instrument.frontEnd().setLoad(standards[s]);
            steps[s].result = operations[s]();
            steps[s].state = stateWord(kFile);
        }
    }
    static void TearDownTestSuite()
    {
        delete rig;
        rig = nullptr;
    }
    void TearDown() override { expectNoFaults(rig->board); }

    static Rig* rig;
    static Step steps[Steps];
};

Rig* CalibratedFile::rig = nullptr;
CalibratedFile::Step CalibratedFile::steps[CalibratedFile::Steps];

TEST_F(CalibratedFile, StepsLeaveTheStateWordAsTheFlashAllows)
{
    const struct
    {
        const char* step;
        uint32_t state;
    } expected[Steps] = {
        {"clear", 0xFFFFFFFFu},
        {"short", 0xFFFFFFFEu},
        // The later markers cannot be programmed over the first one.
        {"load", 0xFFFFFFFEu},
        {"open", 0xFFFFFFFEu},
        {"compute", OSL_FILE_VALID},
    };
    for (int s = 0; s < Steps; s++)
    {
        EXPECT_EQ(steps[s].result, 1) << expected[s].step;
        EXPECT_EQ(steps[s].state, expected[s].state) << expected[s].step;
    }
    EXPECT_TRUE(rig->erased(oslFile[1], 32 * kPage)) << "files B and C";
    EXPECT_TRUE(rig->board.flash().locked());
    EXPECT_FALSE(rig->instrument.synth().output(0).enabled) << "the test signal is off after the scans";
}

TEST_F(CalibratedFile, ErrorTermsAreTheBridgesOwnAndCorrectUnknownLoads)
{
    const S_OSLDATA* file = reinterpret_cast<const S_OSLDATA*>(static_cast<uintptr_t>(oslFile[kFile]));
    for (int idx : {0, 69, 139, 299, 549, 550, 575, 600})
    {
        const ErrorTerms t = errorTerms(GetCalFreqByIdx(idx));
        const cd de = t.e00 * t.e11 - t.e01e10;
        EXPECT_LE(std::abs(toCd(file[idx].e00) - t.e00), kTermTolerance) << "e00 at " << idx;
        EXPECT_LE(std::abs(toCd(file[idx].e11) - t.e11), kTermTolerance) << "e11 at " << idx;
        EXPECT_LE(std::abs(toCd(file[idx].de) - de), kTermTolerance) << "de at " << idx;
    }

    struct Case
    {
        const char* what;
        std::shared_ptr<vboard::Load> load;
        uint32_t hz;
    };
    const auto rlc = [](std::optional<double> r, std::optional<double> l, std::optional<double> c) {
        return std::make_shared<SeriesRlc>(RlcValues{r, l, c});
    };
    const Case cases[] = {
        {"120 ohm", std::make_shared<Resistor>(120.0), 7000000},
        {"120 ohm", std::make_shared<Resistor>(120.0), 7050000},
        {"120 ohm", std::make_shared<Resistor>(120.0), 150000},
        {"120 ohm", std::make_shared<Resistor>(120.0), 146030000},
        {"25 ohm + 1 uH", rlc(25.0, 1e-6, {}), 7000000},
        {"25 ohm + 1 uH", rlc(25.0, 1e-6, {}), 14070000},
        {"10 ohm + 470 pF", rlc(10.0, {}, 470e-12), 7000000},
        {"30 ohm + 47 nH", rlc(30.0, 47e-9, {}), 146000000},
        {"short standard", std::make_shared<Resistor>(5.0), 28000000},
        {"open standard", std::make_shared<Resistor>(500.0), 28000000},
    };
    for (const Case& c : cases)
    {
        rig->instrument.frontEnd().setLoad(c.load.get());
        DSP_Measure(c.hz, 1, 1, 15);
        const cd z = toCd(DSP_MeasuredZ());
        const cd want = c.load->impedance(c.hz);
        const double dg = std::abs((z - 50.0) / (z + 50.0) - (want - 50.0) / (want + 50.0));
        EXPECT_LE(dg, kReflectionTolerance) << c.what << " at " << c.hz << ": " << z << ", expected " << want;
    }
}
} // namespace
