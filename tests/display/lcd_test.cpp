// The LCD driver on each of the three controllers, judged by what the glass shows.
#include <cmath>
#include <functional>
#include <vector>

#include "bsp/bsp.h"
#include "display_rig.h"
#include "firmware_board.h"
#include "rig.h"
#include "golden_image.h"
#include "lcd/LCD.h"
#include "lcd/font.h"
#include "tick.h"

using namespace vboard;

namespace
{
class LcdDriverTest : public FirmwareBoardTest, public ::testing::WithParamInterface<LcdControllerType>
{
protected:
    void SetUp() override
    {
        // The controller has to be on the board before LCD_Init talks to it, and the tick running
        // before it waits.
        lcd = &board.add<LcdController>(GetParam());
        startTick();
        BSP_Init();
        LCD_Init();
    }

    // The set holds the ink alone, so ink left over from an earlier shape must be cleared before
    // the next is judged.
    std::set<Pixel> drawn() const { return pixelsOf(*lcd, kInk); }
    void expectFullScreenWindow() const
    {
        // A driver that narrows the window for a shape has to widen it again, or the next one
        // could be cut. 0xEF00 is end column 239 (0xEF) over start column 0.
        if (GetParam() == LcdControllerType::Ssd1289)
        {
            EXPECT_EQ(lcd->reg(0x44), 0xEF00);
            EXPECT_EQ(lcd->reg(0x45), 0);
            EXPECT_EQ(lcd->reg(0x46), 319);
        }
        else
        {
            EXPECT_EQ(lcd->reg(0x50), 0);
            EXPECT_EQ(lcd->reg(0x51), 239);
            EXPECT_EQ(lcd->reg(0x52), 0);
            EXPECT_EQ(lcd->reg(0x53), 319);
        }
    }

    static constexpr LCDColor kInk = LCD_YELLOW;
    LcdController* lcd = nullptr;
};

TEST_P(LcdDriverTest, InitClearsThePowerOnNoiseAndLightsTheScreen)
{
    EXPECT_TRUE(lcd->displayOn());
    EXPECT_TRUE(lcd->backlightOn());
    EXPECT_EQ(pixelsOf(*lcd, LCD_BLACK).size(), 320u * 240u);
    expectFullScreenWindow();
}

TEST_P(LcdDriverTest, ShapesPaintExactlyTheirPixels)
{
    struct Case
    {
        const char* name;
        std::function<void()> draw;
        // The expected picture as a rule: it is asked for each of the 76800 pixels, and the set it
        // accepts must equal the set drawn, so a stray pixel fails as much as a missing one.
        std::function<bool(int x, int y)> painted;
    };
    const auto P = LCD_MakePoint;
    const Case cases[] = {
        {"fill of one pixel", [&] { LCD_FillRect(P(10, 20), P(10, 20), kInk); },
         [](int x, int y) { return x == 10 && y == 20; }},
        {"fill with reversed corners", [&] { LCD_FillRect(P(50, 60), P(40, 30), kInk); },
         [](int x, int y) { return x >= 40 && x <= 50 && y >= 30 && y <= 60; }},
        {"fill clamped to the corner", [&] { LCD_FillRect(P(300, 200), P(400, 300), kInk); },
         [](int x, int y) { return x >= 300 && y >= 200; }},
        {"fill of the whole screen", [&] { LCD_FillAll(kInk); }, [](int, int) { return true; }},
        {"pixel in the last corner", [&] { LCD_SetPixel(P(319, 239), kInk); },
         [](int x, int y) { return x == 319 && y == 239; }},
        {"pixels just off the right and bottom edges",
         [&] {
             // The last valid coordinates are 319 and 239. Unlike the far corner of a fill or the
             // end of a line, a pixel outside is dropped and not clamped.
             LCD_SetPixel(P(320, 0), kInk);
             LCD_SetPixel(P(0, 240), kInk);
         },
         [](int, int) { return false; }},
        {"line of one point", [&] { LCD_Line(P(10, 10), P(10, 10), kInk); },
         [](int x, int y) { return x == 10 && y == 10; }},
        {"horizontal line drawn leftwards", [&] { LCD_Line(P(30, 5), P(20, 5), kInk); },
         [](int x, int y) { return y == 5 && x >= 20 && x <= 30; }},
        {"vertical line clamped at the bottom", [&] { LCD_Line(P(7, 100), P(7, 999), kInk); },
         [](int x, int y) { return x == 7 && y >= 100; }},
        {"rectangle outline", [&] { LCD_Rectangle(P(20, 15), P(10, 10), kInk); },
         [](int x, int y) {
             // The corners are given in reverse; the border runs from (10, 10) to (20, 15) and the
             // inside stays unpainted.
             return x >= 10 && x <= 20 && y >= 10 && y <= 15 && (x == 10 || x == 20 || y == 10 || y == 15);
         }},
        // Worked from the algorithm by hand: the tie at x = 2 goes the way the line is drawn.
        {"short line drawn rightwards", [&] { LCD_Line(P(0, 0), P(4, 1), kInk); },
         [](int x, int y) { return x <= 4 && y == (x >= 3 ? 1 : 0); }},
        {"short line drawn leftwards", [&] { LCD_Line(P(4, 1), P(0, 0), kInk); },
         [](int x, int y) { return x <= 4 && y == (x >= 2 ? 1 : 0); }},
        {"short steep line drawn downwards", [&] { LCD_Line(P(0, 0), P(1, 4), kInk); },
         [](int x, int y) { return y <= 4 && x == (y >= 3 ? 1 : 0); }},
        {"circle of radius 0", [&] { LCD_Circle(P(100, 100), 0, kInk); }, [](int, int) { return false; }},
        {"circle of radius 1", [&] { LCD_Circle(P(100, 100), 1, kInk); },
         [](int x, int y) { return std::abs(x - 100) + std::abs(y - 100) == 1; }},
        {"circle of radius 2", [&] { LCD_Circle(P(100, 100), 2, kInk); },
         [](int x, int y) {
             // Three pixels on each of the four sides, 12 in all; the corners, 2 away on both
             // axes, are left out.
             const int ax = std::abs(x - 100), ay = std::abs(y - 100);
             return std::max(ax, ay) == 2 && std::min(ax, ay) <= 1;
         }},
        {"circle past the top-left corner lands on row and column 0", [&] { LCD_Circle(P(0, 0), 1, kInk); },
         [](int x, int y) { return (x == 0 && y <= 1) || (x == 1 && y == 0); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LCD_FillAll(LCD_BLACK);
        c.draw();
        std::set<Pixel> expected;
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++)
                if (c.painted(x, y))
                    expected.insert({x, y});
        EXPECT_EQ(drawn(), expected);
        expectFullScreenWindow();
    }
}

// A Bresenham line has one pixel per step along its longer axis, each on the pixel
// nearest to the ideal line, from one end to the other.
void expectStraightLine(const std::set<Pixel>& pixels, Pixel a, Pixel b)
{
    // a and b must differ, since the longer span is a divisor below. A wrong pixel count ends this
    // helper and not the calling test.
    const int dx = b.first - a.first, dy = b.second - a.second;
    // At 45 degrees neither axis is longer and y counts as the major one, which gives the same
    // result.
    const bool xMajor = std::abs(dx) > std::abs(dy);
    const int steps = std::max(std::abs(dx), std::abs(dy));
    ASSERT_EQ(pixels.size(), static_cast<size_t>(steps + 1));
    EXPECT_TRUE(pixels.count(a));
    EXPECT_TRUE(pixels.count(b));
    std::set<int> majors;
    for (const auto& [x, y] : pixels)
    {
        const int major = xMajor ? x : y;
        const int minor = xMajor ? y : x;
        majors.insert(major);
        // t is the share of the way from a to b, and the signs cancel for lines drawn backwards:
        // from (300, 10) to (10, 50), x = 155 gives -145 / -290 = 0.5 and an ideal y of 30.
        const double t = static_cast<double>(major - (xMajor ? a.first : a.second)) / (xMajor ? dx : dy);
        const double ideal = (xMajor ? a.second : a.first) + t * (xMajor ? dy : dx);
        // Half a pixel is a tie, which either neighbour may win; the small margin absorbs rounding
        // in double.
        EXPECT_LE(std::abs(minor - ideal), 0.5 + 1e-9) << "pixel (" << x << ", " << y << ")";
    }
    // Together with the count above, this rules out two pixels on one step making up for a missing
    // one.
    EXPECT_EQ(majors.size(), pixels.size()) << "one pixel per step";
}

TEST_P(LcdDriverTest, SlopedLinesAreStraightFromEndToEnd)
{
    const std::pair<Pixel, Pixel> lines[] = {
        {{0, 0}, {319, 239}},  // the screen's diagonal: 320 pixels, one per column
        {{5, 200}, {60, 10}},  // steep, upwards
        {{300, 10}, {10, 50}}, // shallow, leftwards
        {{0, 0}, {100, 100}},  // 45 degrees
    };
    for (const auto& [a, b] : lines)
    {
        SCOPED_TRACE(testing::Message() << "(" << a.first << ", " << a.second << ") to (" << b.first << ", "
                                        << b.second << ")");
        LCD_FillAll(LCD_BLACK);
        LCD_Line(LCD_MakePoint(a.first, a.second), LCD_MakePoint(b.first, b.second), kInk);
        expectStraightLine(drawn(), a, b);
        expectFullScreenWindow();
    }
}

TEST_P(LcdDriverTest, LinePastTheEdgeIsDrawnToTheClampedEndPoint)
{
    // The slope is that of the line to (319, 100): cutting the line to (500, 100) at the edge
    // would end near y = 64 instead.
    LCD_Line(LCD_MakePoint(0, 0), LCD_MakePoint(500, 100), kInk);
    const std::set<Pixel> clamped = drawn();
    LCD_FillAll(LCD_BLACK);
    LCD_Line(LCD_MakePoint(0, 0), LCD_MakePoint(319, 100), kInk);
    EXPECT_EQ(clamped, drawn());
    expectStraightLine(clamped, {0, 0}, {319, 100});
}

TEST_P(LcdDriverTest, CirclesAreSymmetricRingsOfTheirRadius)
{
    for (int r : {2, 7, 50})
    {
        SCOPED_TRACE(testing::Message() << "radius " << r);
        LCD_FillAll(LCD_BLACK);
        LCD_Circle(LCD_MakePoint(160, 120), (int16_t)r, kInk);
        const std::set<Pixel> ring = drawn();
        ASSERT_FALSE(ring.empty());
        for (const auto& [x, y] : ring)
        {
            const int dx = x - 160, dy = y - 120;
            EXPECT_LE(std::abs(std::hypot(dx, dy) - r), 0.5) << "(" << dx << ", " << dy << ")";
            // Mirroring left to right and across the diagonal is enough: both are tried for each
            // pixel of the ring, and together they produce the other symmetries of the eight
            // octants.
            for (const Pixel& mirror : {Pixel{160 - dx, 120 + dy}, Pixel{160 + dy, 120 + dx}})
                EXPECT_TRUE(ring.count(mirror)) << "mirror of (" << dx << ", " << dy << ")";
        }
    }
}

TEST_P(LcdDriverTest, PixelsReadBackAsWrittenAndInvertTwiceToThemselves)
{
    const LCDPoint p = LCD_MakePoint(123, 45);
    LCD_SetPixel(LCD_MakePoint(124, 45), 0x0F0F); // a neighbour the GRAM read runs past
    LCD_SetPixel(p, 0x1234);
    EXPECT_EQ(LCD_ReadPixel(p), 0x1234);

    // Inverting flips all 16 bits: 0x1234 becomes 0xEDCB. content looks into the model while
    // LCD_ReadPixel goes through the driver, so an error in reading cannot hide one in writing.
    LCD_InvertPixel(p);
    EXPECT_EQ(lcd->content(123, 45), 0xEDCB);
    EXPECT_EQ(LCD_ReadPixel(p), 0xEDCB);
    LCD_InvertPixel(p);
    EXPECT_EQ(lcd->content(123, 45), 0x1234);
    EXPECT_EQ(lcd->content(124, 45), 0x0F0F);
}

TEST_P(LcdDriverTest, PixelsOffTheScreenReadAsZero)
{
    // White everywhere makes the zero telling: a read that wrapped round to a pixel of the screen
    // would return LCD_WHITE.
    LCD_FillAll(LCD_WHITE);
    EXPECT_EQ(LCD_ReadPixel(LCD_MakePoint(319, 239)), LCD_WHITE);
    EXPECT_EQ(LCD_ReadPixel(LCD_MakePoint(320, 0)), 0);
    EXPECT_EQ(LCD_ReadPixel(LCD_MakePoint(0, 240)), 0);
}

INSTANTIATE_TEST_SUITE_P(Controllers, LcdDriverTest,
                         ::testing::Values(LcdControllerType::Ili9320, LcdControllerType::Ili9325,
                                           LcdControllerType::Ssd1289),
                         controllerName);

TEST(LcdPoint, NegativeCoordinatesBecomeZeroOthersAreCutTo16Bits)
{
    struct Case
    {
        int x, y;
        uint16_t ex, ey;
    };
    // 65539 keeps its low 16 bits, 3, and 70000 becomes 4464.
    for (const Case& c : {Case{-5, 10, 0, 10}, Case{10, -1, 10, 0}, Case{65536 + 3, 70000, 3, 70000 - 65536}})
    {
        const LCDPoint p = LCD_MakePoint(c.x, c.y);
        EXPECT_EQ(p.x, c.ex);
        EXPECT_EQ(p.y, c.ey);
    }
}

TEST(LcdBacklight, SwitchIsDrivenToTheLevelThePolarityStrapSelects)
{
    for (bool activeHigh : {false, true})
    {
        SCOPED_TRACE(activeHigh ? "strap fitted: active high" : "strap open: active low");
        RigOptions options = driverRig();
        options.instrument.lcd.backlightActiveHigh = activeHigh;
        Rig rig(options);
        rig.startDrivers();
        // The level shows what the driver put on PB5, backlightOn what the model makes of it under
        // the same strap.
        EXPECT_EQ(rig.board.gpio('B').level(5), activeHigh);
        EXPECT_TRUE(rig.lcd.backlightOn());
    }
}

// ---- initialisation, as the controller ends up ------------------------------------------

struct InitCase
{
    const char* name;
    LcdControllerType type;
    // Without a value the model answers with its own type's code. The two cases that set one
    // expect the ILI9325's pauses, so 0x9328 and 0 both have to lead to that sequence.
    std::optional<uint16_t> code;
    std::vector<int> waitsMs; // the pauses between register writes, in order
};

class LcdInitTest : public FirmwareBoardTest, public ::testing::WithParamInterface<InitCase>
{
};

// One picture for every controller: a frame on the screen's edge pixels, a diagonal from
// the top-left corner and a text, which a wrong scan direction or window would mirror,
// shift or cut.
void drawPattern()
{
    // The frame is symmetric and would look the same mirrored; the diagonal, the block and the
    // text lie off-centre and give a wrong direction away.
    LCD_Rectangle(LCD_MakePoint(0, 0), LCD_MakePoint(319, 239), LCD_WHITE);
    LCD_Line(LCD_MakePoint(1, 1), LCD_MakePoint(100, 60), LCD_RED);
    LCD_FillRect(LCD_MakePoint(250, 180), LCD_MakePoint(300, 220), LCD_GREEN);
    FONT_Write(FONT_FRAN, LCD_YELLOW, LCD_BLACK, 20, 100, "top left is here");
}

TEST_P(LcdInitTest, ControllerEndsOnWithTheScreenAddressedAsDrawn)
{
    const InitCase& c = GetParam();
    LcdControllerOptions options;
    options.type = c.type;
    options.deviceCode = c.code;
    LcdController& lcd = board.add<LcdController>(options);
    startTick();
    BSP_Init();
    std::vector<std::pair<Picos, bool>> resetEdges;
    // The watch starts after BSP_Init, so the edges recorded are those made during LCD_Init.
    board.gpio('E').watch(1, [&](bool level) { resetEdges.push_back({board.now(), level}); });
    const Picos start = board.now();
    LCD_Init();

    // High 100 ms, low 10 ms, high 10 ms before the first access.
    ASSERT_EQ(resetEdges.size(), 3u);
    EXPECT_TRUE(resetEdges[0].second);
    EXPECT_NEAR(toSeconds(resetEdges[1].first - resetEdges[0].first), 0.100, 1e-5);
    EXPECT_NEAR(toSeconds(resetEdges[2].first - resetEdges[1].first), 0.010, 1e-5);
    EXPECT_LT(resetEdges[0].first - start, micros(1));
    const auto& writes = lcd.registerWrites();
    ASSERT_FALSE(writes.empty());
    EXPECT_GE(writes[0].at - resetEdges[2].first, millis(10));

    // The pauses the controller saw between register writes: whole milliseconds of the
    // tick, as asked and no longer (the clear's GRAM writes, some 7.5 ms of bus time
    // between two register writes, are no pause).
    std::vector<int> waits;
    for (size_t n = 1; n < writes.size(); n++)
    {
        const Picos gap = writes[n].at - writes[n - 1].at;
        // A pause of 50 ms plus 4 us of bus time has a remainder of 4 us and is kept as 50; the
        // clear's 7.5 ms has one of 500 us and is dropped. Gaps under a millisecond are ordinary
        // register traffic.
        if (gap >= millis(1) && gap % millis(1) < micros(10))
            waits.push_back(static_cast<int>(gap / millis(1)));
    }
    EXPECT_EQ(waits, c.waitsMs);

    EXPECT_FALSE(lcd.inReset());
    EXPECT_TRUE(lcd.displayOn());
    // This has to come before drawPattern, which paints over the black.
    EXPECT_EQ(pixelsOf(lcd, LCD_BLACK).size(), 320u * 240u) << "cleared through a full-screen window";
    drawPattern();
    const std::pair<int, int> corners[] = {{0, 0}, {319, 0}, {0, 239}, {319, 239}};
    for (const auto& [x, y] : corners)
        EXPECT_EQ(lcd.content(x, y), LCD_WHITE) << x << ", " << y;
    // One golden image serves all five cases, so a controller set up with another orientation
    // cannot have a picture of its own.
    expectMatchesGolden(lcd.image(), QORAX_DISPLAY_GOLDEN_DIR, "lcd-init-pattern");
}

// The ILI9320 has one 50 ms pause more than the ILI9325, and the SSD1289 a single pause of 10 ms.
INSTANTIATE_TEST_SUITE_P(
    Controllers, LcdInitTest,
    ::testing::Values(InitCase{"ILI9320", LcdControllerType::Ili9320, std::nullopt, {10, 200, 50, 50, 50}},
                      InitCase{"ILI9325", LcdControllerType::Ili9325, std::nullopt, {10, 200, 50, 50}},
                      InitCase{"SSD1289", LcdControllerType::Ssd1289, std::nullopt, {10}},
                      InitCase{"ILI9328_code", LcdControllerType::Ili9325, 0x9328, {10, 200, 50, 50}},
                      InitCase{"code_0000", LcdControllerType::Ili9325, 0x0000, {10, 200, 50, 50}}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
