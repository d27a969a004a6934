// The touch controller model on its own, clocked from the test through its pins the way
// any SPI master would, with 24-clock conversions.
#include <gtest/gtest.h>

#include "bare_board.h"
#include "chips/tsc2046.h"

using namespace vboard;

namespace
{
constexpr int kCs = 4, kClk = 5, kDout = 6, kDin = 7;

TouchPanel quietPanel()
{
    TouchPanel panel;
    panel.noise = 0;
    return panel;
}

// A board with only the touch controller, its pins driven by the test.
struct Rig
{
    explicit Rig(const TouchPanel& panel) : tsc(board.add<Tsc2046>(panel))
    {
        board.gpio('B').setPull(6, Pull::Up); // the pen line's pull-up
        pin(kClk, false);
        pin(kCs, true);
    }
    void pin(int p, bool high) { board.gpio('A').drive(p, high ? Drive::High : Drive::Low, this); }
    bool penLow() { return !board.gpio('B').level(6); }
    void touch(double x, double y)
    {
        tsc.hold(x, y, board.now());
        board.advanceTo(board.now() + micros(1));
    }
    void lift()
    {
        tsc.release(board.now());
        board.advanceTo(board.now() + micros(1));
    }

    // DIN changes while the clock is low, DOUT is read before the rising edge.
    uint8_t exchange(uint8_t tx)
    {
        uint8_t rx = 0;
        for (int bit = 7; bit >= 0; bit--)
        {
            pin(kDin, (tx >> bit) & 1u);
            rx = static_cast<uint8_t>(rx | board.gpio('A').level(kDout) << bit);
            pin(kClk, true);
            pin(kClk, false);
        }
        return rx;
    }
    // One command and the two bytes that carry its result.
    unsigned convert(uint8_t command)
    {
        pin(kCs, false);
        exchange(command);
        const unsigned hi = exchange(0), lo = exchange(0);
        pin(kCs, true);
        return (hi << 8 | lo) >> (tsc2046::Control::MODE.setIn(command) ? 7 : 3);
    }

    BareBoard board;
    Tsc2046& tsc;
};

TEST(Tsc2046Model, PositionChannelsAnswerThePanelsReadings)
{
    const TouchPanel plain = quietPanel();
    TouchPanel swapped = plain;
    swapped.swapped = true;
    swapped.x = {500, 3000, false};
    swapped.y = {200, 3600, false};
    TouchPanel invertedX = plain;
    invertedX.x.inverted = true;

    struct Case
    {
        const char* name;
        const TouchPanel& panel;
        double x, y;
        unsigned channel001, channel101;
    };
    const Case cases[] = {
        {"top left", plain, 0, 0, 300, 300},
        {"lower right", plain, 319, 239, 3700, 3700},
        {"centre", plain, 159.5, 119.5, 2000, 2000},
        {"swapped axes, top right", swapped, 319, 0, 200, 3500},
        {"inverted x, top left", invertedX, 0, 0, 3700, 300},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig rig(c.panel);
        rig.touch(c.x, c.y);
        EXPECT_EQ(rig.convert(0x90), c.channel001);
        EXPECT_EQ(rig.convert(0xD0), c.channel101);
        EXPECT_EQ(rig.convert(0x98), c.channel001 >> 4) << "8-bit conversion";
        EXPECT_EQ(rig.convert(0x94), c.channel001) << "single-ended reference";
    }
}

TEST(Tsc2046Model, ZerosBeforeTheStartBitAreIgnored)
{
    Rig rig(quietPanel());
    rig.touch(0, 0);
    rig.pin(kCs, false);
    // 0x04 0x80 0x00 0x00: the start bit comes five clocks late, so the result does too.
    rig.exchange(0x04);
    const unsigned b1 = rig.exchange(0x80), b2 = rig.exchange(0), b3 = rig.exchange(0);
    rig.pin(kCs, true);
    EXPECT_EQ(((b1 << 16 | b2 << 8 | b3) >> 6) & 0xFFF, 300u);
}

TEST(Tsc2046Model, PenInterruptFollowsTouchPowerDownBitsAndConversions)
{
    Rig rig(quietPanel());
    EXPECT_FALSE(rig.penLow()) << "untouched";
    rig.touch(100, 100);
    EXPECT_TRUE(rig.penLow()) << "touched, detector on from power-on";

    rig.lift();
    rig.pin(kCs, false);
    rig.exchange(0x90);
    EXPECT_TRUE(rig.penLow()) << "a position measurement pulls the line low without a touch";
    rig.exchange(0);
    rig.exchange(0);
    rig.pin(kCs, true);
    EXPECT_FALSE(rig.penLow()) << "after the conversion, untouched";

    rig.convert(0x93); // power-down bits 11: always on, no pen detection
    rig.touch(100, 100);
    EXPECT_FALSE(rig.penLow()) << "detector off";
    EXPECT_FALSE(rig.tsc.penDetectionEnabled());
    rig.convert(0x92); // 10: detection back at the end of the conversion
    EXPECT_TRUE(rig.penLow());
}

TEST(Tsc2046Model, NoiseIsBoundedAndRepeatsForTheSameSeed)
{
    TouchPanel noisy;
    noisy.noise = 3;
    auto readings = [&](uint32_t seed) {
        noisy.seed = seed;
        Rig rig(noisy);
        rig.touch(159.5, 119.5);
        std::vector<unsigned> values;
        for (int i = 0; i < 20; i++)
            values.push_back(rig.convert(0x90));
        return values;
    };
    const std::vector<unsigned> first = readings(7);
    for (unsigned v : first)
        EXPECT_NEAR(v, 2000.0, 3.0);
    EXPECT_EQ(readings(7), first);
    EXPECT_NE(readings(8), first);
}

TEST(Tsc2046Model, IdealCalibrationIsTheCornerReadingsPerScreenAxis)
{
    TouchPanel panel;
    panel.swapped = true;
    panel.x = {400, 3500, true};
    panel.y = {250, 3600, false};
    const TouchCalibration c = idealCalibration(panel);
    const std::array<uint32_t, 9> expected = {400, 3900, 250, 3850, 1, 1, 0, 3500, 3600};
    EXPECT_EQ(c.words(), expected);
}
} // namespace
