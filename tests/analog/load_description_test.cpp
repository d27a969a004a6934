/*
 * Checks the text form of loads: parseLoad must build a load with the right impedance, or throw a
 * LoadError whose message names the offending part. Accepted texts are judged by the impedance at
 * one frequency against values worked out by hand, refused ones by a fragment of the message. The
 * remaining tests hold the limits on nesting depth and file size and the behaviour of the default
 * antenna, found by a frequency sweep.
 */
#include <gtest/gtest.h>

#include "temp_path.h"

#include <filesystem>
#include <fstream>

#include "analog/load_description.h"
#include "rf/physics.h"
#include "rf/reflection.h"

namespace vboard
{
namespace
{
using Complex = std::complex<double>;

// 1 uH and 100 pF resonate at 15.9155 MHz, where their reactances cancel and r alone remains.
const double kLcResonanceHz = 1.0 / (2 * rf::kPi * std::sqrt(1e-6 * 100e-12));
// Quarter wave at 10 MHz with vf 0.66.
constexpr const char* kQuarterWave = "len=4.946576,vf=0.66";

TEST(LoadDescription, BuildsTheDescribedLoad)
{
    std::string s1p = testTempPath("load.s1p");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is parsed. A reflection of 0.5 at both points means 50 * 1.5 / 0.5 = 150 ohm, and 1.5
    // MHz, between them, needs interpolation.
    std::ofstream(s1p) << "# MHz S RI R 50\n1 0.5 0\n2 0.5 0\n";
    // Suffixes are case-sensitive: 500m is 0.5 ohm, 2M is two million. What follows load= belongs
    // to the inner load, commas included. A quarter-wave line turns Z into z0 squared over Z: 100
    // ohm becomes 2500 / 100 = 25, a second such line makes it 100 again, and 20 + j62.83 becomes
    // about 11.5 - j36.1.
    struct Case
    {
        std::string text;
        double hz;
        Complex expected;
    } cases[] = {
        {"r:50", 1e6, {50, 0}},
        {"r:0", 1e6, {0, 0}},
        {"r:4.7k", 1e6, {4700, 0}},
        {"r:1e3", 1e6, {1000, 0}},
        {"r:0.5", 1e6, {0.5, 0}},
        {"r:500m", 1e6, {0.5, 0}},
        {"r:2M", 1e6, {2e6, 0}},
        {"r:1G", 1e6, {1e9, 0}},
        {"r:1e300", 1e6, {1e300, 0}},
        {"rlc:series,r=10,l=1u,c=100p", kLcResonanceHz, {10, 0}},
        {"rlc:series,c=100p,r=10,l=1000n", kLcResonanceHz, {10, 0}},
        {"rlc:series,l=1u", 1e6, {0, 6.28319}},
        {"rlc:series,c=100000p", 1e6, {0, -1.591549}},
        {"rlc:parallel,r=1k,l=1u,c=100p", kLcResonanceHz, {1000, 0}},
        {"rlc:parallel,r=100,c=159.1549p", 10e6, {50, -50}},
        {std::string("tline:") + kQuarterWave + ",load=r:100", 10e6, {25, 0}},
        {std::string("tline:") + kQuarterWave + ",z0=75,load=r:75", 10e6, {75, 0}},
        {std::string("tline:") + kQuarterWave + ",load=tline:" + kQuarterWave + ",load=r:100", 10e6,
         {100, 0}},
        {std::string("tline:") + kQuarterWave + ",load=rlc:series,r=20,l=1u", 10e6,
         {2500.0 * 20 / (400 + 62.8319 * 62.8319), -2500.0 * 62.8319 / (400 + 62.8319 * 62.8319)}},
        {"antenna:f0=14.2M,r=60,q=12", 14.2e6, {60, 0}},
        {"antenna:q=12,r=60,f0=14200k", 14.2e6, {60, 0}},
        {"s1p:" + s1p, 1.5e6, {150, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Complex z = parseLoad(c.text)->impedance(c.hz);
        // The tolerance has a fixed and a relative part: 0.001 ohm for a short, 0.051 for 50 ohm,
        // and 0.1 % for very large values.
        EXPECT_NEAR(z.real(), c.expected.real(), 1e-3 * (1 + std::abs(c.expected)));
        EXPECT_NEAR(z.imag(), c.expected.imag(), 1e-3 * (1 + std::abs(c.expected)));
    }
}

TEST(LoadDescription, OpenCircuitReflectsEverything)
{
    // Compared without a tolerance: an open has to reflect exactly 1, not a value close to it or
    // NaN.
    EXPECT_EQ(rf::reflectionFromImpedance(parseLoad("open")->impedance(10e6), 50), Complex(1, 0));
    // A quarter wave at 10 MHz turns the open into a short.
    EXPECT_NEAR(std::abs(parseLoad(std::string("tline:") + kQuarterWave + ",load=open")->impedance(10e6)), 0.0, 1e-4);
}

TEST(LoadDescription, LineLossIsOptional)
{
    Complex lossless = parseLoad("tline:len=30,vf=0.66,load=r:0")->impedance(10e6);
    Complex lossy = parseLoad("tline:len=30,vf=0.66,loss=5,load=r:0")->impedance(10e6);
    EXPECT_NEAR(std::abs(rf::reflectionFromImpedance(lossless, 50)), 1.0, 1e-9);
    // Loss is in dB per 100 m at 10 MHz, so 30 m at 5 dB lose 1.5 dB each way, and the wave
    // returning from the short is 3 dB down.
    EXPECT_NEAR(20 * std::log10(std::abs(rf::reflectionFromImpedance(lossy, 50))), -3.0, 1e-6);
}

TEST(LoadDescription, ErrorsNameTheBadPart)
{
    // named is a fragment the error message must contain. A trailing comma counts as an empty
    // parameter, and 1e999 doesn't fit a double. Finite numbers are refused as well when they are
    // extreme for their parameter, such as vf=1e-320, although a plain r:1e300 is accepted in the
    // table above.
    struct Case
    {
        const char* text;
        const char* named;
    } cases[] = {
        {"", "unknown load kind ''"},
        {"foo:1", "'foo'"},
        {"50", "'50'"},
        {"r:", "bad value ''"},
        {"r:abc", "'abc'"},
        {"r:5x", "'5x'"},
        {"r:5kk", "'5kk'"},
        {"r:0x10", "'0x10'"},
        {"r:inf", "'inf'"},
        {"open:", "open takes no parameters"},
        {"open:1", "open takes no parameters"},
        {"r:-5", "r=-5"},
        {"rlc:diagonal,r=1", "'diagonal'"},
        {"rlc:series", "at least one"},
        {"rlc:series,q=3", "'q'"},
        {"rlc:series,r=1,r=2", "'r' given twice"},
        {"rlc:series,l", "'l'"},
        {"rlc:series,r=1,", "''"},
        {"rlc:parallel,c=0", "c=0"},
        {"tline:len=1,vf=0.66", "load="},
        {"tline:len=1,vf=0.66,load=", "load="},
        {"tline:vf=0.66,load=r:50", "len="},
        {"tline:len=1,vf=1.5,load=r:50", "vf=1.5"},
        {"tline:len=1,vf=0.66,z0=0,load=r:50", "z0=0"},
        {"tline:len=1,vf=0.66,loss=-1,load=r:50", "loss=-1"},
        {"tline:len=1,vf=0.66,load=r:zz", "'zz'"},
        {"tline:len=1,vf=0.66,load=tline:len=1,vf=0.66,load=bogus", "'bogus'"},
        {"antenna:f0=14M,r=60", "q="},
        {"antenna:f0=14M,r=60,q=12,x=1", "'x'"},
        {"s1p:", "file name"},
        {"s1p:/nonexistent/file.s1p", "/nonexistent/file.s1p"},
        {"s1p:/dev/zero", "'/dev/zero' is not a regular file"},
        {"s1p:/", "'/' is not a regular file"},
        {"r:1e999", "'1e999'"},
        {"r:1e999k", "'1e999k'"},
        {"rlc:series,r=2e15", "r=2e15"},
        {"tline:len=1,vf=1e-320,load=r:50", "vf=1e-320"},
        {"tline:len=1e300,vf=0.66,load=r:50", "len=1e300"},
        {"rlc:parallel,l=1e-320", "l=1e-320"},
        {"rlc:series,l=1e300", "l=1e300"},
        {"antenna:f0=14M,r=60,q=1e-300", "q=1e-300"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        try
        {
            parseLoad(c.text);
            // Reached when parseLoad didn't throw. An exception of another type isn't caught here
            // and fails the test too.
            ADD_FAILURE() << "accepted";
        }
        catch (const LoadError& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
}

TEST(LoadDescription, LinesNestToABoundedDepth)
{
    auto nested = [](int lines) {
        std::string text;
        for (int i = 0; i < lines; i++)
            text += "tline:len=1,vf=1,load=";
        return text + "r:50";
    };
    // Lines of 50 ohm ending in 50 ohm stay matched, so the deepest text allowed must still read
    // 50.
    EXPECT_NEAR(parseLoad(nested(32))->impedance(1e6).real(), 50, 1e-6);
    // 33 is the first depth over the limit. The text with 100000 lines, 2.2 million characters,
    // must end in the same error and not exhaust the stack.
    for (int lines : {33, 100000})
    {
        SCOPED_TRACE(lines);
        try
        {
            parseLoad(nested(lines));
            ADD_FAILURE() << "accepted";
        }
        catch (const LoadError& e)
        {
            EXPECT_NE(std::string(e.what()).find("nested deeper than 32"), std::string::npos);
        }
    }
}

TEST(LoadDescription, LargestFileIsRefusedUnread)
{
    const std::string path = testTempPath("huge.s1p");
    std::ofstream(path).close();
    // One byte over 64 MiB. resize_file needs an existing file, hence the empty one made first,
    // and fills it with zero bytes; the message expected below is about the size, not about that
    // content.
    std::filesystem::resize_file(path, (64u << 20) + 1);
    try
    {
        parseLoad("s1p:" + path);
        ADD_FAILURE() << "accepted";
    }
    catch (const LoadError& e)
    {
        EXPECT_NE(std::string(e.what()).find("larger than 64 MiB"), std::string::npos) << e.what();
    }
    std::filesystem::remove(path);
}

TEST(LoadDescription, DefaultAntennaIsATwentyMetreDipoleBehindCoax)
{
    auto antenna = parseLoad(kDefaultAntennaLoad);
    double bestHz = 0;
    double bestSwr = 1e9;
    for (double hz = 13.0e6; hz <= 15.5e6; hz += 10e3)
    {
        double rho = std::abs(rf::reflectionFromImpedance(antenna->impedance(hz), 50));
        // A reflection of 0.2 gives an SWR of 1.5, and 0.5 gives 3. The sweep keeps the lowest SWR
        // and its frequency, in steps of 10 kHz, well inside the 0.1 MHz allowed below.
        double swr = (1 + rho) / (1 - rho);
        if (swr < bestSwr)
        {
            bestSwr = swr;
            bestHz = hz;
        }
    }
    EXPECT_NEAR(bestHz, 14.2e6, 0.1e6);
    EXPECT_LT(bestSwr, 1.5);
    double rho = std::abs(rf::reflectionFromImpedance(antenna->impedance(13.0e6), 50));
    EXPECT_GT((1 + rho) / (1 - rho), 3.0) << "the resonance is sharp";
}
}  // namespace
}  // namespace vboard
