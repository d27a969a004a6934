// The whole firmware started on the assembled instrument, as a person meets it.
#include <gtest/gtest.h>

#include <string>

#include "firmware_image.h"
#include "instrument.h"
#include "lcd/LCD.h"
#include "png_file.h"

using namespace vboard;

namespace
{
constexpr uint16_t kPurple = 63519;

class BootTest : public ::testing::Test
{
protected:
    explicit BootTest(bool calibrated = false)
        : board(qorax_host::withFirmware()), instrument(board, qorax_sim::InstrumentConfig{})
    {
        if (calibrated)
            instrument.storeIdealTouchCalibration();
    }
    void TearDown() override { EXPECT_TRUE(board.faults().empty()) << board.faults().front(); }

    void tap(double x, double y)
    {
        instrument.touch().press(x, y, board.now() + millis(5), millis(150));
        board.runFor(millis(400));
    }
    bool shows(int x, int y, uint16_t colour) { return instrument.lcd().content(x, y) == colour; }
    int countOf(uint16_t colour)
    {
        int n = 0;
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++)
                n += shows(x, y, colour);
        return n;
    }
    void screenshot(const std::string& name)
    {
        writePng(std::string(QORAX_SCREENSHOT_DIR) + "/" + name + ".png", instrument.lcd().image());
    }

    Board board;
    qorax_sim::Instrument instrument;
};

class CalibratedBootTest : public BootTest
{
protected:
    CalibratedBootTest() : BootTest(true) {}
};
} // namespace

TEST_F(BootTest, ErasedTouchPageLeadsToTheCalibrationWindowAndItsDrawingTest)
{
    board.boot();
    board.runFor(millis(1500));
    EXPECT_TRUE(instrument.lcd().backlightOn());
    EXPECT_TRUE(shows(0, 0, LCD_WHITE)) << "the first target, top left";
    EXPECT_EQ(countOf(LCD_RED), 0) << "no start-up screen";
    screenshot("boot-touch-calibration");

    tap(0, 0);
    tap(319, 0);
    tap(319, 239);
    tap(0, 239);
    EXPECT_TRUE(shows(0, 239, LCD_GREEN)) << "the last target turned green";

    const int strokes[][2] = {{160, 120}, {40, 60}, {280, 200}};
    for (const auto& [x, y] : strokes)
    {
        tap(x, y);
        bool near = false;
        for (int dy = -2; dy <= 2; dy++)
            for (int dx = -2; dx <= 2; dx++)
                near |= shows(x + dx, y + dy, kPurple);
        EXPECT_TRUE(near) << "drawing test at " << x << "," << y;
    }
    screenshot("boot-drawing-test");

    // The window never gives way to the window cycle: after a long while it still draws.
    board.runFor(seconds(5));
    EXPECT_GT(countOf(kPurple), 0);
    EXPECT_EQ(countOf(LCD_RED), 0);
}

TEST_F(CalibratedBootTest, StartupScreenThenConfigurationThenTheWindowCycle)
{
    board.boot();
    board.runFor(millis(1200));
    EXPECT_GT(countOf(LCD_RED), 200) << "the name in red";
    EXPECT_GT(countOf(LCD_CYAN), 200) << "the subtitle in cyan";
    screenshot("boot-startup-screen");

    board.runFor(millis(600));
    EXPECT_EQ(countOf(LCD_CYAN), 0) << "the start-up screen is gone";
    const int configuration = countOf(LCD_WHITE);
    EXPECT_GT(configuration, 500) << "the configuration window's texts";
    screenshot("boot-configuration");

    // Its exit row leads into the window cycle, which it never comes back to.
    tap(60, 225);
    board.runFor(millis(500));
    EXPECT_NE(countOf(LCD_WHITE), configuration);
    screenshot("boot-window-cycle");
}

TEST_F(CalibratedBootTest, FingerOnThePanelAtPowerOnAsksForANewCalibration)
{
    instrument.touch().press(160, 120, 0, millis(600));
    board.boot();
    board.runFor(millis(1500));
    EXPECT_EQ(countOf(LCD_RED), 0) << "no start-up screen";
    EXPECT_TRUE(shows(0, 0, LCD_WHITE)) << "the first calibration target";
}
