// Readings of the typical front end after the calibrations a user makes (the hardware
// scan with the jumper set, then open-short-load with resistors as standards), for loads
// near the rim of the Smith chart, where the bridge's own reflection passes 1. The truth
// is the plain reflection of the load, worked out here without the front end's code.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>

#include "rig.h"
#include "analog/lumped_loads.h"
#include "fixed_impedance.h"
#include "osl/osl_cal.h"
#include "osl/osl_scan.h"

using namespace vboard;
using cd = std::complex<double>;

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kFile = 0;
constexpr double kReflectionTolerance = 0.01;

cd reflectionOf(cd z) { return (z - 50.0) / (z + 50.0); }

// One instrument calibrated once per suite with the standards given: the scans cost
// seconds of host time.
class Calibrated
{
public:
    Calibrated(float shortOhms, float openOhms)
    {
        rig.startDrivers();
        rig.instrument.setJumper(Jumper::Calibration);
        ok = OSL_ScanADCCorrection() == 1;
        rig.instrument.setJumper(Jumper::Normal);
        OSL_RSHORT = shortOhms;
        OSL_ROPEN = openOhms;
        OSL_RecalcLoads();
        OSL_Select(kFile);
        const Resistor shortStd(shortOhms), loadStd(OSL_RLOAD), openStd(openOhms);
        ok = ok && OSL_CleanOSL() == 1;
        rig.instrument.frontEnd().setLoad(&shortStd);
        ok = ok && OSL_ScanShort() == 1;
        rig.instrument.frontEnd().setLoad(&loadStd);
        ok = ok && OSL_ScanLoad() == 1;
        rig.instrument.frontEnd().setLoad(&openStd);
        ok = ok && OSL_ScanOpen() == 1;
        ok = ok && OSL_Calculate() == 1;
    }

    // The reflection of the load's corrected reading, as the windows and the protocol get it.
    cd measure(const Load& load, uint32_t hz)
    {
        rig.instrument.frontEnd().setLoad(&load);
        DSP_Measure(hz, 1, 1, 10);
        return {DSP_MeasuredZ().re, DSP_MeasuredZ().im};
    }

    Rig rig{driverRig()};
    bool ok = false;
};

template <int ShortOhms, int OpenOhms>
class CalibratedWith : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { instrument = new Calibrated(ShortOhms, OpenOhms); }
    static void TearDownTestSuite()
    {
        delete instrument;
        instrument = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(instrument->ok) << "a calibration step failed"; }
    void TearDown() override
    {
        EXPECT_TRUE(instrument->rig.board.faults().empty()) << instrument->rig.board.faults().front();
    }

    static Calibrated* instrument;
};
template <int ShortOhms, int OpenOhms>
Calibrated* CalibratedWith<ShortOhms, OpenOhms>::instrument = nullptr;

// The standards the instrument starts with, and the ones the calibration screen offers
// for a true short and open.
using DefaultStandards = CalibratedWith<5, 500>;
using ShortAndOpenStandards = CalibratedWith<0, 99999>;

const uint32_t kFrequencies[] = {100000, 600000, 7000000, 21000000, 41000000, 55000000, 143000000, 146000000, 148000000};

TEST_F(DefaultStandards, LoadsNearTheRimReadTheirReflection)
{
    int measured = 0;
    for (uint32_t hz : kFrequencies)
        for (double magnitude : {0.93, 0.96, 0.99, 0.999})
            for (int degrees = 0; degrees < 360; degrees += 15)
            {
                const cd gamma = std::polar(magnitude, degrees * kPi / 180);
                const FixedImpedance load(50.0 * (1.0 + gamma) / (1.0 - gamma));
                const cd got = reflectionOf(instrument->measure(load, hz));
                EXPECT_LE(std::abs(got - gamma), kReflectionTolerance)
                    << "|G| " << magnitude << " at " << degrees << " degrees, " << hz << " Hz: read " << got;
                measured++;
            }
    EXPECT_EQ(measured, 9 * 4 * 24);
}

TEST_F(DefaultStandards, A100pFCapacitorAt600kHz)
{
    const SeriesRlc capacitor(RlcValues{{}, {}, 100e-12});
    const double x = -1.0 / (2 * kPi * 600000 * 100e-12); // -2652.6 ohm
    const cd z = instrument->measure(capacitor, 600000);
    EXPECT_LE(std::abs(reflectionOf(z) - reflectionOf(cd(0, x))), kReflectionTolerance) << z;
    EXPECT_NEAR(z.imag(), x, 0.05 * std::abs(x)) << z;
    EXPECT_LT(z.real(), 0.05 * std::abs(x)) << z;
}

TEST_F(ShortAndOpenStandards, ResistorsReadTheirReflection)
{
    for (uint32_t hz : kFrequencies)
        for (double ohms : {5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0})
        {
            const Resistor load(ohms);
            const cd got = reflectionOf(instrument->measure(load, hz));
            EXPECT_LE(std::abs(got - reflectionOf(ohms)), kReflectionTolerance) << ohms << " ohm at " << hz << " Hz";
        }
}
} // namespace
