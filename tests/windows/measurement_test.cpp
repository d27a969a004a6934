// The measurement window: its stored frequency, the sweep around it and the graph of it,
// and the readings of known loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "lcd/LCD.h"
#include "window_rig.h"

using namespace vboard;

namespace
{
// Point j of the graph stands at column 60 + 10 * j, so the 21 points reach from 60 to 260. Row
// 230 is VSWR 1.0 and each unit above it is 10 rows, up to row 210 for the 3.0 limit.
constexpr int kGraphLeft = 60, kGraphTop = 210, kGraphBottom = 230, kPoints = 21;
constexpr int kProgressRow = 209;

bool anyYellowIn(WindowRig& rig, int x, int y0, int y1)
{
    // Both end rows belong to the search.
    for (int y = y0; y <= y1; y++)
        if (rig.pixel(x, y) == LCD_YELLOW)
            return true;
    return false;
}

// Runs until the first sweep has been drawn, and into the pause after it.
void untilTheGraphIsDrawn(WindowRig& rig)
{
    // Column 65 lies between point 0 at 60 and point 1 at 70, so yellow there comes from the
    // graph's line and not from a point alone. A failed ASSERT leaves only this helper; the
    // calling test goes on.
    ASSERT_TRUE(rig.runUntil([&] { return anyYellowIn(rig, kGraphLeft + 5, kGraphTop, kGraphBottom); },
                             seconds(5)));
    rig.run(millis(30));
}

int progressEnd(WindowRig& rig)
{
    // The scan runs left to right and each green pixel overwrites the last, so the rightmost one
    // is returned, or -1 when the row has no green.
    int end = -1;
    for (int x = 0; x < 320; x++)
        if (rig.pixel(x, kProgressRow) == LCD_GREEN)
            end = x;
    return end;
}

WindowRig& started(WindowRig& rig, uint32_t hz)
{
    // Stored before power-on, because start() boots the board and the window is to find the value
    // there.
    rig.storeFrequency(hz);
    rig.start();
    return rig;
}

TEST(MeasurementWindow, StoredFrequencyIsUsedOrReplacedByTheDefaultAtOnce)
{
    struct Case
    {
        uint32_t stored, used;
    };
    // The limits 100 kHz and 55 MHz themselves are kept, while 99990 and 55010000 just outside
    // them are replaced. 7005000 lies in range but is no multiple of 10 kHz, and is replaced too.
    const Case cases[] = {
        {7000000, 7000000},   {100000, 100000},       {55000000, 55000000}, {14010000, 14010000},
        {99990, 14000000},    {55010000, 14000000},   {7005000, 14000000},  {0, 14000000},
        {0xFFFFFFFF, 14000000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored);
        WindowRig rig(kMeasurementWindow);
        started(rig, c.stored);
        // Read before any further run, so the default has to be back in storage by the time the
        // step zones are drawn.
        EXPECT_EQ(rig.storedFrequency(), c.used);
        rig.run(millis(300));
        const std::vector<double> held = rig.heldFrequencies();
        EXPECT_TRUE(std::any_of(held.begin(), held.end(), [&](double hz) { return std::abs(hz - c.used) < 1; }))
            << "measured at it";
    }
}

TEST(MeasurementWindow, SweepsAroundTheFrequencyAndGraphsTheVswrOfEachPoint)
{
    struct Case
    {
        const char* name;
        const char* load;
        uint32_t hz;
        std::function<int(int)> rowOf; // the graph's row at point j
    };
    // The rows follow from the load over 50 ohm: 75.5 / 50 = 1.51, which is 5 rows above 230, so
    // 225. In the last case point j lies at -400000 + 50000 * j Hz: point 8 falls on 0 Hz and
    // point 9, at 50 kHz, is the first that can be measured.
    const Case cases[] = {
        {"VSWR 1.0", "r:50", 14000000, [](int) { return 230; }},
        {"VSWR 1.51", "r:75.5", 14000000, [](int) { return 225; }},
        {"VSWR 2.02", "r:101", 14000000, [](int) { return 220; }},
        {"VSWR 4 at the 3.0 limit", "r:200", 14000000, [](int) { return 210; }},
        {"points at or below 0 Hz at the limit", "r:50", 100000, [](int j) { return j <= 8 ? 210 : 230; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WindowRig rig(kMeasurementWindow, c.load);
        started(rig, c.hz);
        untilTheGraphIsDrawn(rig);

        // The stored value is unsigned, so it is cast before the subtraction; 100000 - 500000
        // would otherwise wrap round to a huge frequency and pass the test for above zero.
        std::set<long> expected;
        for (int j = 0; j < kPoints; j++)
            if (static_cast<long>(c.hz) - 500000 + 50000 * j > 0)
                expected.insert(static_cast<long>(c.hz) - 500000 + 50000 * j);
        // Rounded to whole hertz and kept in a set, so neither the order of the points nor a
        // second visit to one affects the comparison.
        std::set<long> measured;
        for (double hz : rig.heldFrequencies())
            measured.insert(std::lround(hz));
        measured.erase(0); // off from power-on until the first point
        EXPECT_EQ(measured, expected) << "the frequencies measured";

        for (int j = 0; j < kPoints; j++)
        {
            const int x = kGraphLeft + 10 * j, y = c.rowOf(j);
            EXPECT_EQ(rig.pixel(x, y), LCD_YELLOW) << "point " << j << " at row " << y;
            // Where a neighbour lies on another row, the joining line may cross further rows of
            // this column, so only the point itself is checked. In the 100 kHz case this skips
            // points 8 and 9. At either end of the graph the point stands in for its missing
            // neighbour.
            if (c.rowOf(std::max(j - 1, 0)) != y || c.rowOf(std::min(j + 1, kPoints - 1)) != y)
                continue;
            for (int other = kGraphTop; other <= kGraphBottom; other++)
            {
                if (other != y)
                {
                    EXPECT_NE(rig.pixel(x, other), LCD_YELLOW) << "point " << j << ", row " << other;
                }
            }
        }
        EXPECT_EQ(progressEnd(rig), -1) << "the progress line gave way to the frame";
    }
}

TEST(MeasurementWindow, TheSweepGoesOnWhereItStoppedWhenTheWindowIsEnteredAgain)
{
    WindowRig rig(kMeasurementWindow);
    started(rig, 14000000);
    rig.run(millis(600));
    ASSERT_GT(progressEnd(rig), kGraphLeft) << "a few points measured";
    // The window reads the panel between its points, so the tap may wait for the point
    // under way: where the sweep stopped is the progress at the window's return, before
    // the entry clears the screen.
    rig.rig.touch.hold(160, 200, rig.board.now());
    ASSERT_TRUE(rig.board.runUntil([&] { return rig.exits() == 1; }, seconds(5)));
    const int stopped = progressEnd(rig);
    ASSERT_GT(stopped, kGraphLeft);
    rig.rig.touch.release(rig.board.now() + millis(2));
    rig.waitForEntry();
    ASSERT_TRUE(rig.runUntil([&] { return progressEnd(rig) >= 0; }, seconds(1)));
    rig.run(millis(5));
    EXPECT_EQ(progressEnd(rig), stopped + 10) << "one point further";
}

// Readings of a known load after the first sweep, as the screen shows them.
void expectScreen(const char* load, const std::string& golden)
{
    WindowRig rig(kMeasurementWindow, load);
    started(rig, 14000000);
    untilTheGraphIsDrawn(rig);
    rig.rig.expectGolden(QORAX_WINDOWS_GOLDEN_DIR, golden);
}

TEST(MeasurementWindow, InductiveLoadShowsMicrohenries)
{
    // X 8.0 ohm at 14 MHz: 0.09 uH; VSWR 1.26, drawn at row 228. Every value, the
    // sweep's too, lies well inside its printed digit, away from the noise.
    expectScreen("rlc:series,r=60,l=91n", "measurement-inductive");
}

TEST(MeasurementWindow, CapacitiveLoadShowsPicofarads)
{
    // X -109.3 ohm at 14 MHz: 104 pF; VSWR 5.8, drawn at the 3.0 limit.
    expectScreen("rlc:series,r=60,c=104p", "measurement-capacitive");
}

TEST(MeasurementWindow, ReactanceLineOnlyBeyondThreeOhm)
{
    struct Case
    {
        const char* load;
        bool shown;
    };
    // The reactance is that at 14 MHz, for example 2 * pi * 14 MHz * 113.7 nH = 10 ohm. The last
    // case shows that a very large reactance gets no line either.
    const Case cases[] = {
        {"rlc:series,r=60,l=113.7n", true},  // +10 ohm
        {"rlc:series,r=60,l=22.7n", false},  // +2 ohm
        {"rlc:series,r=60,c=113.7p", true},  // -100 ohm
        {"rlc:series,r=60,c=5.7n", false},   // -2 ohm
        {"rlc:series,r=60,l=20u", false},    // +1759 ohm
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.load);
        WindowRig rig(kMeasurementWindow, c.load);
        started(rig, 14000000);
        rig.run(millis(400));
        bool yellow = false;
        // Yellow anywhere across rows 122 to 157 counts as the line being shown; what it says is
        // left to the golden screens.
        for (int x = 0; x < 320; x++)
            yellow |= anyYellowIn(rig, x, 122, 157);
        EXPECT_EQ(yellow, c.shown);
    }
}
} // namespace
