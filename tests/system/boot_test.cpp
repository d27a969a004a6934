// The whole firmware started on the assembled instrument, as a person meets it.
#include <gtest/gtest.h>

#include <string>

#include "lcd/LCD.h"
#include "rig.h"

using namespace vboard;

namespace
{
constexpr uint16_t kPurple = 63519;
const std::string kGolden = QORAX_SYSTEM_GOLDEN_DIR;

RigOptions touchCalibrated(bool calibrated)
{
    RigOptions options;
    options.touchCalibrated = calibrated;
    return options;
}

// A tap as a person makes it, whether or not the window is polling the panel.
void tap(Rig& rig, double x, double y) { rig.hold(x, y, millis(150), millis(250)); }
} // namespace

TEST(Boot, ErasedTouchPageLeadsToTheCalibrationWindowAndItsDrawingTest)
{
    Rig rig(touchCalibrated(false));
    rig.start(millis(1500));
    EXPECT_TRUE(rig.lcd.backlightOn());
    EXPECT_TRUE(rig.shows(0, 0, LCD_WHITE)) << "the first target, top left";
    EXPECT_EQ(rig.text(FONT_FRAN, LCD_WHITE, 10, 110), "Tap top left point");
    EXPECT_EQ(rig.count(LCD_RED), 0) << "no start-up screen";
    rig.screenshot("boot-touch-calibration");

    tap(rig, 0, 0);
    tap(rig, 319, 0);
    tap(rig, 319, 239);
    tap(rig, 0, 239);
    EXPECT_TRUE(rig.shows(0, 239, LCD_GREEN)) << "the last target turned green";
    EXPECT_EQ(rig.text(FONT_FRAN, LCD_WHITE, 0, 150), "Saved! Now try to draw to see the touchscreen works OK.");

    const int strokes[][2] = {{160, 120}, {40, 60}, {280, 200}};
    for (const auto& [x, y] : strokes)
    {
        tap(rig, x, y);
        bool near = false;
        for (int dy = -2; dy <= 2; dy++)
            for (int dx = -2; dx <= 2; dx++)
                near |= rig.shows(x + dx, y + dy, kPurple);
        EXPECT_TRUE(near) << "drawing test at " << x << "," << y;
    }
    rig.screenshot("boot-drawing-test");

    // The window never gives way to the window cycle: after a long while it still draws.
    rig.run(seconds(5));
    EXPECT_GT(rig.count(kPurple), 0);
    EXPECT_EQ(rig.count(LCD_RED), 0);
}

TEST(Boot, StartupScreenThenConfigurationThenTheWindowCycle)
{
    Rig rig;
    rig.start(millis(1200));
    EXPECT_EQ(rig.text(FONT_CONSBIG, LCD_RED, 100, 60), "Q O R A X");
    EXPECT_EQ(rig.text(FONT_FRANBIG, LCD_CYAN, 27, 100), "antenna analyzer v 2.12");
    rig.expectGolden(kGolden, "boot-startup-screen");

    rig.run(millis(600));
    EXPECT_EQ(rig.count(LCD_CYAN), 0) << "the start-up screen is gone";
    EXPECT_EQ(rig.text(FONT_FRANBIG, LCD_WHITE, 0, 0), "Use calibration file: < None >");
    EXPECT_EQ(rig.text(FONT_FRANBIG, LCD_WHITE, 0, 50), "Clock calibration...");
    EXPECT_EQ(rig.text(FONT_FRANBIG, LCD_GREEN, 130, 200), "Exit");
    rig.expectGolden(kGolden, "boot-configuration");

    // Its exit row leads into the window cycle, which it never comes back to.
    tap(rig, 60, 225);
    rig.run(millis(500));
    EXPECT_EQ(rig.text(FONT_FRANBIG, LCD_WHITE, 0, 0), "");
    EXPECT_EQ(rig.text(FONT_FRAN, LCD_BLUE, 40, 0).rfind("VSWR graph: ", 0), 0u) << "the panoramic window";
    rig.screenshot("boot-window-cycle");
}

TEST(Boot, FingerOnThePanelAtPowerOnAsksForANewCalibration)
{
    Rig rig;
    rig.touch.press(160, 120, 0, millis(600));
    rig.start(millis(1500));
    EXPECT_EQ(rig.count(LCD_RED), 0) << "no start-up screen";
    EXPECT_TRUE(rig.shows(0, 0, LCD_WHITE)) << "the first calibration target";
    EXPECT_EQ(rig.text(FONT_FRAN, LCD_WHITE, 10, 110), "Tap top left point");
}
