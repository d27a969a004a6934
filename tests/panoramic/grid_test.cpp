// The panoramic window before any sweep: the start frequency and span it takes from the
// backup registers, and the empty graphs drawn from them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lcd/LCD.h"
#include "panoramic_rig.h"

using namespace vboard;

namespace
{
constexpr uint16_t kDarkGrey = 0x2104;
constexpr uint16_t kOlive = 0x6304;
constexpr uint16_t kBandColumn = 0x0008;

// Span codes as the backup register holds them.
enum : uint16_t
{
    kBS250,
    kBS500,
    kBS1250,
    kBS2500,
    kBS5M,
    kBS10M,
    kBS25M,
};

TEST(PanoramicSettings, StoredF1AndSpanAreCheckedOnEntryAndDefaultsWrittenBack)
{
    struct Case
    {
        uint32_t storedF1;
        uint16_t storedSpan;
        std::string title;
        uint32_t f1After;
        uint16_t spanAfter;
    };
    const Case cases[] = {
        {0, 0, "VSWR graph: 14000 kHz + 500 kHz", 14000, kBS500}, // backup domain reset
        {14050, kBS2500, "VSWR graph: 14000 kHz + 500 kHz", 14000, kBS500},
        {60000, kBS2500, "VSWR graph: 14000 kHz + 500 kHz", 14000, kBS500},
        {99, kBS250, "VSWR graph: 14000 kHz + 500 kHz", 14000, kBS500},
        {55100, kBS25M, "VSWR graph: 14000 kHz + 500 kHz", 14000, kBS500},
        {100, kBS250, "VSWR graph: 100 kHz + 250 kHz", 100, kBS250},
        {55000, kBS25M, "VSWR graph: 55000 kHz + 25 MHz", 55000, kBS25M},
        {7000, 7, "VSWR graph: 7000 kHz + 500 kHz", 7000, kBS500},
        {143000, kBS1250, "VSWR graph: 143000 kHz + 5 MHz", 143000, kBS1250}, // shown, not stored
        {143000, 9, "VSWR graph: 143000 kHz + 500 kHz", 143000, kBS500},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "stored F1 " << c.storedF1 << ", span " << c.storedSpan);
        PanoramicRig rig;
        rig.storeSettings(c.storedF1, c.storedSpan);
        rig.start();
        EXPECT_EQ(rig.graphTitle(), c.title);
        EXPECT_EQ(rig.storedF1(), c.f1After);
        EXPECT_EQ(rig.storedSpan(), c.spanAfter);
        EXPECT_TRUE(rig.board.faults().empty());
    }
}

// Columns x = 40 + i of the sweep points inside an amateur band, both ends included.
using Columns = std::vector<std::pair<int, int>>;

TEST(PanoramicGrid, BandColumnsAndFrequencyLabelsFollowF1AndSpan)
{
    struct Case
    {
        uint32_t f1;
        uint16_t span;
        Columns bands;
        std::vector<std::string> labels; // under the six olive lines, x = 40, 90, ... 290
    };
    const Case cases[] = {
        {14000, kBS500, {{40, 215}}, {"14.00", "14.10", "14.20", "14.30", "14.40", "14.50"}},
        {7000, kBS250, {{40, 240}}, {"7.00", "7.05", "7.10", "7.15", "7.20", "7.25"}},
        {1700, kBS1250, {{60, 100}}, {"1.70", "1.95", "2.20", "2.45", "2.70", "2.95"}},
        {10000, kBS250, {{140, 190}}, {"10.00", "10.05", "10.10", "10.15", "10.20", "10.25"}},
        {18000, kBS500, {{74, 124}}, {"18.00", "18.10", "18.20", "18.30", "18.40", "18.50"}},
        {1000,
         kBS25M,
         {{48, 50}, {65, 68}, {100, 102}, {131, 131}, {170, 173}, {211, 211}, {240, 244}, {279, 279}},
         {"1.00", "6.00", "11.00", "16.00", "21.00", "26.00"}},
        {55000, kBS25M, {}, {"55.00", "60.00", "65.00", "70.00", "75.00", "80.00"}},
        {143000, kBS5M, {}, {"143.00", "144.00", "145.00", "146.00", "147.00", "148.00"}},
        {100, kBS250, {}, {"0.10", "0.15", "0.20", "0.25", "0.30", "0.35"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "F1 " << c.f1 << ", span " << c.span);
        PanoramicRig rig;
        rig.storeSettings(c.f1, c.span);
        rig.start();

        // Row 60 is clear of the help texts and the VSWR lines; every tenth column is a
        // frequency line drawn over the bands.
        for (int x = 40; x < 290; x++)
        {
            if (x % 10 == 0)
            {
                EXPECT_EQ(rig.lcd.content(x, 60), (x - 40) % 50 == 0 ? kOlive : kDarkGrey) << "x " << x;
                continue;
            }
            bool inBand = false;
            for (const auto& [from, to] : c.bands)
                inBand |= x >= from && x <= to;
            EXPECT_EQ(rig.lcd.content(x, 60), inBand ? kBandColumn : LCD_BLACK) << "x " << x;
        }
        for (int k = 0; k < 6; k++)
        {
            const int x = 40 + 50 * k;
            EXPECT_EQ(rig.rig.findText(FONT_SDIGITS, LCD_WHITE, x - 24, x + 24, 225), c.labels[k]) << "x " << x;
        }
    }
}

TEST(PanoramicGrid, VswrScaleHasItsNineteenLinesAndTheirLabels)
{
    PanoramicRig rig;
    rig.start();
    rig.tap(160, 130, 3); // round the three graphs, which clears the help texts
    ASSERT_EQ(rig.graphTitle(), "VSWR graph: 14000 kHz + 500 kHz");
    struct Row
    {
        int y;
        const char* label; // at (25, y - 2), or none
    };
    const Row rows[] = {
        {220, "1.0"}, {214, nullptr}, {208, nullptr}, {203, nullptr}, {198, nullptr}, {194, "1.5"}, {175, "2.0"},
        {160, "2.5"}, {148, "3.0"},   {130, "4.0"},   {115, "5.0"},   {103, nullptr}, {93, "7.0"},  {85, nullptr},
        {77, nullptr}, {70, "10.0"},  {53, "13.0"},   {39, "16.0"},   {25, "20.0"},
    };
    std::set<int> lineRows;
    for (const Row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << "line at y " << r.y);
        lineRows.insert(r.y);
        // Over the frequency lines, from the first column to the last.
        for (int x : {39, 291})
            EXPECT_TRUE(rig.shows(x, r.y, LCD_BLACK)) << "x " << x;
        for (int x : {40, 45, 289, 290})
            EXPECT_TRUE(rig.shows(x, r.y, kDarkGrey)) << "x " << x;
        if (r.label)
        {
            EXPECT_EQ(rig.rig.text(FONT_SDIGITS, LCD_WHITE, 25, r.y - 2, 15), r.label);
        }
    }
    // Elsewhere column 45 (14010 kHz, inside the band) shows the band colour.
    for (int y = 20; y <= 220; y++)
        if (!lineRows.count(y))
        {
            EXPECT_TRUE(rig.shows(45, y, kBandColumn)) << "y " << y;
        }
}

TEST(PanoramicGrid, EmptyGraphsShowNoCursorNoMarkersAndNoReadout)
{
    PanoramicRig rig;
    rig.start();
    EXPECT_EQ(rig.text(FONT_FRAN, LCD_PURPLE, 80, 15), "(Tap here to set F and Span)");
    EXPECT_EQ(rig.text(FONT_FRAN, LCD_PURPLE, 10, 190), "(Tap for next window)");
    EXPECT_EQ(rig.text(FONT_FRAN, LCD_PURPLE, 120, 110), "(Tap to change graph)");
    EXPECT_EQ(rig.text(FONT_FRAN, LCD_PURPLE, 200, 190), "(Tap to run scan)");
    rig.rig.expectGolden(QORAX_PANORAMIC_GOLDEN_DIR, "vswr-empty");

    // The first redraw removes the hints; the R/X graph's horizontal lines come from data.
    rig.tap(160, 130);
    EXPECT_EQ(rig.graphTitle(), "R/X graph: 14000 kHz + 500 kHz");
    EXPECT_EQ(rig.count(LCD_PURPLE), 0);
    for (int y = 20; y <= 220; y++)
        EXPECT_TRUE(rig.shows(45, y, kBandColumn)) << "y " << y;
    rig.rig.expectGolden(QORAX_PANORAMIC_GOLDEN_DIR, "rx-empty");

    rig.tap(160, 130);
    EXPECT_EQ(rig.smithTitle(), "Smith chart: 14000 kHz + 500 kHz, red pt. is end");
    rig.rig.expectGolden(QORAX_PANORAMIC_GOLDEN_DIR, "smith-empty");

    for (uint16_t colour : {LCD_YELLOW, LCD_GREEN, LCD_RED, uint16_t(0x0100), uint16_t(0x2000)})
        EXPECT_EQ(rig.count(colour), 0) << "colour " << colour;
    EXPECT_TRUE(rig.board.faults().empty());
}
} // namespace
