// What the measurement and generator windows share: frequency taps on the upper half of
// the screen in zones of the column, a finger held for repeats, the lower half to leave.
#include <gtest/gtest.h>

#include <string>

#include "window_rig.h"

using namespace vboard;

namespace
{
struct TapCase
{
    const WindowKind& window;
    uint32_t from;
    double x, y;
    uint32_t to;
};

TEST(FrequencyTaps, StepByZoneOnTheStepGridWithinTheLimits)
{
    const WindowKind& m = kMeasurementWindow;
    const WindowKind& g = kGeneratorWindow;
    const TapCase cases[] = {
        // Zones: 500 kHz at the edges, 100 kHz next, the fine step in the middle; up right of x 160.
        {m, 14000000, 20, 50, 13500000},
        {m, 14000000, 39, 50, 13500000},
        {m, 14000000, 40, 50, 13900000},
        {m, 14000000, 89, 50, 13900000},
        {m, 14000000, 90, 50, 13990000},
        {m, 14000000, 160, 50, 13990000},
        {m, 14000000, 161, 50, 14010000},
        {m, 14000000, 230, 50, 14010000},
        {m, 14000000, 231, 50, 14100000},
        {m, 14000000, 280, 50, 14100000},
        {m, 14000000, 281, 50, 14500000},
        {m, 14000000, 319, 50, 14500000},
        {m, 14000000, 200, 120, 14010000}, // the lowest row that still steps
        {m, 14000000, 200, 2, 14010000},
        // Taken down to the step's grid first.
        {m, 14010000, 300, 50, 14500000},
        {m, 14010000, 20, 50, 13500000},
        {m, 14010000, 100, 50, 14000000},
        {m, 54800000, 300, 50, 55000000},
        {m, 55000000, 300, 50, 55000000},
        // Refused below 100 kHz, and when the value is not above the step.
        {m, 150000, 60, 50, 150000},
        {m, 100000, 100, 50, 100000},
        {m, 110000, 100, 50, 100000},
        {m, 200000, 60, 50, 100000},
        {m, 400000, 20, 50, 400000},

        {g, 14000000, 20, 50, 13500000},
        {g, 14000000, 300, 50, 14500000},
        {g, 14000000, 60, 50, 13900000},
        {g, 14000000, 100, 50, 13995000},
        {g, 14000000, 200, 50, 14005000},
        {g, 14000000, 160, 120, 13995000},
        {g, 14000000, 161, 50, 14005000},
        {g, 14005000, 300, 50, 14500000},
        {g, 14005000, 20, 50, 13500000},
        {g, 14005000, 60, 50, 13900000},
        {g, 147800000, 300, 50, 148000000},
        {g, 148000000, 300, 50, 148000000},
        {g, 147990000, 200, 50, 147995000},
        {g, 100000, 100, 50, 100000},
        {g, 100000, 200, 50, 105000},
        {g, 300000, 20, 50, 300000},
        {g, 300000, 300, 50, 800000},
        {g, 150000, 60, 50, 150000},
        {g, 550000, 20, 50, 550000},
        {g, 600000, 20, 50, 600000}, // 500 kHz on the grid is not above the step
        {g, 1100000, 20, 50, 500000},
        {g, 55000000, 300, 50, 55500000}, // beyond the measurement window's limit
    };
    for (const TapCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.window.name << " at " << c.from << " Hz, tap at (" << c.x << ", " << c.y
                                        << ")");
        WindowRig rig(c.window);
        rig.storeFrequency(c.from);
        rig.start();
        ASSERT_EQ(rig.storedFrequency(), c.from);
        rig.tap(c.x, c.y);
        EXPECT_EQ(rig.storedFrequency(), c.to) << "saved";
        EXPECT_NEAR(rig.outputHz(), c.to, 1.0) << "the test signal";
        EXPECT_EQ(rig.exits(), 0);
    }
}

class EachWindow : public ::testing::TestWithParam<const WindowKind*>
{
};

TEST_P(EachWindow, TheTapThatOpenedItChangesNothing)
{
    WindowRig rig(*GetParam());
    rig.storeFrequency(7000000);
    // Held from power-on, through the entry banner, as the tap that left the window before.
    rig.instrument.touch().press(300, 50, 0, millis(900));
    rig.start();
    EXPECT_GE(rig.board.now(), millis(900)) << "the window waited for the finger to lift";
    rig.run(millis(500));
    EXPECT_EQ(rig.storedFrequency(), 7000000u);
    EXPECT_NEAR(rig.outputHz(), 7000000, 1.0);
}

TEST_P(EachWindow, AFingerHeldOnAZoneRepeatsTheStepAboutEvery50Ms)
{
    WindowRig rig(*GetParam());
    rig.storeFrequency(14000000);
    rig.start();
    rig.instrument.touch().press(300, 50, rig.board.now(), seconds(1));
    int steps = 0;
    uint32_t last = rig.storedFrequency();
    rig.runUntil(
        [&] {
            const uint32_t now = rig.storedFrequency();
            if (now != last)
            {
                EXPECT_EQ(now, last + 500000) << "one step at a time";
                steps++;
                last = now;
            }
            return false;
        },
        millis(1200));
    // 50 ms, the synthesizer's 7 ms and a touch reading per step; the first one waits for
    // the window to look at the panel.
    EXPECT_GE(steps, 10);
    EXPECT_LE(steps, 1000 / 57 + 1);
    rig.run(millis(500));
    EXPECT_EQ(rig.storedFrequency(), last) << "nothing after the finger lifted";
}

TEST_P(EachWindow, ATapOnTheLowerHalfLeavesAndTheNextVisitWaitsForRelease)
{
    WindowRig rig(*GetParam());
    rig.storeFrequency(7000000);
    rig.start();
    rig.tap(10, 121);
    EXPECT_EQ(rig.exits(), 1);
    EXPECT_EQ(rig.storedFrequency(), 7000000u);
    rig.waitForEntry();
    rig.tap(319, 239);
    EXPECT_EQ(rig.exits(), 2);
}

INSTANTIATE_TEST_SUITE_P(Windows, EachWindow, ::testing::Values(&kMeasurementWindow, &kGeneratorWindow),
                         [](const auto& info) { return std::string(info.param->name); });
} // namespace
