/*
 * Checks the load models against circuit and line theory: lumped RLC networks, transmission lines
 * with and without loss, and a resonant antenna. Small helpers build resistors and lines, which
 * nest by handing the end load to the line, and each test compares the impedance, or the
 * reflection derived from it, with a value worked out by hand. The frequencies are chosen where
 * the expected result is simple, such as resonance or a quarter wave.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "analog/antenna.h"
#include "analog/lumped_loads.h"
#include "rf/physics.h"
#include "rf/reflection.h"
#include "analog/transmission_line.h"

namespace vboard
{
namespace
{
using Complex = std::complex<double>;

// 1 uH with 100 pF: 15.9155 MHz.
const double kLcResonanceHz = 1.0 / (2 * rf::kPi * std::sqrt(1e-6 * 100e-12));

// Wavelength on the line in metres, shortened by the velocity factor: 19.79 m for 10 MHz and 0.66,
// so a quarter wave is 4.95 m.
double wavelength(double hz, double vf)
{
    return vf * rf::kSpeedOfLight / hz;
}

// The line takes ownership of its end load. loss is in dB per 100 m at 10 MHz, and 0 makes the
// line lossless.
std::unique_ptr<const Load> line(double length, double vf, double z0, std::unique_ptr<const Load> end,
                                 double loss = 0.0)
{
    return std::make_unique<TransmissionLine>(LineParams{length, vf, z0, loss}, std::move(end));
}

std::unique_ptr<const Load> resistor(double ohms)
{
    return std::make_unique<Resistor>(ohms);
}

TEST(Loads, ImpedanceTable)
{
    const double f0 = kLcResonanceHz;
    // An empty value in RlcValues means the part isn't there: it adds nothing to a series circuit
    // and conducts nothing in a parallel one. Below resonance the capacitor wins: 62.8 - 159.2
    // gives -96.3 ohm at 10 MHz. The 75 ohm quarter-wave line turns 50 ohm into 75 * 75 / 50 =
    // 112.5.
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<const Load>()> make;
        double hz;
        Complex expected;
    } cases[] = {
        {"resistor", [] { return resistor(75); }, 7e6, {75, 0}},
        {"series RLC at resonance",
         [] { return std::make_unique<SeriesRlc>(RlcValues{10.0, 1e-6, 100e-12}); }, f0, {10, 0}},
        {"series RLC below resonance",
         [] { return std::make_unique<SeriesRlc>(RlcValues{10.0, 1e-6, 100e-12}); }, 10e6,
         {10, 62.8319 - 159.1549}},
        {"series L alone", [] { return std::make_unique<SeriesRlc>(RlcValues{{}, 1e-6, {}}); }, 1e6,
         {0, 6.28319}},
        {"series C alone",
         [] { return std::make_unique<SeriesRlc>(RlcValues{{}, {}, 100e-12}); }, 1e6,
         {0, -1591.549}},
        {"parallel RLC at resonance",
         [] { return std::make_unique<ParallelRlc>(RlcValues{1000.0, 1e-6, 100e-12}); }, f0,
         {1000, 0}},
        {"parallel RC where |Xc| = R",
         [] { return std::make_unique<ParallelRlc>(RlcValues{100.0, {}, 159.1549e-12}); }, 10e6,
         {50, -50}},
        {"parallel RL where XL = R",
         [] { return std::make_unique<ParallelRlc>(RlcValues{100.0, 1.591549e-6, {}}); }, 10e6,
         {50, 50}},
        {"quarter-wave line inverts",
         [] { return line(wavelength(10e6, 0.66) / 4, 0.66, 50, resistor(100)); }, 10e6, {25, 0}},
        {"quarter-wave 75 ohm line transforms",
         [] { return line(wavelength(10e6, 0.8) / 4, 0.8, 75, resistor(50)); }, 10e6,
         {112.5, 0}},
        {"half-wave line repeats",
         [] {
             return line(wavelength(10e6, 0.66) / 2, 0.66, 50,
                         std::make_unique<SeriesRlc>(RlcValues{20.0, 0.5e-6, {}}));
         },
         10e6, {20, 31.4159}},
        {"eighth-wave line turns a short into +jZ0",
         [] { return line(wavelength(10e6, 0.66) / 8, 0.66, 50, resistor(0)); }, 10e6, {0, 50}},
        {"matched line stays matched",
         [] { return line(17.3, 0.66, 50, resistor(50), 6.0); }, 30e6, {50, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Complex z = c.make()->impedance(c.hz);
        // The allowed error grows with the expected impedance, so one formula suits both 10 ohm
        // and 1591 ohm.
        EXPECT_NEAR(z.real(), c.expected.real(), 1e-3 * (1 + std::abs(c.expected)));
        EXPECT_NEAR(z.imag(), c.expected.imag(), 1e-3 * (1 + std::abs(c.expected)));
    }
}

TEST(Loads, OpenCircuitsStayOpen)
{
    // Without a resistor the parallel circuit has no conductance left at resonance. The frequency
    // is a rounded number, yet the result must be infinite, not just large.
    EXPECT_TRUE(std::isinf(ParallelRlc(RlcValues{{}, 1e-6, 100e-12}).impedance(kLcResonanceHz).real()));
    EXPECT_TRUE(std::isinf(ParallelRlc(RlcValues{}).impedance(1e6).real()));
    // Through a line an open need only be very large: the length is rounded, so it misses the
    // exact quarter or half wave by a tiny amount and the impedance may stay finite.
    EXPECT_GT(std::abs(line(wavelength(10e6, 0.66) / 4, 0.66, 50, resistor(0))->impedance(10e6)),
              1e6);
    EXPECT_GT(std::abs(line(wavelength(10e6, 0.66) / 2, 0.66, 50,
                            std::make_unique<ParallelRlc>(RlcValues{}))
                           ->impedance(10e6)),
              1e6);
}

// Returning through the line, the reflection loses twice the matched loss, which grows
// with the square root of frequency from its value at 10 MHz.
TEST(Loads, LineLossAttenuatesTheReflectionTwice)
{
    // At 40 MHz the loss doubles, since sqrt(40 / 10) = 2: 10 dB over 100 m each way, 20 dB in
    // all. At 2.5 MHz it halves to 2 dB per 100 m, so 50 m cost 1 dB each way and 2 dB in all.
    struct Case
    {
        double hz;
        double lossDb;
        double length;
        double returnLossDb;
    } cases[] = {
        {10e6, 5.0, 100.0, 10.0},
        {40e6, 5.0, 100.0, 20.0},
        {2.5e6, 4.0, 50.0, 2.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hz);
        // 1e12 ohm acts as an open while staying finite, so practically the whole wave is
        // reflected and what is missing at the input is the line's loss.
        auto lossy = line(c.length, 0.66, 50, resistor(1e12), c.lossDb);
        double gamma = std::abs(rf::reflectionFromImpedance(lossy->impedance(c.hz), 50));
        EXPECT_NEAR(20 * std::log10(gamma), -c.returnLossDb, 1e-6);
    }
}

TEST(Loads, AntennaIsResonantCapacitiveBelowInductiveAbove)
{
    // The values are the resonant frequency, the resistance there and Q.
    ResonantAntenna antenna({14.2e6, 65.0, 12.0});
    Complex atResonance = antenna.impedance(14.2e6);
    EXPECT_NEAR(atResonance.real(), 65.0, 1e-9);
    EXPECT_NEAR(atResonance.imag(), 0.0, 1e-9);
    struct Case
    {
        double hz;
        int reactanceSign;
    } cases[] = {{7e6, -1}, {13.9e6, -1}, {14.5e6, 1}, {21e6, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hz);
        Complex z = antenna.impedance(c.hz);
        // Zero would count as negative here, which is harmless because none of the cases lies at
        // resonance.
        EXPECT_EQ(z.imag() > 0 ? 1 : -1, c.reactanceSign);
        EXPECT_EQ(z.real() > 65.0 ? 1 : -1, c.reactanceSign) << "R rises with frequency";
    }
    // Q sets the slope: X = Q R0 (u - 1/u), so 1 % off resonance gives about 2 Q R0 %.
    EXPECT_NEAR(antenna.impedance(14.342e6).imag(), 12 * 65 * 0.0199, 0.1);
}
}  // namespace
}  // namespace vboard
