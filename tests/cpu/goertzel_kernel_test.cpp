// The chip's hand-scheduled analysis kernel on the emulated core against the exact form
// the PC build compiles (itself the float arithmetic bit for bit: goertzel_exact_test):
// the same return on every block and, where both take the block, the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "analog/analog_front_end.h"
#include "analog/lumped_loads.h"
#include "bare_board.h"
#include "cpu/cortex_m3.h"
#include "dsp/goertzel_exact.h"

using namespace vboard;

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kLength = GOERTZEL_LENGTH;
// The mailbox shared with the driver program: the word at kJob starts a job, the next holds the
// block's length in words and the one at +8 the return value. A block of 512 words fills
// 0x20000100 to 0x200008FF, so it ends below the table.
constexpr uint32_t kJob = 0x20000000;
constexpr uint32_t kStates = 0x20000010;
constexpr uint32_t kWords = 0x20000100;
constexpr uint32_t kTable = 0x20001000;

using Block = std::vector<uint32_t>;

struct Outcome
{
    int accepted;
    uint32_t state[4]; // I's q1, q2, Q's q1, q2 as bits
};

// The driver program on a board of its own: a probe write marks each job's end.
class Kernel : public BusDevice
{
public:
    // The probe has to be on the bus before boot, since the program runs from then on and its end
    // marks are writes to that range.
    Kernel() : core_(board_.add<CortexM3>(ElfImage(std::string(QORAX_TEST_PROGRAMS) + "/goertzel_driver.elf")))
    {
        board_.bus().map(0x40000000, 0x400, *this, "probe");
        board_.boot();
    }
    uint32_t read(uint32_t, unsigned) override { return 0; }
    void write(uint32_t, uint32_t, unsigned) override { done_++; }

    void load(const GOERTZEL_TABLE& table)
    {
        // The table goes over as raw 32-bit words, so the program on the core has to use the same
        // layout of GOERTZEL_TABLE, with a size that is a multiple of four.
        const auto* words = reinterpret_cast<const uint32_t*>(&table);
        for (size_t i = 0; i < sizeof table / 4; i++)
            put(kTable + 4 * static_cast<uint32_t>(i), words[i]);
    }

    Outcome run(const Block& block)
    {
        for (size_t i = 0; i < block.size(); i++)
            put(kWords + 4 * static_cast<uint32_t>(i), block[i]);
        // The start word is written last, once the words, the length and the mark count to compare
        // with are in place.
        put(kJob + 4, static_cast<uint32_t>(block.size()));
        const uint64_t before = done_;
        put(kJob, 1);
        // The limit is a second of board time. Running out of it is a non-fatal failure: the
        // results are read all the same.
        EXPECT_TRUE(board_.runUntil([&] { return done_ > before; }, seconds(1)));
        Outcome out{static_cast<int>(get(kJob + 8)), {}};
        for (uint32_t i = 0; i < 4; i++)
            out.state[i] = get(kStates + 4 * i);
        return out;
    }

private:
    void put(uint32_t address, uint32_t value) { board_.memory().write(address, 4, value); }
    uint32_t get(uint32_t address)
    {
        uint32_t value = 0;
        board_.memory().read(address, 4, value);
        return value;
    }

    // Must stay ahead of core_, whose initializer adds the core to this board; members are built
    // in declaration order.
    BareBoard board_;
    CortexM3& core_;
    uint64_t done_ = 0;
};

Outcome reference(const Block& block, const GOERTZEL_TABLE& table)
{
    // The two pairs lie one after the other, so a single copy of 16 bytes yields I's q1, q2 and
    // then Q's in the order of Outcome, as bits and without a float conversion.
    float state[2][2];
    Outcome out{GOERTZEL_Exact(block.data(), static_cast<int>(block.size()), &table, state[0], state[1]), {}};
    std::memcpy(out.state, state, sizeof state);
    return out;
}

::testing::AssertionResult sameOutcome(const Outcome& chip, const Outcome& pc)
{
    if (chip.accepted != pc.accepted)
        return ::testing::AssertionFailure() << "the kernel returned " << chip.accepted << ", the exact form "
                                             << pc.accepted;
    // memcmp and not a float comparison: +0 and -0 count as different, and two equal NaN patterns
    // as the same.
    if (pc.accepted && std::memcmp(chip.state, pc.state, sizeof chip.state) != 0)
    {
        auto failure = ::testing::AssertionFailure() << "states differ:";
        for (int i = 0; i < 4; i++)
            failure << std::hex << " " << chip.state[i] << "/" << pc.state[i];
        return failure;
    }
    return ::testing::AssertionSuccess();
}

struct Constants
{
    std::vector<float> window;
    float coeff;
};

// The engine's: a three-term Blackman window and 2 cos(2 pi 8 / 512).
Constants engine()
{
    Constants c{std::vector<float>(kLength), 2.0f * std::cos(static_cast<float>(2.0 * kPi * 8 / kLength))};
    for (int i = 0; i < kLength; i++)
    {
        const float c1 = std::cos(static_cast<float>(2.0 * kPi * i / kLength));
        const float c2 = std::cos(static_cast<float>(4.0 * kPi * i / kLength));
        // At i = 0 both cosines are 1 and the weight is 0.426591 - 0.496561 + 0.076848 = 0.006878;
        // at i = 256 c1 is -1 and the weight reaches 1. The brackets fix the order of the float
        // operations and with it the rounding.
        c.window[i] = (0.426591f - 0.496561f * c1) + 0.076848f * c2;
    }
    return c;
}

GOERTZEL_TABLE tableOf(const Constants& c)
{
    GOERTZEL_TABLE table;
    GOERTZEL_Prepare(c.window.data(), c.coeff, &table);
    return table;
}

uint32_t pair(long i, long q) { return static_cast<uint32_t>(i & 0xFFFF) | static_cast<uint32_t>(q & 0xFFFF) << 16; }

class GoertzelKernel : public ::testing::Test
{
protected:
    // `blocks` blocks of `word(index in block)` under the constants c.
    void expectSame(const char* what, const Constants& c, int blocks, const std::function<uint32_t(int)>& word)
    {
        SCOPED_TRACE(what);
        const GOERTZEL_TABLE table = tableOf(c);
        kernel.load(table);
        Block block(kLength);
        for (int b = 0; b < blocks; b++)
        {
            // word sees the block's number through next, so this must be set before the first
            // sample is made. The samples are made in order from index 0, which lets a generator
            // draw a block's parameters at i == 0.
            next = b;
            for (int i = 0; i < kLength; i++)
                block[i] = word(i);
            const Outcome pc = reference(block, table);
            // A mismatch ends this call, not the test that made it. accepted keeps growing over
            // calls until a test sets it back to 0.
            ASSERT_TRUE(sameOutcome(kernel.run(block), pc)) << "block " << b;
            accepted += pc.accepted;
        }
    }

    Kernel kernel;
    std::mt19937 random{25};
    int next = 0; // the block being made
    int accepted = 0;
};

TEST_F(GoertzelKernel, IsTheExactFormOnRandomAndAdversarialBlocks)
{
    const Constants c = engine();
    std::uniform_int_distribution<int> code(0, 4095), half(0, 0xFFFF), bit(0, 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double amplitude = 0, phase = 0, bin = 8;
    int levelI = 0, levelQ = 0;
    const auto redraw = [&](int i) {
        if (i == 0)
        {
            // Parameters are drawn once for a block and hold for all its samples. Three blocks in
            // four take a size of 2 to a power between 0 and 11, so small tones come as often as
            // large ones; the fourth is spread evenly up to 2047.
            amplitude = next % 4 == 0 ? 2047 * unit(random) : std::pow(2.0, 11 * unit(random));
            phase = 2 * kPi * unit(random);
            bin = next % 3 == 0 ? 8 : 1 + 30 * unit(random);
            levelI = next % 2 ? code(random) : half(random);
            levelQ = next % 5 == 0 ? 2048 : code(random);
        }
    };
    const auto tone = [&](int i, double size) {
        const double a = 2 * kPi * bin * i / kLength + phase;
        return pair(std::lround(2048 + size * std::cos(a)), std::lround(2048 + size * std::sin(a + 0.7)));
    };
    struct Kind
    {
        const char* what;
        int blocks;
        std::function<uint32_t(int)> word;
    };
    const Kind kinds[] = {
        {"random codes", 2000, [&](int) { return pair(code(random), code(random)); }},
        {"random halves beyond 12 bits", 1000, [&](int) { return pair(half(random), half(random)); }},
        {"full scale at random", 1000, [&](int) { return pair(bit(random) * 4095, bit(random) * 4095); }},
        {"alternating extremes", 1000,
         [&](int i) {
             redraw(i);
             const int run = 1 + next % 17; // samples to a half period
             const bool high = (i / run) % 2;
             return next % 2 ? pair(high ? 4095 : 0, high ? 0 : 4095) : pair(high ? 0xFFFF : 0, high ? 0 : 0xFFFF);
         }},
        {"constants", 1000,
         [&](int i) {
             redraw(i);
             return pair(levelI, levelQ);
         }},
        {"one impulse", 1024,
         [&](int i) {
             redraw(i);
             // 1024 blocks take the impulse through the 512 positions twice, with Q's at the
             // mirrored place: block 0 has I's at 0 and Q's at 511.
             const int at = next % kLength;
             return pair(i == at ? levelI : 2048, i == kLength - 1 - at ? levelQ : 2048);
         }},
        {"tones of any size", 2000,
         [&](int i) {
             redraw(i);
             return tone(i, amplitude);
         }},
        {"tones of one or two counts", 2000,
         [&](int i) {
             redraw(i);
             return tone(i, 0.6 + 1.5 * (next % 7) / 6.0);
         }},
    };
    for (const Kind& kind : kinds)
        expectSame(kind.what, c, kind.blocks, kind.word);
    // 11024 blocks are run in all; requiring most of them to be accepted keeps the test from
    // passing on matching refusals, where no states are compared.
    EXPECT_GT(accepted, 10000);
}

// Windows and coefficients of few significant bits make many products and sums exact
// or halfway between two floats: every tie and its rounding to even.
TEST_F(GoertzelKernel, IsTheExactFormWhereRoundingTies)
{
    std::uniform_int_distribution<int> code(0, 4095), bits(1, 4), exponent(-6, 1);
    const float coeffs[] = {1.0f, 2.0f, 1.5f, 1.75f, 1.875f, 0.5f, -1.25f, 1.9903694f};
    for (int round = 0; round < 24; round++)
    {
        // The 24 rounds pair each of the eight coefficients with each of the three patterns below.
        Constants c{std::vector<float>(kLength), coeffs[round % 8]};
        for (float& w : c.window)
        {
            const int b = bits(random);
            // b significant bits with the top one set: for b = 3 the mantissa is 4 to 7, and the
            // weight 0.5 to 0.875 times a power of two.
            const int mantissa = (1 << (b - 1)) | std::uniform_int_distribution<int>(0, (1 << (b - 1)) - 1)(random);
            w = std::ldexp(static_cast<float>(mantissa), exponent(random) - b);
        }
        // Random codes; a sawtooth of a few counts; mostly mid-scale, where a difference
        // of two states cancels exactly as the next sample comes in.
        const int pattern = round / 8;
        expectSame("few significant bits", c, 200, [&](int i) {
            if (pattern == 0)
                return pair(code(random), code(random));
            if (pattern == 1)
                return pair(2048 + (i * 37 % 64) - 32, code(random) % 5 + 2046);
            return pair(code(random) % 3 ? 2048 : code(random), code(random) % 4 ? 2048 : 2047 + code(random) % 3);
        });
    }
}

// A window scaled down to the edge of the normal range sends some states under it (the
// kernel gives those blocks up at the same step), and down further all of them.
TEST_F(GoertzelKernel, GivesUpTheSameBlocksUnderTheNormalRange)
{
    std::uniform_int_distribution<int> small(2046, 2050), code(0, 4095);
    for (int scale : {-110, -118, -124})
    {
        Constants c = engine();
        for (float& w : c.window)
            w = std::ldexp(w, scale);
        // accepted adds up over calls, so each scale starts its own count.
        accepted = 0;
        expectSame("a window near the bottom", c, 1000, [&](int i) {
            return next % 2 ? pair(small(random), i % (1 + next % 7) ? 2048 : small(random))
                            : pair(code(random), code(random));
        });
        // At 2^-118 the window's peak is 2^8 above the smallest normal float, 2^-126, and the 1000
        // blocks must split into accepted and refused ones.
        if (scale == -118)
        {
            EXPECT_GT(accepted, 100);
            EXPECT_LT(accepted, 990);
        }
    }
}

// Captures of the analog front end's model: tones with noise at several frequencies and
// loads, both paths and both mixer arrangements.
TEST_F(GoertzelKernel, IsTheExactFormOnCapturesOfTheFrontEnd)
{
    struct Synth : SynthOutputs
    {
        double hz = 0;
        SynthOutput output(int clk) const override
        {
            // 55 MHz still takes the first arm. Above it the clock is two thirds of the sum: about
            // 66.673363 MHz for 100 MHz.
            const double lo = hz <= 55e6 ? 2 * (hz + 10045) : 2 * (hz + 10045) / 3;
            return {true, clk == 0 ? hz : lo};
        }
    } synth;
    const Resistor resistors[] = {Resistor(0), Resistor(50), Resistor(2000)};
    const SeriesRlc capacitor(RlcValues{1.0, {}, 100e-12});
    const Load* loads[] = {&resistors[0], &resistors[1], &resistors[2], &capacitor, nullptr};
    const Constants c = engine();
    int captures = 0;
    for (const Load* load : loads)
    {
        AnalogFrontEnd frontEnd(synth, load, FrontEndOptions{1.0, static_cast<uint32_t>(captures + 1), captures % 2 == 1});
        for (double hz : {100e3, 1.8e6, 7e6, 14e6, 29e6, 55e6, 100e6, 146e6})
        {
            synth.hz = hz;
            std::vector<IqSample> samples;
            expectSame("front end", c, 60, [&](int i) {
                // The whole block is captured at its first sample and then handed out one sample
                // at a time.
                if (i == 0)
                    samples = frontEnd.block(0.01 + 0.002 * next, 14.0 / 9e6, kLength);
                return pair(samples[i].i, samples[i].q);
            });
            captures += 60;
        }
    }
    // 5 loads times 8 frequencies times 60 blocks.
    EXPECT_EQ(captures, 2400);
}
} // namespace
