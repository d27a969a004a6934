// The touch driver against the controller model. The panel here reads ten counts per
// pixel from 0, so a raw reading r is a touch at r / 10 (past the glass for readings
// above 3190 or 2390: the panel's margin).
#include <array>
#include <vector>

#include "bsp/bsp.h"
#include "display_rig.h"
#include "firmware_board.h"
#include "lcd/TSC2046.h"
#include "chips/tsc2046.h"
#include "tick.h"

using namespace vboard;

namespace
{
// Runs the firmware's touch driver on a simulated board with a modelled controller attached. The
// fixture starts the tick, initialises the driver and stores a calibration record; the tests then
// put the pen where the two channels give chosen readings and call TOUCH_Poll. A conversion
// callback lets a test move or lift the pen in the middle of a poll, and pin watchers observe the
// bus. Results come back as a screen point, as raw readings and as counts of conversions and
// edges.
constexpr double kCountsPerPixel = 10;

TouchPanel tenCountsPerPixel()
{
    TouchPanel panel;
    // The second value is the span from the first pixel to the last: 319 steps between 320
    // columns, so pixel 319 reads 3190.
    panel.x = {0, 319 * kCountsPerPixel, false};
    panel.y = {0, 239 * kCountsPerPixel, false};
    // The tests compare readings for equality, so a single count of noise would fail them.
    panel.noise = 0;
    return panel;
}

TSCAL_PARAMS record(uint32_t xmin, uint32_t xmax, uint32_t ymin, uint32_t ymax, uint32_t reversed = 0,
                    uint32_t invertX = 0, uint32_t invertY = 0)
{
    // The last two fields are the spans, derived here so that they agree with the limits: 300 and
    // 3700 give 3400.
    return {xmin, xmax, ymin, ymax, reversed, invertX, invertY, xmax - xmin, ymax - ymin};
}

class TouchDriverTest : public FirmwareBoardTest
{
protected:
    void SetUp() override
    {
        startTick();
        BSP_Init();
        TOUCH_Init();
        // Only a starting record: later cases replace it without calling TOUCH_Init again, so a
        // poll has to follow whatever is stored at that moment.
        storeTouchRecord(board, record(300, 3700, 300, 3700));
    }

    // The pen at the place where channel 001 reads `first` and channel 101 `second`.
    void holdAtReadings(uint16_t first, uint16_t second)
    {
        // Dividing by a double keeps single counts: a reading of 1005 puts the pen at 100.5
        // pixels.
        touch.hold(first / kCountsPerPixel, second / kCountsPerPixel, board.now());
    }

    // Initialised while the fixture is constructed, so the controller is on the board before SetUp
    // runs the firmware's start-up code.
    Tsc2046& touch = board.add<Tsc2046>(tenCountsPerPixel());
};

TEST_F(TouchDriverTest, FiveSamplesAreFilteredPerAxis)
{
    struct Case
    {
        const char* name;
        std::array<uint16_t, 5> xs, ys;
        unsigned x, y;
    };
    // Per axis, one largest and one smallest sample go and the other three are averaged. In the
    // second case 3000 and 990 go, leaving (1000 + 1010 + 1005) / 3 = 1005; in the last, (11 + 11
    // + 12) / 3 = 11.33 becomes 11.
    const Case cases[] = {
        {"five equal samples", {1000, 1000, 1000, 1000, 1000}, {500, 500, 500, 500, 500}, 1000, 500},
        {"largest and smallest dropped", {1000, 1010, 990, 3000, 1005}, {700, 702, 2000, 100, 704}, 1005, 702},
        {"only one of equal extremes dropped", {700, 900, 700, 900, 800}, {40, 60, 50, 60, 40}, 800, 50},
        {"the mean of three truncated", {10, 11, 11, 12, 13}, {20, 21, 21, 22, 23}, 11, 21},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Move the pen after each sample's second conversion.
        unsigned sample = 0;
        // Channel 101 ends a sample, so `sample` counts finished ones. The increment also runs
        // after the fifth, where the comparison keeps the index inside the arrays and leaves 5 for
        // the check below.
        touch.onConversion([&](unsigned channel, uint16_t) {
            if (channel == Tsc2046::kChannel101 && ++sample < 5)
                holdAtReadings(c.xs[sample], c.ys[sample]);
        });
        holdAtReadings(c.xs[0], c.ys[0]);
        LCDPoint p;
        ASSERT_EQ(TOUCH_Poll(&p), 1);
        EXPECT_EQ(sample, 5u);
        EXPECT_EQ(TOUCH_GetRawX(), c.x);
        EXPECT_EQ(TOUCH_GetRawY(), c.y);
    }
    // The callback refers to variables of the finished loop, so it must not stay installed.
    touch.onConversion(nullptr);
}

TEST_F(TouchDriverTest, ReadingsScaleThroughTheStoredRecord)
{
    struct Case
    {
        const char* name;
        TSCAL_PARAMS cal;
        uint16_t first, second; // channels 001 and 101
        uint16_t x, y;
    };
    const TSCAL_PARAMS plain = record(300, 3700, 300, 3700);
    const TSCAL_PARAMS zeroed = {};
    // Halfway, (2000 - 300) / 3400 = 0.5, gives 160 and 120, half of 320 and 240. The high end
    // would therefore land on 320 and 240 and has to be held at 319 and 239.
    const Case cases[] = {
        {"low ends", plain, 300, 300, 0, 0},
        {"high ends clamp to the last pixel", plain, 3700, 3700, 319, 239},
        {"middle", plain, 2000, 2000, 160, 120},
        {"below the range", plain, 100, 100, 0, 0},
        {"above the range", plain, 4000, 3900, 319, 239},
        {"x inverted, low end", record(300, 3700, 300, 3700, 0, 1), 300, 300, 319, 0},
        {"x inverted, high end", record(300, 3700, 300, 3700, 0, 1), 3700, 300, 0, 0},
        {"y inverted", record(300, 3700, 300, 3700, 0, 0, 1), 2000, 300, 160, 239},
        {"axes swapped: channel 101 is x", record(300, 3700, 300, 3700, 1), 2000, 300, 0, 120},
        {"the zeroed record maps everything to the corner", zeroed, 2000, 1500, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        storeTouchRecord(board, c.cal);
        holdAtReadings(c.first, c.second);
        LCDPoint p{};
        ASSERT_EQ(TOUCH_Poll(&p), 1);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        // Raw readings follow the screen axes, so a swapped record exchanges the channels, while
        // inversion changes only the scaled point.
        EXPECT_EQ(TOUCH_GetRawX(), c.cal.reversed_xy ? c.second : c.first);
        EXPECT_EQ(TOUCH_GetRawY(), c.cal.reversed_xy ? c.first : c.second);
    }
}

TEST_F(TouchDriverTest, PenLiftedDuringSamplingGivesNothingAndKeepsTheLastReadings)
{
    struct Case
    {
        const char* name;
        unsigned afterConversions; // the lift comes this many conversions into the poll
        Picos delay;               // ... and this long after that conversion
        unsigned conversions;      // how many the poll made
    };
    // A sample takes two conversions, so 2, 6 and 8 fall after whole samples and the 100 us delay
    // puts the lift in the pause that follows. After 5 the pen leaves halfway through the third
    // sample, whose second conversion is still made, hence 6.
    const Case cases[] = {
        {"before the first sample", 0, 0, 0},
        {"between the first and second samples", 2, micros(100), 2},
        {"between the third and fourth samples", 6, micros(100), 6},
        {"during the third sample's conversion", 5, 0, 6},
        {"between the fourth and fifth samples", 8, micros(100), 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The callback of the previous case must not lift the pen during the reference poll.
        touch.onConversion(nullptr);
        holdAtReadings(1000, 500);
        LCDPoint p;
        ASSERT_EQ(TOUCH_Poll(&p), 1);
        const LCDPoint before = p;

        // Readings different from the reference poll's make any value leaking out of the abandoned
        // poll visible.
        holdAtReadings(2000, 1500);
        const unsigned start = touch.conversions();
        if (c.afterConversions == 0)
            touch.release(board.now());
        touch.onConversion([&](unsigned, uint16_t) {
            if (touch.conversions() - start == c.afterConversions)
                touch.release(board.now() + c.delay);
        });
        EXPECT_EQ(TOUCH_Poll(&p), 0);
        EXPECT_EQ(p.x, before.x);
        EXPECT_EQ(p.y, before.y);
        EXPECT_EQ(TOUCH_GetRawX(), 1000u);
        EXPECT_EQ(TOUCH_GetRawY(), 500u);
        EXPECT_EQ(touch.conversions() - start, c.conversions);
    }
    touch.onConversion(nullptr);
}

TEST_F(TouchDriverTest, PressStateComesFromThePenLineAlone)
{
    unsigned selects = 0;
    // Counts falling edges of the chip select; none may occur, as the press state must not cost a
    // transfer.
    board.gpio('A').watch(4, [&](bool level) { selects += !level; });
    EXPECT_EQ(TOUCH_IsPressed(), 0);
    holdAtReadings(1000, 1000);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(TOUCH_IsPressed(), 1);
    touch.release(board.now());
    EXPECT_EQ(TOUCH_IsPressed(), 0);
    EXPECT_EQ(selects, 0u);
    EXPECT_EQ(touch.conversions(), 0u);

    LCDPoint p{};
    EXPECT_EQ(TOUCH_Poll(nullptr), 0);
    EXPECT_EQ(TOUCH_Poll(&p), 0) << "not pressed";
    EXPECT_EQ(selects, 0u);
}

TEST_F(TouchDriverTest, APollIsFiveSlowTransfersHalfAMillisecondApart)
{
    Picos lastEdge = 0, shortestHalfPeriod = ~Picos{0};
    unsigned edges = 0;
    board.gpio('A').watch(5, [&](bool) {
        // The first edge has no predecessor to measure from.
        if (edges++ > 0)
            shortestHalfPeriod = std::min(shortestHalfPeriod, board.now() - lastEdge);
        lastEdge = board.now();
    });
    holdAtReadings(1000, 1000);
    LCDPoint p;
    const Picos start = board.now();
    ASSERT_EQ(TOUCH_Poll(&p), 1);
    const double took = toSeconds(board.now() - start);
    // Five polls of 5 + 40 x 10 + 2 + 500 us in 415 waits, each of which may run over by
    // reading the counter's reload and start and one turn of counting it.
    const Picos overrun = Board::kBusAccessTime + 2 * Board::kCounterPollTime;
    // The lower bound is the sum of the nominal waits: 5 x (5 + 400 + 2 + 500) us = 4535 us.
    EXPECT_GT(took, 0.004535);
    EXPECT_LT(took, 0.0046 + 415 * toSeconds(overrun));
    EXPECT_EQ(edges, 5u * 40u * 2u);
    EXPECT_GE(shortestHalfPeriod, micros(5));
    EXPECT_EQ(touch.conversions(), 10u);
}
} // namespace
