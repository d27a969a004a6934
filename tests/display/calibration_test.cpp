// The touch-screen calibration window, run on the firmware's thread and tapped by script.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "calibration_rig.h"
#include "display_rig.h"
#include "lcd/font.h"
#include "window/TouchScreenCalibration.h"

using namespace vboard;

namespace
{
// Starts from the default panel and applies one change, so a case states only what differs.
// Lambdas without captures convert to the function pointer, which lets the parameter list below
// build panels in place.
TouchPanel panelWith(void (*change)(TouchPanel&))
{
    TouchPanel panel;
    change(panel);
    return panel;
}

// Within the panel's noise of what perfect taps on the targets would store.
void expectIdealRecord(const TSCAL_PARAMS& stored, const TouchPanel& panel)
{
    const TouchCalibration ideal = idealCalibration(panel);
    EXPECT_EQ(stored.reversed_xy, ideal.reversed_xy);
    EXPECT_EQ(stored.invert_x, ideal.invert_x);
    EXPECT_EQ(stored.invert_y, ideal.invert_y);
    EXPECT_NEAR(stored.xmin, ideal.xmin, panel.noise);
    EXPECT_NEAR(stored.xmax, ideal.xmax, panel.noise);
    EXPECT_NEAR(stored.ymin, ideal.ymin, panel.noise);
    EXPECT_NEAR(stored.ymax, ideal.ymax, panel.noise);
    // The spans are compared exactly, without the noise margin, because they must agree with the
    // limits in the same record.
    EXPECT_EQ(stored.xbw, stored.xmax - stored.xmin);
    EXPECT_EQ(stored.ybw, stored.ymax - stored.ymin);
}

struct PanelCase
{
    const char* name;
    TouchPanel panel;
};

class CalibrationOfPanel : public ::testing::TestWithParam<PanelCase>
{
};

// Calibrates by tapping the corners, then uses the drawing test that follows in the same window to
// check that the record turns raw readings back into screen positions.
TEST_P(CalibrationOfPanel, CornerTapsGiveARecordThatMapsTapsBackToWhereTheyWere)
{
    const TouchPanel& panel = GetParam().panel;
    CalibrationRig rig(panel);
    rig.tapTargets();

    expectIdealRecord(storedTouchRecord(rig.board), panel);
    EXPECT_TRUE(TSCAL_IsCalibrated());

    // The drawing test paints where the panel is touched.
    const int places[][2] = {{160, 120}, {20, 30}, {300, 220}, {5, 232}, {316, 6}, {80, 200}};
    for (const auto& [x, y] : places)
    {
        SCOPED_TRACE(testing::Message() << "tap at (" << x << ", " << y << ")");
        // Paint from earlier taps stays on the screen, so only pixels that turned purple between
        // the two snapshots belong to this tap.
        const std::set<Pixel> before = pixelsOf(rig.lcd, LCD_PURPLE);
        rig.tap(x, y);
        const std::set<Pixel> after = pixelsOf(rig.lcd, LCD_PURPLE);
        std::set<Pixel> painted;
        for (const Pixel& p : after)
            if (!before.count(p))
                painted.insert(p);
        ASSERT_FALSE(painted.empty());
        // The larger of the two offsets is limited to 2, so the paint must lie in a 5 by 5 square
        // around the tap.
        for (const auto& [px, py] : painted)
            EXPECT_LE(std::max(std::abs(px - x), std::abs(py - y)), 2) << "painted (" << px << ", " << py << ")";
    }

    // A stroke drawn slowly from (40, 160) to (280, 100) leaves a trail along it.
    const std::set<Pixel> beforeStroke = pixelsOf(rig.lcd, LCD_PURPLE);
    // The finger moves one pixel right and a quarter pixel up every 2 ms. It reaches (280, 100) at
    // 480 ms and lifts at 481 ms, and the 600 ms run leaves time to draw the rest.
    const Picos start = rig.board.now();
    for (int i = 0; i <= 240; i++)
        rig.touch.hold(40 + i, 160 - i / 4.0, start + millis(2 * i));
    rig.touch.release(start + millis(481));
    rig.board.runFor(millis(600));
    size_t trail = 0;
    for (const auto& [px, py] : pixelsOf(rig.lcd, LCD_PURPLE))
        if (!beforeStroke.count({px, py}))
        {
            trail++;
            // Distance from the stroke's line x + 4y = 680, inside its ends.
            EXPECT_LE(std::abs(px + 4 * py - 680) / std::sqrt(17.0), 2.0) << "(" << px << ", " << py << ")";
            // The stroke runs from x = 40 to x = 280, and both ends get the same two pixels of
            // tolerance as the distance from the line.
            EXPECT_GE(px, 38);
            EXPECT_LE(px, 282);
        }
    // Without a minimum length the checks in the loop would also pass on an empty trail.
    EXPECT_GT(trail, 60u);

    EXPECT_TRUE(rig.board.faults().empty());
    saveScreenshot(rig.lcd, std::string("drawing-test-") + GetParam().name);
}

// Together the panels cover exchanged axes, a falling axis and both at once. The case name is used
// for the test's name and for its screenshot, so it must be unique and contain only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Panels, CalibrationOfPanel,
    ::testing::Values(PanelCase{"swapped_axes", panelWith([](TouchPanel& p) {
                                    p.swapped = true;
                                    p.x = {350, 3300, false};
                                    p.y = {420, 3250, false};
                                })},
                      PanelCase{"inverted_x", panelWith([](TouchPanel& p) { p.x.inverted = true; })},
                      PanelCase{"swapped_and_inverted_y", panelWith([](TouchPanel& p) {
                                    p.swapped = true;
                                    p.y.inverted = true;
                                })}),
    [](const auto& info) { return std::string(info.param.name); });

// A panel reading ten counts per pixel from 0 on both axes, without noise, so that a tap
// can be placed at the raw readings a case needs.
TouchPanel tenCountsPerPixel()
{
    TouchPanel panel;
    // The far edges are pixels 319 and 239, so the limits are 319 * 10 = 3190 and 239 * 10 = 2390.
    panel.x = {0, 3190, false};
    panel.y = {0, 2390, false};
    panel.noise = 0;
    return panel;
}

TEST(CalibrationWindow, RecordFollowsTheFourReadings)
{
    struct Case
    {
        const char* name;
        // The index follows the order of the targets: top left, top right, lower right, lower
        // left.
        uint16_t x[4], y[4]; // channels 001 and 101 at the four taps
        TSCAL_PARAMS expected;
    };
    // In the third case channel 001 is high for the two top taps and low for the two bottom ones,
    // so it measures the vertical axis. The axes are swapped, xmin and xmax come from channel 101
    // (300 and 3700), ymin and ymax from channel 001 (350 and 3650, a span of 3300), and invert_y
    // is set because the top reads high. The cases with 1499 and 1500 pin the boundary between low
    // and high.
    const Case cases[] = {
        {"x rises left to right", {300, 3700, 3700, 300}, {300, 300, 3700, 3700},
         {300, 3700, 300, 3700, 0, 0, 0, 3400, 3400}},
        {"x falls left to right", {3700, 300, 300, 3700}, {300, 300, 3700, 3700},
         {300, 3700, 300, 3700, 0, 1, 0, 3400, 3400}},
        {"x splits top and bottom: swapped", {3600, 3650, 400, 350}, {300, 3700, 3650, 350},
         {300, 3700, 350, 3650, 1, 0, 1, 3400, 3300}},
        {"1500 counts as high, 1499 as low", {1500, 1500, 1499, 1499}, {200, 3000, 3000, 200},
         {200, 3000, 1499, 1500, 1, 0, 1, 2800, 1}},
        {"low on top, high at the bottom: swapped", {1499, 1499, 1500, 1500}, {200, 3000, 3000, 200},
         {200, 3000, 1499, 1500, 1, 0, 0, 2800, 1}},
        {"no split: left as measured", {300, 3700, 300, 3700}, {300, 300, 3700, 3700},
         {300, 3700, 300, 3700, 0, 0, 0, 3400, 3400}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new board for each case keeps one case's record from reaching the next.
        CalibrationRig rig(tenCountsPerPixel());
        CalibrationRig::Places places;
        for (int k = 0; k < 4; k++)
        {
            // Raw 3700 becomes position 370, beyond the screen's edge. The case depends on the
            // panel model continuing its straight line there.
            places[k][0] = c.x[k] / 10.0;
            places[k][1] = c.y[k] / 10.0;
        }
        rig.tapFour(places);
        const TSCAL_PARAMS s = storedTouchRecord(rig.board);
        const TSCAL_PARAMS& e = c.expected;
        EXPECT_EQ(s.reversed_xy, e.reversed_xy);
        EXPECT_EQ(s.invert_x, e.invert_x);
        EXPECT_EQ(s.invert_y, e.invert_y);
        EXPECT_EQ(s.xmin, e.xmin);
        EXPECT_EQ(s.xmax, e.xmax);
        EXPECT_EQ(s.ymin, e.ymin);
        EXPECT_EQ(s.ymax, e.ymax);
        EXPECT_EQ(s.xbw, e.xbw);
        EXPECT_EQ(s.ybw, e.ybw);
    }
}

// Checks each prompt on a fresh board, after the taps that lead up to it. The last prompt is one
// letter shorter than the one before, so text drawn over it without clearing could leave white
// pixels past its end.
TEST(CalibrationWindow, EachPromptLeavesNothingOfTheOneBefore)
{
    const char* const prompts[] = {"Tap top left point", "Tap top right point", "Tap lower right point",
                                   "Tap lower left point"};
    struct _fontparams font;
    FONT_GetParams(FONT_FRAN, &font);
    for (int k = 0; k < 4; k++)
    {
        SCOPED_TRACE(prompts[k]);
        CalibrationRig rig{TouchPanel{}};
        // Time stands still while the taps are queued, so they fall at 1 s, 2 s and so on. Running
        // k + 1 seconds then stops after tap k has been answered and with the next target still
        // waiting.
        for (int done = 0; done < k; done++)
            rig.touch.press(CalibrationRig::kTargets[done][0], CalibrationRig::kTargets[done][1],
                            rig.board.now() + seconds(done + 1), CalibrationRig::kTapLength);
        rig.board.runFor(seconds(k + 1));

        // Glyphs take the columns after their left edge.
        const int last = 10 + FONT_GetStrPixelWidth(FONT_FRAN, prompts[k]);
        int inside = 0;
        for (const auto& [x, y] : pixelsOf(rig.lcd, LCD_WHITE))
            if (y >= 110 && y <= 110 + font.charHeight)
            {
                EXPECT_LE(x, last) << "(" << x << ", " << y << ")";
                inside++;
            }
        // Makes sure that the band holds the prompt at all; a blank band would pass the column
        // check.
        EXPECT_GT(inside, 0);
    }
}

// The finger rests in the middle of the screen for the first two seconds. Had the window taken it
// for the top left corner, (160, 120) would have shifted the limits far outside the noise.
TEST(CalibrationWindow, AFingerHeldAtStartIsNotTakenForTheFirstCorner)
{
    const TouchPanel panel;
    CalibrationRig rig(panel);
    rig.touch.press(160, 120, 0, seconds(2));
    rig.board.runFor(seconds(2));
    rig.tapTargets();
    expectIdealRecord(storedTouchRecord(rig.board), panel);
}

TEST(CalibrationWindow, StoredRecordCountsWhenItsXminIsAPossibleReading)
{
    struct Case
    {
        uint32_t xmin;
        bool calibrated;
    };
    // The readings have 12 bits, so 4095 is the largest possible one. Zero marks the record
    // cleared at the start of a calibration, and all ones is what erased flash reads as.
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{4095, true}, Case{4096, false}, Case{0xFFFFFFFF, false}})
    {
        SCOPED_TRACE(c.xmin);
        Rig rig{driverRig()};
        // All other fields stay zero, so the answer can depend only on xmin.
        TSCAL_PARAMS record{};
        record.xmin = c.xmin;
        storeTouchRecord(rig.board, record);
        EXPECT_EQ(TSCAL_IsCalibrated(), c.calibrated);
    }
}

TEST(CalibrationWindow, PowerLostBeforeTheRecordIsSavedLeavesThePanelUncalibrated)
{
    // Each run starts from a good record, as when a finger held at start-up asks for a
    // new calibration.
    const TouchPanel panel;
    const TouchCalibration good = idealCalibration(panel);
    struct Case
    {
        const char* name;
        void (*cut)(CalibrationRig&);
        bool calibratedAfter;
    };
    // Each cut ends the run at a different point. In the first case two corners have been tapped
    // and the window still waits for the third, so flash holds only the zeroed record. The last
    // case, with no cut, shows that the same procedure otherwise ends calibrated.
    const Case cases[] = {
        {"switched off after two taps",
         [](CalibrationRig& rig) {
             rig.touch.press(0, 0, rig.board.now() + seconds(1), CalibrationRig::kTapLength);
             rig.touch.press(319, 0, rig.board.now() + seconds(2), CalibrationRig::kTapLength);
             rig.board.runFor(seconds(3));
             rig.board.powerOff();
         },
         false},
        {"power fails while the page is erased for the record",
         [](CalibrationRig& rig) {
             rig.board.runFor(seconds(1)); // past the zeroed record
             // The fault is armed after the first save, so the next erase it can hit is the one
             // for the final record.
             rig.board.flash().injectFault(FlashOp::Erase, 1, FlashFault::PowerCut);
             rig.tapTargets();
         },
         false},
        {"power fails while the record's first word is programmed",
         [](CalibrationRig& rig) {
             rig.board.runFor(seconds(1));
             rig.board.flash().injectFault(FlashOp::Program, 1, FlashFault::PowerCut);
             rig.tapTargets();
         },
         false},
        {"power stays on", [](CalibrationRig& rig) { rig.tapTargets(); }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Carries the flash contents from one board to the next: a board with the good record, the
        // interrupted calibration, then the next power-on.
        PersistentState state;
        {
            Board before;
            TSCAL_PARAMS record;
            // The ideal calibration's words are laid out like the stored record, so they can be
            // copied over it directly.
            std::memcpy(&record, good.words().data(), sizeof record);
            storeTouchRecord(before, record);
            state = before.persistentState();
        }
        {
            CalibrationRig rig(panel, state);
            c.cut(rig);
            state = rig.board.persistentState();
        }
        Rig after(driverRig(state)); // the next power-on
        EXPECT_EQ(TSCAL_IsCalibrated(), c.calibratedAfter);
    }
}

// Both saves, the zeroed record at the start and the final one, cut at each of their
// erases and half-word programs in turn: the next power-on must ask for calibration.
TEST(CalibrationWindow, PowerLostAtAnyStepOfTheSavesLeavesThePanelUncalibrated)
{
    const TouchPanel panel;
    // An undisturbed run first counts the flash operations, so that the loop below can cut at each
    // of them.
    unsigned erases, programs;
    {
        CalibrationRig rig(panel);
        rig.tapTargets();
        erases = rig.board.flash().erases();
        programs = rig.board.flash().programs();
    }
    // Two saves, each an erase and the record in half-words.
    ASSERT_EQ(erases, 2u);
    // A different count would mean that the steps below no longer match the two saves.
    ASSERT_EQ(programs, 2 * sizeof(TSCAL_PARAMS) / 2);

    struct Step
    {
        FlashOp op;
        unsigned nth;
    };
    std::vector<Step> steps;
    // Faults are numbered from 1, so n = 1 cuts the first operation.
    for (unsigned n = 1; n <= erases; n++)
        steps.push_back({FlashOp::Erase, n});
    for (unsigned n = 1; n <= programs; n++)
        steps.push_back({FlashOp::Program, n});
    for (const Step& step : steps)
    {
        SCOPED_TRACE(testing::Message() << (step.op == FlashOp::Erase ? "erase " : "program ") << step.nth);
        PersistentState state;
        {
            CalibrationRig rig(panel);
            // Armed before the taps run the board, so the count includes the zeroed record's save
            // as well as the final one.
            rig.board.flash().injectFault(step.op, step.nth, FlashFault::PowerCut);
            rig.tapTargets();
            // If the cut never came, the calibration would finish and the last check would say
            // nothing about this step.
            ASSERT_FALSE(rig.board.stopReason().empty()) << "the cut came";
            state = rig.board.persistentState();
        }
        Rig after(driverRig(state)); // the next power-on
        EXPECT_FALSE(TSCAL_IsCalibrated());
    }
}
} // namespace
