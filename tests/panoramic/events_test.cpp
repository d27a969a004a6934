// The panoramic window's touch regions and its F1 / span dialog, tapped by script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lcd/LCD.h"
#include "panoramic_rig.h"

using namespace vboard;

namespace
{
// Indexed by graph number, in the order the taps cycle through. They hold only while F1 and span
// are 14000 kHz and 500 kHz, the defaults the window takes when a test stores nothing beforehand.
const char* const kTitles[] = {"VSWR graph: 14000 kHz + 500 kHz", "R/X graph: 14000 kHz + 500 kHz",
                               "Smith chart: 14000 kHz + 500 kHz, red pt. is end"};

// The Smith chart's title starts at x = 0 and the other two at the plot's left edge, so where to
// read depends on the graph expected.
std::string shownTitle(const PanoramicRig& rig, int graph) { return graph == 2 ? rig.smithTitle() : rig.graphTitle(); }

std::string dialogTitle(const PanoramicRig& rig) { return rig.text(FONT_FRANBIG, LCD_WHITE, 30, 5); }

// One window takes the whole table, with taps on both sides of the region borders: in the middle
// rows x = 70 does nothing, 71 and 249 change the graph, and 250 does nothing again.
TEST(PanoramicWindow, EachRegionActsUpToItsEdgesAndTheGapsDoNothing)
{
    enum Effect
    {
        Nothing,
        NextGraph,
        Dialog,
        Leaves,
    };
    struct Case
    {
        int x, y;
        Effect effect;
    };
    // In order: the graph shown carries from one tap to the next.
    const Case cases[] = {
        {0, 0, Dialog},      {319, 79, Dialog},    {160, 80, Nothing},   {160, 90, Nothing},
        {0, 91, Nothing},    {49, 170, Nothing},   {50, 120, Nothing},   {70, 120, Nothing}, // no sweep yet
        {71, 91, NextGraph}, {249, 170, NextGraph}, {250, 120, Nothing}, {270, 120, Nothing},
        {271, 91, Nothing},  {319, 170, Nothing},  {160, 171, Nothing},  {160, 180, Nothing},
        {140, 181, Nothing}, {180, 239, Nothing},  {0, 181, Leaves},     {139, 239, Leaves},
    };
    PanoramicRig rig;
    rig.start();
    int graph = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "tap at (" << c.x << ", " << c.y << ")");
        const RgbImage before = rig.lcd.image();
        const int exitsBefore = rig.exits();
        rig.tap(c.x, c.y);
        switch (c.effect)
        {
        case Nothing:
            // The whole screen is compared, so any pixel left changed counts as a reaction even if
            // the title is the same.
            EXPECT_TRUE(rig.lcd.image() == before);
            break;
        case NextGraph:
            // The two taps of this kind take the number from 0 to 1 and then 2, where it stays
            // through the gaps that follow until a visit ends.
            graph = (graph + 1) % 3;
            EXPECT_EQ(shownTitle(rig, graph), kTitles[graph]);
            break;
        case Dialog:
            EXPECT_EQ(dialogTitle(rig), "Select F1 and bandspan");
            // Without this the dialog would still be open for the next tap of the table.
            rig.tap(250, 220); // Cancel
            EXPECT_EQ(shownTitle(rig, graph), kTitles[graph]);
            break;
        case Leaves:
            EXPECT_EQ(rig.exits(), exitsBefore + 1);
            rig.board.runFor(millis(800));
            graph = 0; // each visit starts with the VSWR graph
            EXPECT_EQ(shownTitle(rig, graph), kTitles[graph]);
            break;
        }
    }
    EXPECT_TRUE(rig.board.faults().empty());
}

// Four polls step 0, 1, 2, 0, 1 and end on R/X; two more pass the Smith chart and end on VSWR. One
// change per press would show the Smith chart after the second tap instead.
TEST(PanoramicWindow, HeldFingerRepeatsTheGraphChangeOnEveryPoll)
{
    PanoramicRig rig;
    rig.start();
    rig.tap(160, 130, 4);
    EXPECT_EQ(rig.graphTitle(), kTitles[1]);
    rig.tap(160, 130, 2);
    EXPECT_EQ(rig.graphTitle(), kTitles[0]);
}

TEST(PanoramicWindow, LeavesOnlyWhenTheFingerIsLiftedAndComesBackAfterTheNextRelease)
{
    PanoramicRig rig;
    rig.start();
    rig.touch.hold(60, 210, rig.board.now());
    // A full second in the region that leaves: the press alone must not end the window.
    rig.board.runFor(seconds(1));
    EXPECT_EQ(rig.exits(), 0);
    rig.touch.release(rig.board.now());
    rig.board.runFor(millis(20));
    EXPECT_EQ(rig.exits(), 1);

    // A finger down while the window opens again keeps it at its first screen.
    rig.touch.hold(60, 210, rig.board.now() + millis(100));
    // Much longer than the 800 ms that bring the window back elsewhere, so a first screen still
    // showing means it is waiting for the finger.
    rig.board.runFor(seconds(2));
    EXPECT_EQ(rig.text(FONT_FRANBIG, LCD_WHITE, 20, 60), "Panoramic scan mode");
    EXPECT_EQ(rig.graphTitle(), "");
    rig.touch.release(rig.board.now());
    rig.board.runFor(millis(300));
    EXPECT_EQ(rig.graphTitle(), kTitles[0]);
    // The finger rested in the region that leaves, yet lifting it only let the window go on; it is
    // not a second exit.
    EXPECT_EQ(rig.exits(), 1);
}

// Regions of the dialog, away from their edges.
struct Tap
{
    int x, y;
};
constexpr Tap kSpanDown{60, 40}, kSpanUp{250, 40}, kSpanMiddle{160, 40};
constexpr Tap kF1Down{60, 115}, kF1Up{250, 115}, kF1Middle{160, 115};
constexpr Tap kSet144{160, 165}, kAboveSet144{160, 145}, kBelowSet144{160, 190};
constexpr Tap kOk{60, 220}, kCancel{250, 220}, kOkRowMiddle{160, 220};

std::string spanLine(const PanoramicRig& rig) { return rig.text(FONT_CONSBIG, LCD_BLUE, 0, 50); }
std::string f1Line(const PanoramicRig& rig) { return rig.text(FONT_CONSBIG, LCD_BLUE, 0, 100); }

// A failed ASSERT returns from this helper only, so the calling test carries on with its taps.
void openDialog(PanoramicRig& rig)
{
    rig.tap(10, 10);
    ASSERT_EQ(dialogTitle(rig), "Select F1 and bandspan");
}

TEST(PanoramicDialog, ArrowsStepF1AndSpanWithinTheirLimitsAndOkStoresThem)
{
    struct Case
    {
        const char* name;
        uint32_t f1;
        uint16_t span;
        std::vector<Tap> taps;
        const char* spanShown;
        const char* f1Shown;
        Tap leave;
        uint32_t f1After;
        uint16_t spanAfter;
        const char* title;
    };
    // In the third case the 144 MHz button gives F1 143000 and span code 4, the span arrow is
    // ignored, and F1 up goes to 55000 with code 4 kept. In the fourth, both span taps at 143000
    // are ignored; after F1 down the last one takes code 4 to 3.
    const Case cases[] = {
        {"a step down from 100 kHz does nothing", 100, 0, {kF1Down}, "250 kHz", "100", kOk, 100, 0,
         "VSWR graph: 100 kHz + 250 kHz"},
        {"steps up stop at 55000 kHz", 54900, 1, {kF1Up, kF1Up}, "500 kHz", "55000", kOk, 55000, 1,
         "VSWR graph: 55000 kHz + 500 kHz"},
        {"144 MHz, then F1 up", 14000, 1, {kSet144, kSpanUp, kF1Up}, "5 MHz", "55000", kOk, 55000, 4,
         "VSWR graph: 55000 kHz + 5 MHz"},
        {"the span is fixed until F1 leaves 144 MHz", 143000, 4, {kSpanUp, kSpanDown, kF1Down, kSpanDown},
         "2.5 MHz", "55000", kOk, 55000, 3, "VSWR graph: 55000 kHz + 2.5 MHz"},
        {"the span wraps upwards", 14000, 6, {kSpanUp}, "250 kHz", "14000", kOk, 14000, 0,
         "VSWR graph: 14000 kHz + 250 kHz"},
        {"the span wraps downwards", 14000, 0, {kSpanDown}, "25 MHz", "14000", kOk, 14000, 6,
         "VSWR graph: 14000 kHz + 25 MHz"},
        {"Cancel keeps what was there", 7000, 2, {kF1Up, kSpanUp, kSet144}, "5 MHz", "143000", kCancel, 7000, 2,
         "VSWR graph: 7000 kHz + 1.25 MHz"},
        {"the middles and the gaps do nothing", 14000, 1,
         {kSpanMiddle, kF1Middle, kOkRowMiddle, kAboveSet144, kBelowSet144}, "500 kHz", "14000", kOk, 14000, 1,
         "VSWR graph: 14000 kHz + 500 kHz"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PanoramicRig rig;
        // Must come before the start, since the window reads the registers on entry. F1 has to be
        // a value it accepts, or the defaults would replace the case's settings.
        rig.storeSettings(c.f1, c.span);
        rig.start();
        openDialog(rig);
        for (const Tap& t : c.taps)
            rig.tap(t.x, t.y);
        // A long line loses the characters that would cross the right edge.
        EXPECT_EQ(spanLine(rig), std::string("<<  <  Span: ") + c.spanShown + "  >  >>");
        // rfind from position 0 can match only at the start, which makes this a prefix test that
        // tolerates the cut-off end.
        EXPECT_EQ(f1Line(rig).rfind(std::string("<<  <  F1: ") + c.f1Shown + " kHz  >", 0), 0u) << f1Line(rig);
        EXPECT_EQ(dialogTitle(rig), "Select F1 and bandspan");
        rig.tap(c.leave.x, c.leave.y);
        EXPECT_EQ(rig.graphTitle(), c.title);
        EXPECT_EQ(rig.storedF1(), c.f1After);
        EXPECT_EQ(rig.storedSpan(), c.spanAfter);
        EXPECT_TRUE(rig.board.faults().empty());
    }
}

TEST(PanoramicDialog, HeldF1ArrowSpeedsUpAndHeldSpanArrowKeepsItsPace)
{
    PanoramicRig rig;
    rig.storeSettings(1000, 1);
    rig.start();
    openDialog(rig);

    // Index of the poll that makes the first step: the count before the tap is where the next
    // entry goes.
    const size_t first = rig.pollsSeen().size();
    // 25 steps of 100 kHz take F1 from 1000 to 3500 kHz.
    rig.tap(kF1Up.x, kF1Up.y, 25);
    EXPECT_EQ(f1Line(rig), "<<  <  F1: 3500 kHz  >  >>");
    // A reference, so it also sees the polls added by the span tap below; indices stay valid when
    // the vector grows.
    const std::vector<Picos>& polls = rig.pollsSeen();
    // After the poll with the n-th step: 150 ms up to the 9th, 30 ms to the 19th, then
    // only the time to read the panel and redraw the line.
    for (size_t n = 1; n < 25; n++)
    {
        SCOPED_TRACE(testing::Message() << "after step " << n);
        const Picos gap = polls[first + n] - polls[first + n - 1];
        const Picos pause = n <= 9 ? millis(150) : n <= 19 ? millis(30) : 0;
        EXPECT_GE(gap, pause);
        EXPECT_LE(gap, pause + millis(15));
    }

    const size_t spanFirst = rig.pollsSeen().size();
    // Three steps from code 1: 1.25, 2.5, then 5 MHz. Three polls leave two gaps to check.
    rig.tap(kSpanUp.x, kSpanUp.y, 3);
    EXPECT_EQ(spanLine(rig), "<<  <  Span: 5 MHz  >  >>");
    for (size_t n = 1; n < 3; n++)
    {
        const Picos gap = polls[spanFirst + n] - polls[spanFirst + n - 1];
        EXPECT_GE(gap, millis(250));
        EXPECT_LE(gap, millis(265));
    }
}

TEST(PanoramicDialog, CancelBringsTheSweepBackAndOkRewritesTheSettingsAndDropsIt)
{
    PanoramicRig rig;
    rig.start();
    rig.scan();
    // The cursor starts at point 125 and points are 500 / 250 = 2 kHz apart, so one step left
    // reads 14.000 + 124 * 0.002 = 14.248 MHz.
    rig.tap(25, 130); // cursor to point 124
    ASSERT_EQ(rig.readout().substr(0, 8), "F 14.248");
    const RgbImage swept = rig.lcd.image();

    openDialog(rig);
    rig.rig.expectGolden(QORAX_PANORAMIC_GOLDEN_DIR, "dialog");
    rig.tap(kF1Up.x, kF1Up.y);
    rig.tap(kSpanUp.x, kSpanUp.y);
    rig.tap(kCancel.x, kCancel.y);
    // Trace, cursor and read-out must all return, although F1 and span were both changed in the
    // dialog.
    EXPECT_TRUE(rig.lcd.image() == swept);
    EXPECT_EQ(rig.storedF1(), 14000u);
    EXPECT_EQ(rig.storedSpan(), 1u);

    // OK without changes writes the settings again, whatever the registers hold by then.
    rig.storeSettings(0, 0);
    openDialog(rig);
    rig.tap(kOk.x, kOk.y);
    // The registers held zeros, so these values come from the window's own copy; writing only on a
    // change would leave the zeros.
    EXPECT_EQ(rig.storedF1(), 14000u);
    EXPECT_EQ(rig.storedSpan(), 1u);
    EXPECT_EQ(rig.graphTitle(), "VSWR graph: 14000 kHz + 500 kHz");
    EXPECT_EQ(rig.count(LCD_GREEN), 0);
    EXPECT_EQ(rig.count(LCD_YELLOW), 0) << "no cursor markers, no read-out";

    // The cursor keeps its place for the next visit's sweep.
    rig.tap(60, 210);
    EXPECT_EQ(rig.exits(), 1);
    rig.board.runFor(millis(800));
    rig.scan();
    // No cursor tap since the new sweep: a cursor put back to its starting point 125 would read
    // 14.250.
    EXPECT_EQ(rig.readout().substr(0, 8), "F 14.248");
    EXPECT_TRUE(rig.board.faults().empty());
}
} // namespace
