// The synthesizer's divider arithmetic in integers against the double precision
// arithmetic it replaces: each operation bit for bit, and the ratios programmed for every
// grid frequency and its local oscillator, a dense sample of the whole range (and, run
// once by hand with --gtest_also_run_disabled_tests, every frequency of it).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "osl/osl_cal.h"
#include "si5351/divider_arith.h"
#include "si5351/si5351.h"

namespace
{
// Exact, as a mantissa of up to 53 bits fits a double and ldexp only moves the exponent.
double valueOf(DIV_DOUBLE x) { return std::ldexp(static_cast<double>(x.m), x.e); }

::testing::AssertionResult sameBits(DIV_DOUBLE got, double want)
{
    // Equal value is not enough: a nonzero mantissa must also have bit 52 as its top bit. The
    // value 1 could be held as m = 1, e = 0, but only m = 2^52, e = -52 passes.
    const double g = valueOf(got);
    if (std::memcmp(&g, &want, sizeof g) == 0 && (got.m == 0 || (got.m >> 52) == 1))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << g << " for " << want;
}

// For values of zero or more. frexp gives a fraction in [0.5, 1), which times 2^53 is a whole
// number with bit 52 set: 1.0 becomes 0.5 and exponent 1, so m = 2^52, e = -52. Zero gives m = 0.
DIV_DOUBLE asDivDouble(double v)
{
    int e = 0;
    const double f = std::frexp(v, &e);
    return {static_cast<uint64_t>(std::ldexp(f, 53)), e - 53};
}

// The ratios as the double precision arithmetic makes them.
const uint64_t kNumMax = 1048574, kDenMax = 1048575;

// Expands y, in [0, 1), as a continued fraction and keeps the last convergent whose numerator and
// denominator both fit their limits. For y = 0.5 the convergents are 0/1, 1/1 and 1/2; the next is
// far too large, so 1/2 stays.
void doubleApproximation(double y, uint32_t* num, uint32_t* den)
{
    // The scale is 7 * 2^60, which a double holds exactly; the divisor below is one less.
    uint64_t n = static_cast<uint64_t>(y * 8070450532247928832.0);
    uint64_t d = 8070450532247928831ULL;
    uint64_t prevNum = 0, curNum = 1, prevDen = 1, curDen = 0;
    for (;;)
    {
        const uint64_t q = n / d, r = n % d;
        const uint64_t nextNum = prevNum + q * curNum, nextDen = prevDen + q * curDen;
        // Leaves before the new pair is taken over, so the current one is still within the limits.
        if (nextNum > kNumMax || nextDen > kDenMax)
            break;
        prevNum = curNum;
        curNum = nextNum;
        prevDen = curDen;
        curDen = nextDen;
        n = d;
        d = r;
        // The remainder has just become the next divisor, so going on would divide by zero. With y
        // = 0 this ends the first round at 0/1.
        if (r == 0)
            break;
    }
    *num = static_cast<uint32_t>(curNum);
    *den = static_cast<uint32_t>(curDen);
}

// The reference the integer code is held to. From 112.5 MHz up, the output divider is a whole 6 or
// 4 and the PLL follows the frequency: 145 MHz needs 870 MHz, 32 and about 2/9 times a 27 MHz
// crystal. Below that the PLL aims at 900 MHz and the output divider takes the fraction.
SI5351_DIVIDERS doubleDividers(uint32_t freq, uint32_t xtal)
{
    freq = std::min(std::max(freq, 7812u), 160000000u);
    SI5351_DIVIDERS d{};
    const double x = xtal;
    double divms;
    if (freq >= 112500000)
    {
        const double m = freq >= 150000000 ? 4.0 : 6.0;
        // Divides first and multiplies second, rounding each time. Another order can change the
        // last bit, and with it the ratio found.
        const double k = (static_cast<double>(freq) / x) * m;
        d.pllA = static_cast<uint32_t>(std::floor(k));
        doubleApproximation(k - d.pllA, &d.pllB, &d.pllC);
        divms = m;
    }
    else
    {
        // Doubles the frequency until it reaches 1 MHz, at most seven times: 300 kHz stops at 1.2
        // MHz with rdiv 2, while 7812 Hz stops at 999936 Hz with rdiv 7.
        while (d.rdiv < 7 && (freq << d.rdiv) < 1000000)
            d.rdiv++;
        const double divpll = 900000000.0 / x;
        d.pllA = static_cast<uint32_t>(std::floor(divpll));
        doubleApproximation(divpll - d.pllA, &d.pllB, &d.pllC);
        // Uses the PLL frequency the rounded ratio really gives, not 900 MHz, so the output
        // divider makes up for the PLL's error.
        const double fpll = x * (d.pllA + static_cast<double>(d.pllB) / d.pllC);
        divms = fpll / static_cast<double>(freq << d.rdiv);
    }
    // Only the upper path gets here, as 900 MHz over less than 112.5 MHz is above 8.
    if (divms == 4.0 || divms == 6.0)
    {
        d.msA = static_cast<uint32_t>(divms);
        d.msB = 0;
        d.msC = 1;
    }
    else
    {
        d.msA = static_cast<uint32_t>(std::floor(divms));
        doubleApproximation(divms - d.msA, &d.msB, &d.msC);
    }
    return d;
}

bool operator==(const SI5351_DIVIDERS& a, const SI5351_DIVIDERS& b)
{
    return a.pllA == b.pllA && a.pllB == b.pllB && a.pllC == b.pllC && a.msA == b.msA && a.msB == b.msB &&
           a.msC == b.msC && a.rdiv == b.rdiv;
}

::testing::AssertionResult sameDividers(uint32_t freq, uint32_t xtal)
{
    SI5351_DIVIDERS got;
    si5351_dividers(freq, xtal, &got);
    const SI5351_DIVIDERS want = doubleDividers(freq, xtal);
    if (got == want)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << freq << " Hz, crystal " << xtal << ": PLL " << got.pllA << "+" << got.pllB
                                         << "/" << got.pllC << " MS " << got.msA << "+" << got.msB << "/" << got.msC
                                         << ", the doubles give PLL " << want.pllA << "+" << want.pllB << "/"
                                         << want.pllC << " MS " << want.msA << "+" << want.msB << "/" << want.msC;
}

// The crystal's corrections reach +-5000 Hz.
const uint32_t kCrystals[] = {26995000, 26997531, 27000000, 27000001, 27003333, 27005000};

TEST(DividerArith, EachOperationRoundsAsTheDoubleOne)
{
    // A fixed seed, so a failure comes back with the same operands on the next run.
    std::mt19937_64 random(3);
    std::uniform_int_distribution<uint32_t> small(1, (1u << 28) - 1), word(1, 0xFFFFFFFFu);
    // Stays below 2^53, so turning the numerator into a double does not round it before the
    // division under test.
    std::uniform_int_distribution<uint64_t> wide(0, (1ULL << 53) - 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 200000; i++)
    {
        // Every third divisor lies in 1 to 1048575, the range of the ratios' denominators.
        const uint32_t d = i % 3 ? small(random) : 1 + small(random) % 1048575;
        const uint64_t n = i % 2 ? wide(random) : wide(random) >> (i % 50);
        ASSERT_TRUE(sameBits(DIV_Quotient(n, d), static_cast<double>(n) / d)) << n << " / " << d;
        const double x = static_cast<double>(word(random)) * unit(random) + 1.0;
        ASSERT_TRUE(sameBits(DIV_DoubleQuotient(asDivDouble(x), d), x / d)) << x << " / " << d;
        const uint32_t k = i % 4 ? word(random) : 1 + i % 7;
        ASSERT_TRUE(sameBits(DIV_Times(asDivDouble(x), k), x * k)) << x << " * " << k;
        // Every fifth fraction is a multiple of 1/1048575, and every thousandth round makes it 0,
        // which covers the zero mantissa.
        const double fraction = i % 5 ? unit(random) : static_cast<double>(i % 1000) / 1048575;
        const uint32_t a = i % 3 ? word(random) : i % 64;
        ASSERT_TRUE(sameBits(DIV_Plus(a, asDivDouble(fraction)), a + fraction)) << a << " + " << fraction;
        ASSERT_EQ(DIV_Floor(asDivDouble(x)), static_cast<uint32_t>(std::floor(x))) << x;
        // The scaled fraction is the numerator doubleApproximation starts from, so a difference
        // here could change the whole expansion.
        ASSERT_EQ(DIV_FractionNumerator(asDivDouble(x)),
                  static_cast<uint64_t>((x - std::floor(x)) * 8070450532247928832.0))
            << x;
    }
}

TEST(DividerArith, EveryGridFrequencyAndItsLocalOscillatorGetTheDoublesRatios)
{
    for (uint32_t xtal : kCrystals)
        for (int idx = 0; idx < OSL_TOTAL_ENTRIES; idx++)
        {
            const uint32_t f = GetCalFreqByIdx(idx);
            // Integer arithmetic that drops the remainder, as in TestSynth::tune: 14 MHz gives
            // 28020090 Hz, and 145 MHz gives 96673363 Hz.
            const uint32_t lo = f <= 55000000 ? 2 * (f + 10045) : 2 * (f + 10045) / 3;
            ASSERT_TRUE(sameDividers(f, xtal));
            ASSERT_TRUE(sameDividers(lo, xtal));
        }
}

// Every band edge of the path and R-divider table with its neighbours, the clamps, and
// every 997th frequency of the range and beyond.
TEST(DividerArith, ADenseSampleOfTheRangeGetsTheDoublesRatios)
{
    const uint32_t edges[] = {0, 7812, 15625, 31250, 62500, 125000, 250000, 500000, 1000000, 112500000, 150000000,
                              160000000, 0xFFFFFFFFu};
    for (uint32_t xtal : kCrystals)
        for (uint32_t edge : edges)
            for (int64_t f = static_cast<int64_t>(edge) - 2; f <= static_cast<int64_t>(edge) + 2; f++)
            {
                // The loop counts in 64 bits so that the neighbours of 0 and 0xFFFFFFFF do not
                // wrap round; those outside 32 bits are skipped here.
                if (f >= 0 && f <= 0xFFFFFFFF)
                {
                    ASSERT_TRUE(sameDividers(static_cast<uint32_t>(f), xtal));
                }
            }
    for (uint32_t f = 0; f < 170000000; f += 997)
    {
        ASSERT_TRUE(sameDividers(f, 27000000));
    }
    // The crystal's two extremes get a coarser step and another start, so they mostly meet other
    // frequencies than the loop above.
    for (uint32_t xtal : {26995000u, 27005000u})
    {
        for (uint32_t f = 1234; f < 170000000; f += 9973)
            ASSERT_TRUE(sameDividers(f, xtal));
    }
}

// Every frequency the firmware can ask for, with the crystal at its nominal value: some
// 160 million, on six threads (docs/PERFORMANCE.md says how long it took).
TEST(DividerArith, DISABLED_EveryFrequencyOfTheRangeGetsTheDoublesRatios)
{
    // The threads only count their mismatches; the single check comes on the test's own thread
    // once all are joined.
    std::atomic<uint64_t> mismatches{0};
    std::vector<std::thread> threads;
    constexpr uint32_t kThreads = 6;
    for (uint32_t t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            // Each thread takes every sixth frequency from its own start: thread 0 has 7812, 7818
            // and so on, thread 1 has 7813, 7819. Together they cover the range once without
            // overlap.
            for (uint64_t f = 7812 + t; f <= 160000000; f += kThreads)
                if (!sameDividers(static_cast<uint32_t>(f), 27000000))
                    mismatches++;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0u);
}
} // namespace
