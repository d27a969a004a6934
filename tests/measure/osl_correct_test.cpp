// Reflection arithmetic, the open-short-load correction with its interpolation between
// grid points, and the ADC-path correction lookup.
#include <cmath>
#include <complex>
#include <limits>
#include <optional>

#include "calibration_writer.h"
#include "rig.h"

using namespace vboard;
using cd = std::complex<double>;

namespace
{
// Checks the calibration arithmetic by comparing firmware results with values worked out
// independently here. Plain conversions between impedance and reflection come first, against
// tables of hand-computed results. For the open-short-load correction, error terms are generated
// in double precision, written to flash as float records, and must come back through interpolation
// and correction as the same formula gives directly. A file takes part only once its records are
// stored, it is marked valid and it is selected, so the tests set these up in that order. The ADC
// lookup is then fed good, implausible and half-finished tables, and must answer with magnitude 1
// and phase 0 wherever it has nothing usable.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The explicit casts are needed because a braced COMPLEX does not accept a narrowing from double.
COMPLEX c(double re, double im) { return {static_cast<float>(re), static_cast<float>(im)}; }
cd toCd(COMPLEX v) { return {v.re, v.im}; }

TEST(ReflectionFromImpedance, AgainstFiftyOhm)
{
    struct Case
    {
        COMPLEX z;
        COMPLEX g;
    };
    // The expected values are (Z - 50) / (Z + 50). For 50 + j50 that is j50 / (100 + j50) = 0.2 +
    // j0.4. At -50 the denominator is zero, and the result must still be a usable number.
    const Case cases[] = {
        {c(50, 0), c(0, 0)},
        {c(0, 0), c(-1, 0)},
        {c(5, 0), c(-0.8181818, 0)},
        {c(50, 50), c(0.2, 0.4)},
        {c(kNaN, 0), c(1, 0)},  // no number: an open
        {c(kInf, 0), c(1, 0)},  // inf / inf
        {c(-50, 0), c(1, 0)},   // a pole, no number either
    };
    for (const Case& k : cases)
    {
        const COMPLEX g = OSL_GFromZ(k.z);
        EXPECT_NEAR(g.re, k.g.re, 1e-6) << k.z.re << " " << k.z.im;
        EXPECT_NEAR(g.im, k.g.im, 1e-6) << k.z.re << " " << k.z.im;
    }
}

TEST(ImpedanceFromReflection, WithResistanceNeverNegative)
{
    struct Case
    {
        COMPLEX g;
        COMPLEX z;
    };
    // R is 50(1 - |G|²) / |1 - G|² and X is 100 Im G / |1 - G|². For 0.9 + j0.9 the divisor is
    // 0.01 + 0.81 = 0.82, which puts R at about -37.8 before it becomes 0, while X keeps its
    // 109.8.
    const Case cases[] = {
        {c(0, 0), c(50, 0)},
        {c(-1, 0), c(0, 0)},
        {c(0, 1), c(0, 50)},
        {c(0.5, 0), c(150, 0)},
        {c(0.2, 0.4), c(50, 50)},
        {c(0.9, 0.9), c(0, 100 * 0.9 / 0.82)}, // R below 0 before the clamp
    };
    for (const Case& k : cases)
    {
        const COMPLEX z = OSL_ZFromG(k.g);
        EXPECT_NEAR(z.re, k.z.re, 1e-4) << k.g.re << " " << k.g.im;
        EXPECT_NEAR(z.im, k.z.im, 1e-4) << k.g.re << " " << k.g.im;
    }
}

using Standards = DriverRigTest;

TEST_F(Standards, IdealReflectionsFollowTheStandardsResistances)
{
    // These are the reflections of 5 and 500 ohm against 50: -45/55 and 450/550.
    EXPECT_FLOAT_EQ(gammaShort.re, -0.8181818f);
    EXPECT_FLOAT_EQ(gammaOpen.re, 0.8181818f);
    EXPECT_EQ(gammaLoad.re, 0.0f);
    OSL_ROPEN = 99999.0f;
    OSL_RSHORT = 0.0f;
    // The ideal reflections are held as computed values, so new resistances show only after this
    // call. 99999 ohm gives 99949/100049 = 0.9990005, just short of a perfect open.
    OSL_RecalcLoads();
    EXPECT_FLOAT_EQ(gammaOpen.re, 0.9990005f);
    EXPECT_FLOAT_EQ(gammaShort.re, -1.0f);
    EXPECT_EQ(gammaShort.im, 0.0f);
    EXPECT_EQ(gammaOpen.im, 0.0f);
}

// Error terms that vary with frequency as a parabola in each band (x in MHz), so that the
// firmware's three-point interpolation must reproduce them exactly between grid points;
// the two bands' parabolas differ, so no interpolation may reach across the gap.
struct Terms
{
    // Field order matters, because the braced returns below fill the terms by position. Double
    // precision keeps rounding in the expected values far below that of the firmware's floats.
    cd e00, e11, de;
};

// No term goes beyond the second power of frequency, which is what three points can determine. de
// stays near -1, so the divisor in corrected() keeps well away from zero for the reflection used
// here.
Terms quadraticTerms(double hz)
{
    const double x = hz / 1e6;
    if (x <= 55)
        return {cd(0.05 + 0.001 * x - 1e-5 * x * x, -0.03 + 2e-5 * x * x),
                cd(0.02 - 0.0004 * x + 2e-6 * x * x, 0.01 + 0.0005 * x),
                cd(-0.95 + 1e-6 * x * x, 0.05 - 0.0003 * x)};
    // Measuring from the band's lower edge keeps the squared parts small: at 148 MHz u is 5 and
    // the real part of e00 is -0.04 + 0.01 - 0.025 = -0.055.
    const double u = x - 143;
    return {cd(-0.04 + 0.002 * u - 0.001 * u * u, 0.06 - 0.003 * u), cd(0.07 + 0.0008 * u * u, -0.02 + 0.001 * u),
            cd(-1.02 + 0.004 * u, -0.08 + 0.0005 * u * u)};
}

// Blends the terms themselves, not the corrected reflections. The correction is a quotient, so
// blending its results would give different numbers.
Terms mix(const Terms& a, const Terms& b, double prop)
{
    return {a.e00 + (b.e00 - a.e00) * prop, a.e11 + (b.e11 - a.e11) * prop, a.de + (b.de - a.de) * prop};
}

// The reference formula for one measured reflection. With e00 and e11 at 0 and de at -1 it returns
// gm unchanged.
cd corrected(cd gm, const Terms& t) { return (gm - t.e00) / (gm * t.e11 - t.de); }

constexpr int kFile = 1;
const COMPLEX kMeasured = c(0.3, -0.2);

// Gives one file just the records its tests need and leaves it without a valid mark. Tests that
// want it used call validate() and then select it.
class OslCorrection : public DriverRigTest
{
protected:
    void SetUp() override
    {
        // The points are 0.1 and 0.2 MHz, 6.9 to 7.1, 54.8 to 55.0, 143.0 and 143.1, and 147.8 to
        // 148.0 MHz. Other records stay erased, so a new frequency in the interpolation table
        // needs its neighbouring grid points added here.
        for (int idx : {0, 1, 68, 69, 70, 547, 548, 549, 550, 551, 598, 599, 600})
        {
            const Terms t = quadraticTerms(GetCalFreqByIdx(idx));
            ASSERT_TRUE(storeErrorTerms(kFile, idx, c(t.e00.real(), t.e00.imag()), c(t.e11.real(), t.e11.imag()),
                                        c(t.de.real(), t.de.imag())));
        }
    }
    void validate() { ASSERT_TRUE(markFileValid(kFile)); }
};

TEST_F(OslCorrection, PassesThroughWhenNothingApplies)
{
    validate();
    // Offset 24 is the state word of the file's first record, the word that decides whether the
    // file is used. Being different from erased is not enough: it has to say that the file was
    // computed.
    ASSERT_TRUE(programWord(oslFile[2] + 24, 0xFFFFFFFE)); // file C: short scanned only
    struct Case
    {
        const char* why;
        uint32_t hz;
        int select;
    };
    // The band edges are missed by a single hertz, so rounding to the nearest grid point before
    // checking the range would wrongly correct these cases. The out-of-band rows use the valid
    // file, which leaves frequency as the only reason to pass through.
    const Case cases[] = {
        {"no file selected", 7000000, -1},
        {"file not computed", 7000000, 0},
        {"file only scanned", 7000000, 2},
        {"below the grid", 99999, kFile},
        {"between the bands", 70000000, kFile},
        {"just above the lower band", 55000001, kFile},
        {"just below the upper band", 142999999, kFile},
        {"above the grid", 148000001, kFile},
    };
    for (const Case& k : cases)
    {
        OSL_Select(k.select);
        const COMPLEX g = OSL_CorrectG(k.hz, kMeasured);
        // Exact equality is intended: the input has to come back untouched, not converted and
        // rebuilt.
        EXPECT_EQ(g.re, kMeasured.re) << k.why;
        EXPECT_EQ(g.im, kMeasured.im) << k.why;
    }
}

TEST_F(OslCorrection, InterpolatesTheTermsBetweenGridPoints)
{
    validate();
    OSL_Select(kFile);
    struct Case
    {
        const char* how;
        uint32_t hz;
        Terms expected;
    };
    const auto at = [](uint32_t hz) { return quadraticTerms(hz); };
    // Only the first step of each band is linear, having no grid point of its own band below it.
    // At 54.95 MHz the next index after 55.0 is already 143 MHz, so the parabola has to use 54.8,
    // 54.9 and 55.0. At 120 kHz the share of the second point is 20/100 = 0.2.
    const Case cases[] = {
        {"first grid point", 100000, at(100000)},
        {"on the grid", 7000000, at(7000000)},
        {"top of the lower band", 55000000, at(55000000)},
        {"bottom of the upper band", 143000000, at(143000000)},
        {"top of the upper band", 148000000, at(148000000)},
        {"linear in the first step", 150000, mix(at(100000), at(200000), 0.5)},
        {"linear, a fifth of the first step", 120000, mix(at(100000), at(200000), 0.2)},
        {"linear in the first upper step", 143050000, mix(at(143000000), at(143100000), 0.5)},
        {"parabola through 6.9, 7.0, 7.1 MHz", 7050000, at(7050000)},
        {"parabola below the top of the lower band", 54950000, at(54950000)},
        {"parabola below the top of the upper band", 147950000, at(147950000)},
        {"parabola off the half step", 7012500, at(7012500)},
    };
    for (const Case& k : cases)
    {
        const cd want = corrected(toCd(kMeasured), k.expected);
        const COMPLEX g = OSL_CorrectG(k.hz, kMeasured);
        // The tolerance covers the terms being stored, interpolated and divided in single
        // precision.
        EXPECT_NEAR(g.re, want.real(), 2e-5) << k.how;
        EXPECT_NEAR(g.im, want.imag(), 2e-5) << k.how;
    }
}

TEST(ParabolicInterpolation, SquaresTheOffsetBeforeTheCurvatureScalesIt)
{
    // Through (-1, A), (0, 0), (1, A) the parabola is A x^2: curvature A exactly, no slope.
    // Each offset's square is exact in single precision, so the value is A x^2 rounded
    // once; scaling the offset by A first rounds twice, one step off for these A.
    struct Case
    {
        float reA, imA, x;
    };
    // The offsets lie far outside -1 to 1 on purpose, to make the rounding visible. The largest
    // square, 3278² = 10745284, is still below 2^24 and so exact as a float.
    const Case cases[] = {
        {0x1.1c3e52p+0f, -0x1.002eap+0f, 3278.0f},
        {-0x1.36b174p+0f, 0x1.db0ce6p+0f, 1964.0f},
        {0x1.c553c6p+0f, 0x1.93b352p+0f, 327.0f},
        {0x1.be00f8p+0f, -0x1.f5437p+0f, 707.0f},
    };
    for (const Case& k : cases)
    {
        const COMPLEX y1 = {k.reA, k.imA};
        const COMPLEX y2 = {0.0f, 0.0f};
        const COMPLEX p = ParabolicInterpolation(y1, y2, y1, -1.0f, 0.0f, 1.0f, k.x);
        // Two 24-bit significands multiply to at most 48 bits, which a double holds exactly. The
        // cast to float below is therefore the only rounding in the expected value.
        const double square = double(k.x) * k.x;
        EXPECT_EQ(p.re, static_cast<float>(k.reA * square)) << k.x;
        EXPECT_EQ(p.im, static_cast<float>(k.imA * square)) << k.x;
    }
}

TEST_F(OslCorrection, IdentityTermsLeaveTheReflectionAlone)
{
    // e00 = 0, e11 = 0, de = -1: what ideal standards give.
    ASSERT_TRUE(storeErrorTerms(0, 69, c(0, 0), c(0, 0), c(-1, 0)));
    ASSERT_TRUE(markFileValid(0));
    OSL_Select(0);
    const COMPLEX g = OSL_CorrectG(7000000, kMeasured);
    EXPECT_FLOAT_EQ(g.re, kMeasured.re);
    EXPECT_FLOAT_EQ(g.im, kMeasured.im);
}

using ImpedanceCorrection = DriverRigTest;

TEST_F(ImpedanceCorrection, AReflectionBeyondOneKeepsItsReactanceWithRAtZero)
{
    struct Case
    {
        cd gamma; // what the impedance passed in reflects
        COMPLEX z;
    };
    // For 1.5 - j2, |1 - G|² is 0.25 + 4 = 4.25, so X is -47.1. Clamping the parts to 1 - j1 first
    // would give -100.
    const Case cases[] = {
        {cd(1.5, -2), c(0, 100 * -2 / 4.25)},   // not clamped to 1 - j1
        {cd(-1.5, 0.5), c(0, 100 * 0.5 / 6.5)},  // not clamped to -1 + j0.5
        {cd(0.8, 0.7), c(0, 100 * 0.7 / 0.53)},  // outside the circle: R < 0 becomes 0
    };
    for (const Case& k : cases)
    {
        // Computes the impedance in double from the wanted reflection. Its resistance is negative
        // in these cases, about -61.8 ohm in the first, so the firmware has to carry it through
        // the reflection before R is clamped.
        const cd zIn = 50.0 * (1.0 + k.gamma) / (1.0 - k.gamma);
        const COMPLEX z = OSL_CorrectZ(70000000, c(zIn.real(), zIn.imag()));
        EXPECT_NEAR(z.re, k.z.re, 1e-3) << k.gamma;
        EXPECT_NEAR(z.im, k.z.im, 1e-3) << k.gamma;
    }
}

TEST_F(ImpedanceCorrection, WithoutAFileReturnsTheImpedanceToRounding)
{
    for (COMPLEX zIn : {c(25, 10), c(5, -3), c(2000, 0), c(50, 0), c(0.5, 400)})
    {
        const COMPLEX z = OSL_CorrectZ(7000000, zIn);
        // The allowance scales with |Z| because the way back divides by 1 - G, which loses digits
        // as G nears 1. For 2000 ohm it is about 0.04 ohm, for 5 - j3 about 0.0002.
        EXPECT_NEAR(z.re, zIn.re, 2e-5 * std::abs(toCd(zIn)) + 1e-4) << zIn.re << " " << zIn.im;
        EXPECT_NEAR(z.im, zIn.im, 2e-5 * std::abs(toCd(zIn)) + 1e-4) << zIn.re << " " << zIn.im;
    }
}

using AdcCorrectionLookup = DriverRigTest;

TEST_F(AdcCorrectionLookup, NeverWrittenTableIsNeutralEverywhere)
{
    for (uint32_t hz : {100000u, 7000000u, 55000000u, 143000000u, 148000000u})
    {
        const OSL_ERRCORR e = OSL_GetADCCorrection(hz);
        EXPECT_EQ(e.mag0, 1.0f) << hz;
        EXPECT_EQ(e.phase0, 0.0f) << hz;
    }
}

TEST_F(AdcCorrectionLookup, TakesTheNearestEntryAndIgnoresImpossibleOnes)
{
    struct Entry
    {
        int idx;
        float mag0;
        float phase0;
    };
    // Indices 100 to 108 each break one rule in one field, while 109 sits just inside the limits
    // and must be kept. One bad field discards the whole entry, including a good partner.
    const Entry entries[] = {
        {0, 1.25f, 0.05f},  {1, 0.8f, -0.1f},     {69, 2.0f, 0.1f},     {600, 1.1f, 0.3f},
        {100, 2.0f, kInf},  {101, kNaN, 0.2f},    {102, -kInf, 0.1f},   {103, 1.5f, kNaN},
        // Numbers, but no pair of paths of one design measures so.
        {104, 4.5f, 0.1f},  {105, 0.2f, 0.1f},    {106, -1.0f, 0.0f},   {107, 1.0f, 3.2f},
        {108, 1.0f, -3.2f}, {109, 4.0f, -3.14f},
    };
    for (const Entry& e : entries)
        ASSERT_TRUE(storeAdcCorrection(e.idx, e.mag0, e.phase0));

    struct Case
    {
        uint32_t hz;
        float mag0;
        float phase0;
    };
    // Entries are taken whole, without interpolation: 149999 Hz still reads index 0 and 150000 Hz
    // index 1. 10.1 to 10.9 MHz hit the rejected indices 100 to 108, and 20 MHz an entry never
    // written.
    const Case cases[] = {
        {149999, 1.25f, 0.05f},   {150000, 0.8f, -0.1f},    {7000000, 2.0f, 0.1f},  {7049999, 2.0f, 0.1f},
        {147960000, 1.1f, 0.3f},  {148000000, 1.1f, 0.3f},  {70000000, 1.0f, 0.0f}, {50000, 1.0f, 0.0f},
        {10100000, 1.0f, 0.0f},   {10200000, 1.0f, 0.0f},   {10300000, 1.0f, 0.0f}, {10400000, 1.0f, 0.0f},
        {20000000, 1.0f, 0.0f},   {148000001, 1.0f, 0.0f},  {10500000, 1.0f, 0.0f}, {10600000, 1.0f, 0.0f},
        {10700000, 1.0f, 0.0f},   {10800000, 1.0f, 0.0f},   {10900000, 1.0f, 0.0f}, {11000000, 4.0f, -3.14f},
    };
    for (const Case& k : cases)
    {
        const OSL_ERRCORR e = OSL_GetADCCorrection(k.hz);
        EXPECT_EQ(e.mag0, k.mag0) << k.hz;
        EXPECT_EQ(e.phase0, k.phase0) << k.hz;
    }
}
// The scan marks itself begun before it erases the entries and complete after the last
// one; a table with neither mark was written before the marks existed.
TEST(AdcTableMarks, ATableIsUsedOnlyWhenNoScanWasLeftUnfinished)
{
    const uint32_t begun = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(adcScanBegun));
    const uint32_t complete = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(adcScanComplete));
    struct Case
    {
        const char* what;
        std::optional<uint32_t> begun, complete;
        bool used;
    };
    // The two marks are judged differently. Anything but erased cells counts as begun, even a
    // half-written word, whereas completion must match its full value. An interrupted write of
    // either mark thus leaves the table unused.
    const Case cases[] = {
        {"no marks", std::nullopt, std::nullopt, true},
        {"begun", ADC_MARK_WRITTEN, std::nullopt, false},
        {"begun and complete", ADC_MARK_WRITTEN, ADC_MARK_WRITTEN, true},
        {"completion cut short", ADC_MARK_WRITTEN, 0x0000AAAAu, false},
        {"beginning cut short", 0xFFFFAAAAu, std::nullopt, false},
    };
    for (const Case& k : cases)
    {
        // Each case needs its own rig, since a mark programmed for one case cannot simply be
        // programmed again for the next.
        Rig rig{driverRig()};
        ASSERT_TRUE(storeAdcCorrection(69, 1.25f, 0.05f));
        if (k.begun)
        {
            // The address is the variable outside the loop; the value is the case's member of the
            // same name.
            ASSERT_TRUE(programWord(begun, *k.begun));
        }
        if (k.complete)
        {
            ASSERT_TRUE(programWord(complete, *k.complete));
        }
        const OSL_ERRCORR e = OSL_GetADCCorrection(7000000);
        EXPECT_EQ(e.mag0, k.used ? 1.25f : 1.0f) << k.what;
        EXPECT_EQ(e.phase0, k.used ? 0.05f : 0.0f) << k.what;
        EXPECT_TRUE(rig.board.faults().empty()) << k.what;
    }
}
} // namespace
