/*
 * Checks the simulated front end by what the firmware's analysis reads from it. A Bench tunes a
 * test synthesizer, lets the front end sample a load and hands the block to the analysis, whose
 * ratio, phase and impedance are compared with the load's known value. The ideal front end must
 * read loads directly; the imperfect one must be off by the path mismatch and error terms it
 * exposes, so that undoing them gives the load back. Further tests cover noise, clipping, signal
 * level, repeatability and changes made between measurements.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "analog/analog_front_end.h"
#include "analog/lumped_loads.h"
#include "rf/physics.h"
#include "rf/reflection.h"
#include "firmware_analysis.h"
#include "fixed_impedance.h"
#include "test_synth.h"

namespace vboard
{
namespace
{
using Complex = std::complex<double>;
namespace fw = firmware_analysis;

// The bands meet between 55000000 and 55000001 Hz, so the last entry here and the first of
// kHighBand test both sides of the switch, 1 Hz apart.
constexpr uint32_t kLowBand[] = {100000, 14200000, 55000000};
constexpr uint32_t kHighBand[] = {55000001, 143000000, 148000000};
// Goertzel magnitude of sigma = 1 noise: sqrt(sum of squared window coefficients).
constexpr double kNoiseMagnitude = 12.4;

std::vector<uint32_t> bothBands()
{
    std::vector<uint32_t> all(std::begin(kLowBand), std::end(kLowBand));
    all.insert(all.end(), std::begin(kHighBand), std::end(kHighBand));
    return all;
}

// One synthesizer, front end and analysis wired together. synth must stay declared before fe,
// because members are built in declaration order and fe's constructor is given synth. The load is
// passed as a plain pointer and must outlive the bench; null stands for an open port.
struct Bench
{
    explicit Bench(const Load* load, FrontEndOptions options = {}) : fe(synth, load, options) {}

    // hz = 0 measures at the outputs set last, like the firmware.
    fw::Reading measure(uint32_t hz, double t0 = 0.0123)
    {
        if (hz != 0)
            synth.tune(hz);
        // The analysis is told the frequency output 0 really has, cut to whole hertz, so it also
        // fits outputs that a test set by hand before measure(0).
        return analysis.read(capture(t0), static_cast<uint32_t>(synth.output(0).hz));
    }
    std::vector<IqSample> capture(double t0 = 0.0123)
    {
        // 512 samples at 642857.125 Hz last about 0.8 ms, and bin 8 of such a block lies near
        // 10045 Hz.
        return fe.block(t0, 1.0 / fw::kSampleRateHz, fw::kCaptureLength);
    }

    TestSynth synth;
    AnalogFrontEnd fe;
    fw::FirmwareAnalysis analysis;
};

FrontEndOptions typical()
{
    FrontEndOptions options;
    options.imperfect = true;
    return options;
}

// The firmware's reading with the hardware-calibration record {1/g, delta} applied.
Complex withPathCorrection(const fw::Reading& reading, const PathMismatch& path)
{
    // The bridge's ratio is (Z + 43) / 94, so the inverse scales by 94 and takes 43 off. For 50
    // ohm on matched paths the ratio is 93 / 94 = 0.989, and 94 * 0.989 - 43 gives 50 again. The
    // path's gain and phase have to come out first, while the reading is still a plain ratio.
    return 94.0 * std::polar(reading.ratio / path.gain, reading.phase - path.phaseRad) - 43.0;
}

// The firmware reads the impedance within 1 % of |Z + 43|, the quantity the bridge measures.
void expectReads(const fw::Reading& reading, Complex z)
{
    // The tolerance follows |Z + 43|: 0.48 ohm for a 5 ohm load, but 20.4 ohm for 2000 ohm. Real
    // and imaginary errors count together, as one distance in the complex plane.
    EXPECT_NEAR(std::abs(Complex(reading.z) - z), 0.0, 0.01 * std::abs(z + 43.0))
        << "read " << reading.z << " for " << z;
}

TEST(FrontEnd, FirmwareRecoversResistorsInBothBands)
{
    for (double ohms : {5.0, 10.0, 25.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0})
    {
        Resistor load(ohms);
        Bench bench(&load);
        for (uint32_t hz : bothBands())
        {
            SCOPED_TRACE(testing::Message() << ohms << " ohm at " << hz << " Hz");
            expectReads(bench.measure(hz), ohms);
        }
    }
}

TEST(FrontEnd, FirmwareRecoversReactiveLoadsWithTheirSignInBothBands)
{
    // Reactances of both signs are needed, since a conjugated result would pass with resistors.
    // The two loads with R = 0 sit on the edge where the analysis cuts R off.
    for (Complex z : {Complex(50, 50), Complex(50, -50), Complex(10, 100), Complex(200, -300),
                      Complex(5, -20), Complex(1000, 500), Complex(0, 30), Complex(0, -80)})
    {
        FixedImpedance load(z);
        Bench bench(&load);
        for (uint32_t hz : bothBands())
        {
            SCOPED_TRACE(testing::Message() << z << " at " << hz << " Hz");
            expectReads(bench.measure(hz), z);
        }
    }
}

// With the LO below the test signal the IF spectrum is not inverted, so the firmware's
// phase comes out mirrored: pi - arg(Z + 43).
TEST(FrontEnd, LowSideLocalOscillatorMirrorsThePhase)
{
    const double hz = 7000000;
    for (Complex z : {Complex(50, 50), Complex(20, -70)})
    {
        SCOPED_TRACE(z);
        FixedImpedance load(z);
        Bench bench(&load);
        bench.synth.set(0, {true, hz});
        // CLK1 runs at twice the local oscillator's frequency, hence the factor 2. Both outputs
        // are set by hand and measured with hz = 0, because tune() would replace this low-side
        // setting. For 50 + j50 the ratio is 105.6 / 94 = 1.123 and arg(93 + j50) is 0.493, so the
        // phase should read 2.648.
        bench.synth.set(1, {true, 2 * (hz - TestSynth::kIfHz)});
        fw::Reading reading = bench.measure(0);
        EXPECT_NEAR(reading.ratio, std::abs(z + 43.0) / 94.0, 0.002);
        EXPECT_NEAR(reading.phase, rf::kPi - std::arg(z + 43.0), 0.002);
    }
}

TEST(FrontEnd, CaptureStartDoesNotChangeTheReading)
{
    FixedImpedance load({30, -40});
    Bench bench(&load);
    // The start time shifts both channels' phases alike, so it must cancel in their difference,
    // even an hour into virtual time where t0 is large against one sample period.
    for (double t0 : {0.0, 1e-5, 0.5, 3600.25})
    {
        SCOPED_TRACE(t0);
        expectReads(bench.measure(7000000, t0), load.impedance(0));
        expectReads(bench.measure(145000000, t0), load.impedance(0));
    }
}

TEST(FrontEnd, WithoutDriveOrOutsideThePassbandOnlyNoiseRemains)
{
    const double hz = 14200000;
    const double lo = 2 * (hz + TestSynth::kIfHz);
    // In each case the mixer gives nothing the filter's passband lets through: a clock is missing,
    // or the difference frequency is 1 MHz or zero instead of kIfHz.
    struct Case
    {
        const char* name;
        SynthOutput clk0;
        SynthOutput clk1;
    } cases[] = {
        {"CLK0 off", {false, hz}, {true, lo}},
        {"CLK1 off", {true, hz}, {false, lo}},
        {"both off", {false, hz}, {false, lo}},
        {"IF at 1 MHz", {true, hz}, {true, 2 * (hz + 1e6)}},
        {"IF at DC", {true, hz}, {true, 2 * hz}},
    };
    Resistor load(50);
    FrontEndOptions options;
    options.noiseSigma = 2.0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bench bench(&load, options);
        bench.synth.set(0, c.clk0);
        bench.synth.set(1, c.clk1);
        std::vector<IqSample> samples = bench.capture();
        for (auto channel : {&IqSample::i, &IqSample::q})
        {
            std::vector<uint16_t> codes;
            for (const IqSample& s : samples)
                codes.push_back(s.*channel);
            double mean = std::accumulate(codes.begin(), codes.end(), 0.0) / codes.size();
            double square = 0;
            for (uint16_t code : codes)
                square += (code - mean) * (code - mean);
            EXPECT_NEAR(mean, 2048.0, 0.5);
            // Over 512 samples the estimate of a sigma of 2 scatters by about 0.06, and rounding
            // to whole codes adds about 0.02, so 0.25 leaves ample room without hiding a residual
            // signal.
            EXPECT_NEAR(std::sqrt(square / codes.size()), options.noiseSigma, 0.25);
            // With sigma 2 the limit is 4 * 12.4 * 2 = 99, four times the typical magnitude of the
            // noise alone.
            EXPECT_LT(bench.analysis.goertzel(codes).magnitude, 4 * kNoiseMagnitude * options.noiseSigma);
        }
    }
}

TEST(FrontEnd, IdealCalibrationJumperReadsRatioOneAndPhaseZero)
{
    Resistor shorted(0);
    Resistor fifty(50);
    // In the calibration position the load must not matter, so a short, 50 ohm and an open have to
    // give the same reading. The casts give the braced list a single element type.
    for (const Load* load : {static_cast<const Load*>(&shorted), static_cast<const Load*>(&fifty),
                             static_cast<const Load*>(nullptr)})
    {
        FrontEndOptions options;
        options.jumper = Jumper::Calibration;
        Bench bench(load, options);
        for (uint32_t hz : bothBands())
        {
            SCOPED_TRACE(hz);
            fw::Reading reading = bench.measure(hz);
            EXPECT_NEAR(reading.ratio, 1.0, 0.002);
            EXPECT_NEAR(reading.phase, 0.0, 0.002);
        }
    }
}

TEST(FrontEnd, TypicalCalibrationJumperReadsExactlyThePathMismatch)
{
    FrontEndOptions options = typical();
    options.jumper = Jumper::Calibration;
    Resistor load(50);
    Bench bench(&load, options);
    for (uint32_t hz : bothBands())
    {
        SCOPED_TRACE(hz);
        PathMismatch path = pathMismatch(hz);
        // Makes sure there is a mismatch to find: with a gain of 1 and a phase of 0 the checks
        // below would pass even if the front end ignored it. The sum mixes dB and radians and
        // serves just as a test for not being near zero.
        ASSERT_GT(std::fabs(20 * std::log10(path.gain)) + std::fabs(path.phaseRad), 0.02);
        fw::Reading reading = bench.measure(hz);
        EXPECT_NEAR(reading.ratio, path.gain, 0.002);
        EXPECT_NEAR(reading.phase, path.phaseRad, 0.002);
    }
}

TEST(FrontEnd, TypicalReadingsInvertWithTheExposedErrorTerms)
{
    for (Complex z : {Complex(5, 0), Complex(50, 0), Complex(500, 0), Complex(25, 40),
                      Complex(120, -90), Complex(1500, 800)})
    {
        FixedImpedance load(z);
        Bench bench(&load, typical());
        for (uint32_t hz : bothBands())
        {
            SCOPED_TRACE(testing::Message() << z << " at " << hz << " Hz");
            ErrorTerms terms = errorTerms(hz);
            // The path mismatch is undone on the reading first, and the port's error terms
            // afterwards on the reflection computed from it. The port model is gm = e00 + e01e10 *
            // G / (1 - e11 * G); solved for G it gives the quotient below. With e00 = e11 = 0 and
            // e01e10 = 1, de is -1 and G equals gm.
            Complex gm = rf::reflectionFromImpedance(
                withPathCorrection(bench.measure(hz), pathMismatch(hz)), 50.0);
            Complex de = terms.e00 * terms.e11 - terms.e01e10;
            Complex corrected = (gm - terms.e00) / (gm * terms.e11 - de);
            EXPECT_NEAR(std::abs(corrected - rf::reflectionFromImpedance(z, 50.0)), 0.0, 0.004);
        }
    }
}

TEST(FrontEnd, TypicalFrontEndReadsFiftyOhmOffByAFewOhmUntilCalibrated)
{
    Resistor load(50);
    Bench bench(&load, typical());
    for (uint32_t hz : {1000000u, 14200000u, 30000000u, 54000000u, 145000000u})
    {
        SCOPED_TRACE(hz);
        fw::Reading reading = bench.measure(hz);
        double raw = std::abs(Complex(reading.z) - 50.0);
        double pathCorrected = std::abs(withPathCorrection(reading, pathMismatch(hz)) - 50.0);
        // The raw error must be noticeable yet bounded, and correcting the paths alone must still
        // leave more than 1 ohm, so that the port's error terms have a visible share.
        EXPECT_GT(raw, 2.0);
        EXPECT_LT(raw, 15.0);
        EXPECT_GT(pathCorrected, 1.0);
    }
}

TEST(FrontEnd, NoChannelClipsAndBothStayWellAboveTheNoise)
{
    Resistor shorted(0);
    std::vector<FixedImpedance> loads;
    for (Complex z : {Complex(5, 0), Complex(2000, 0), Complex(0, 5), Complex(0, -5),
                      Complex(0, 3000), Complex(0, -3000), Complex(5, 2000)})
        loads.emplace_back(z);
    std::vector<const Load*> all{&shorted, nullptr};
    // The addresses are taken after the last emplace_back, since a growing vector moves its
    // elements and would leave earlier pointers dangling.
    for (const FixedImpedance& load : loads)
        all.push_back(&load);
    for (Jumper jumper : {Jumper::Normal, Jumper::Calibration})
        for (const Load* load : all)
        {
            FrontEndOptions options = typical();
            options.jumper = jumper;
            Bench bench(load, options);
            for (uint32_t hz : {100000u, 30000000u, 55000000u, 148000000u})
            {
                SCOPED_TRACE(testing::Message() << (load ? load->describe() : "open") << " at "
                                                << hz << ", jumper " << static_cast<int>(jumper));
                bench.synth.tune(hz);
                for (const IqSample& s : bench.capture())
                {
                    // A code of 0 or 4095 counts as clipped, because a sample at the end of the
                    // range can't be told from one beyond it.
                    ASSERT_GT(std::min(s.i, s.q), 0);
                    ASSERT_LT(std::max(s.i, s.q), 4095);
                }
            }
        }
    for (double ohms : {5.0, 2000.0})
    {
        Resistor load(ohms);
        Bench bench(&load, typical());
        for (uint32_t hz : {100000u, 55000000u, 55000001u, 148000000u})
        {
            fw::Reading reading = bench.measure(hz);
            EXPECT_GT(std::min(reading.magnitudeI, reading.magnitudeQ), 100 * kNoiseMagnitude)
                << ohms << " ohm at " << hz;
        }
    }
}

TEST(FrontEnd, ThirdHarmonicMixingGivesAThirdOfTheSignal)
{
    Resistor load(50);
    Bench bench(&load);
    fw::Reading fundamental = bench.measure(50000000);
    fw::Reading third = bench.measure(145000000);
    // A square wave's third harmonic has a third of the fundamental's amplitude. Both channels
    // drop alike, so the ratio, and with it the impedance, is unaffected.
    EXPECT_NEAR(third.magnitudeI / fundamental.magnitudeI, 1.0 / 3.0, 0.003);
    EXPECT_NEAR(third.magnitudeQ / fundamental.magnitudeQ, 1.0 / 3.0, 0.003);
}

TEST(FrontEnd, ReadingFollowsLoadJumperAndFrequencyChanges)
{
    Resistor first(100);
    // 20 ohm in series with 1 uH and no capacitor: about 20 + j44 at 7 MHz and 20 + j22 at 3.5
    // MHz, so a reading kept from the earlier frequency would show.
    SeriesRlc second(RlcValues{20.0, 1e-6, std::nullopt});
    Bench bench(&first);
    expectReads(bench.measure(7000000), 100.0);
    bench.fe.setLoad(&second);
    expectReads(bench.measure(7000000), second.impedance(7000000));
    bench.fe.setJumper(Jumper::Calibration);
    EXPECT_EQ(bench.fe.jumper(), Jumper::Calibration);
    EXPECT_NEAR(bench.measure(7000000).ratio, 1.0, 0.002);
    bench.fe.setJumper(Jumper::Normal);
    expectReads(bench.measure(7000000), second.impedance(7000000));
    expectReads(bench.measure(3500000), second.impedance(3500000));
}

TEST(FrontEnd, SameSeedAndCallsGiveTheSameSamples)
{
    Resistor load(75);
    // Every run builds a new bench, so the noise starts again from the seed. Two captures are
    // joined to compare the sequence across calls too, and both channels are packed into each
    // word.
    auto run = [&load](uint32_t seed) {
        FrontEndOptions options;
        options.seed = seed;
        Bench bench(&load, options);
        bench.synth.tune(21000000);
        std::vector<IqSample> a = bench.capture(0.1);
        std::vector<IqSample> b = bench.capture(0.2);
        a.insert(a.end(), b.begin(), b.end());
        std::vector<uint32_t> words;
        for (const IqSample& s : a)
            words.push_back(s.i | (uint32_t(s.q) << 16));
        return words;
    };
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
}

TEST(FrontEnd, SamplesClipToTwelveBits)
{
    FrontEndOptions options;
    // With sigma 3000 around 2048 both ends of the range are about 0.7 sigma away, so roughly a
    // quarter of the 512 samples should land on each, and the extremes must be exactly 0 and 4095.
    options.noiseSigma = 3000;
    Bench bench(nullptr, options);
    std::vector<IqSample> samples = bench.capture();
    auto [low, high] = std::minmax_element(samples.begin(), samples.end(),
                                           [](IqSample a, IqSample b) { return a.i < b.i; });
    EXPECT_EQ(low->i, 0);
    EXPECT_EQ(high->i, 4095);
}
}  // namespace
}  // namespace vboard
