// The integer form of the single-bin filter, which the chip's build runs for want of a
// floating-point unit, against the float arithmetic as written: the same bits (on the
// front end's captures: dsp_analysis_test.cpp).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "plain_goertzel.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;

using Block = std::vector<uint32_t>;

// The integer form on `block`, bit for bit the float recurrence of both channels.
::testing::AssertionResult asFloatForm(const Block& block, const PlainGoertzel& plain)
{
    const int differs = plain.exactFormDiffers(block.data());
    if (differs == -1)
        return ::testing::AssertionSuccess();
    if (differs == -2)
        return ::testing::AssertionFailure() << "gave the block up";
    return ::testing::AssertionFailure() << "channel " << differs << " differs";
}

Block blockOf(const std::function<uint32_t(int)>& word)
{
    Block block(DSP_NSAMPLES);
    for (int i = 0; i < DSP_NSAMPLES; i++)
        block[i] = word(i);
    return block;
}

uint32_t pair(long i, long q) { return static_cast<uint32_t>(i) | static_cast<uint32_t>(q) << 16; }

TEST(GoertzelExact, IsTheFloatArithmeticOnEveryKindOfBlock)
{
    const PlainGoertzel plain;
    std::mt19937 random(11);
    std::uniform_int_distribution<uint32_t> code(0, 4095);
    std::uniform_int_distribution<uint32_t> half(0, 0xFFFF);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Kind
    {
        const char* what;
        int blocks;
        std::function<uint32_t(int)> word; // for one block, redrawn for each
    };
    double amplitude = 0, phase = 0, bin = 8;
    uint32_t levelI = 0, levelQ = 0;
    int at = 0;
    const Kind kinds[] = {
        {"random codes", 2000, [&](int) { return pair(code(random), code(random)); }},
        {"random halves beyond 12 bits", 500, [&](int) { return pair(half(random), half(random)); }},
        {"constant", 300, [&](int) { return pair(levelI, levelQ); }},
        {"tone", 2000,
         [&](int i) {
             const double a = 2 * kPi * bin * i / DSP_NSAMPLES + phase;
             return pair(std::lround(2048 + amplitude * std::cos(a)), std::lround(2048 + amplitude * 0.3 * std::sin(a)));
         }},
        {"a count or two about mid-scale", 500,
         [&](int) { return pair(2047 + code(random) % 3, 2048 + (code(random) % 8 == 0)); }},
        {"one impulse", 512, [&](int i) { return pair(i == at ? levelI : 2048, i == DSP_NSAMPLES - 1 - at ? levelQ : 2048); }},
    };
    for (const Kind& kind : kinds)
    {
        SCOPED_TRACE(kind.what);
        for (int b = 0; b < kind.blocks; b++)
        {
            // Tones of any size, on the bin and off it, up to the full scale and down to a count.
            amplitude = b % 4 == 0 ? 2047 * unit(random) : std::pow(2.0, 11 * unit(random));
            phase = 2 * kPi * unit(random);
            bin = b % 3 == 0 ? 8 : 1 + 30 * unit(random);
            levelI = b < 4096 ? static_cast<uint32_t>(b * 97 % 4096) : code(random);
            levelQ = b % 5 == 0 ? 2048 : code(random);
            at = b % DSP_NSAMPLES;
            ASSERT_TRUE(asFloatForm(blockOf(kind.word), plain)) << "block " << b;
        }
    }
}

// Below the normal floats the float arithmetic rounds to fewer bits: the integer form
// gives such a block up, and only such a block. A window scaled down to the edge of the
// normal range makes some blocks go there.
TEST(GoertzelExact, GivesUpOnlyWhereTheFloatArithmeticLeavesTheNormalRange)
{
    PlainGoertzel tiny;
    for (float& w : tiny.window)
        w = std::ldexp(w, -118);
    std::mt19937 random(5);
    std::uniform_int_distribution<uint32_t> small(2046, 2050);
    int givenUp = 0, kept = 0;
    for (int b = 0; b < 400; b++)
    {
        const Block block = blockOf([&](int i) { return pair(small(random), i % (1 + b % 7) ? 2048 : small(random)); });
        bool belowNormal = false;
        for (int ch = 0; ch < 2; ch++)
        {
            float q1 = 0, q2 = 0;
            for (int i = 0; i < DSP_NSAMPLES; i++)
            {
                const float s = static_cast<float>((ch == 0 ? block[i] & 0xFFFF : block[i] >> 16)) - 2048.0f;
                const float q0 = (tiny.coeff * q1 - q2) + s * tiny.window[i];
                belowNormal |= q0 != 0 && std::fabs(q0) < FLT_MIN;
                q2 = q1;
                q1 = q0;
            }
        }
        float state[2][2];
        const GOERTZEL_TABLE table = tiny.table();
        const bool accepted = GOERTZEL_Exact(block.data(), DSP_NSAMPLES, &table, state[0], state[1]);
        ASSERT_EQ(accepted, !belowNormal) << "block " << b;
        if (accepted)
        {
            ASSERT_TRUE(asFloatForm(block, tiny)) << "block " << b;
        }
        (accepted ? kept : givenUp)++;
    }
    EXPECT_GT(givenUp, 20);
    EXPECT_GT(kept, 20);
}
} // namespace

namespace
{
// The exact form's range ends where the window reaches 2^92: below, even full-scale
// blocks of 16-bit halves keep every float operation finite and the bits agree; from
// there on the table is not usable and the float form runs, whose overflow to infinity
// or NaN (here from 2^100 on) is then the reading.
TEST(GoertzelExact, TakesWindowsUpToTheEdgeOfItsRangeAndNoFurther)
{
    const PlainGoertzel engine;
    float largest = 0;
    for (float w : engine.window)
        largest = std::max(largest, w);
    const float limit = std::ldexp(1.0f, 92);
    const Block extremes = blockOf([](int i) { return pair(i % 2 ? 0xFFFF : 0, (i / 3) % 2 ? 0xFFFF : 0); });
    const Block tone = blockOf([](int i) {
        const double a = 2 * kPi * 8 * i / DSP_NSAMPLES;
        return pair(std::lround(32768 + 32767 * std::cos(a)), std::lround(32768 + 32767 * std::sin(a)));
    });
    struct Case
    {
        const char* what;
        float top; // the window's largest value
        float coeff;
        bool usable;
    };
    const Case cases[] = {
        {"the largest window below 2^92", std::nextafter(limit, 0.0f), engine.coeff, true},
        {"a window reaching 2^92", limit, engine.coeff, false},
        {"a window of 2^100", std::ldexp(1.0f, 100), engine.coeff, false},
        {"a coefficient of 2", 1.0f, 2.0f, true},
        {"a coefficient above 2", 1.0f, std::nextafter(2.0f, 3.0f), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PlainGoertzel scaled;
        scaled.coeff = c.coeff;
        for (float& w : scaled.window)
            w = w / largest * c.top;
        EXPECT_EQ(scaled.table().usable, c.usable);
        for (const Block* block : {&extremes, &tone})
        {
            bool finite = true;
            for (int ch = 0; ch < 2; ch++)
            {
                const GoertzelState s = scaled.recurrence(block->data(), ch);
                finite &= std::isfinite(s.q1) && std::isfinite(s.q2);
            }
            if (c.usable)
            {
                EXPECT_TRUE(finite);
                EXPECT_TRUE(asFloatForm(*block, scaled));
            }
            else
            {
                EXPECT_EQ(scaled.exactFormDiffers(block->data()), -2) << "taken outside its range";
            }
        }
    }
    // The float form does overflow past the edge: what the fallback is for.
    PlainGoertzel huge;
    for (float& w : huge.window)
        w = w / largest * std::ldexp(1.0f, 100);
    EXPECT_FALSE(std::isfinite(huge(tone.data(), 0).re));
}
} // namespace
