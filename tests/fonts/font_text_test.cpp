// Text output drawn into the fake screen.

#include "fake_lcd.h"
#include "font.h"
#include "fontdata.h"
#include "sim/glyph_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Checks the text functions by letting them draw into an in-memory screen and comparing pixels.
// The fixture fills the screen with one colour and most tests draw in two others, so a pixel shows
// whether it is untouched, box or ink. Expected positions come from the glyph records and
// FONT_GetStrPixelWidth. Where two calls must give the same picture, the first is copied, the
// screen is reset and the second is compared with the copy.
constexpr LCDColor kPaper = LCD_GRAY; // what nobody drew on
// The three colours must stay different from each other, since the helpers tell ink, box and
// untouched pixels apart by colour alone.
constexpr LCDColor kInk = LCD_YELLOW;
constexpr LCDColor kBox = LCD_BLUE;

const uint8_t* const* tableOf(FONTS fnt)
{
    struct _fontparams fp;
    FONT_GetParams(fnt, &fp);
    return fp.pFont;
}

uint8_t heightOf(FONTS fnt)
{
    struct _fontparams fp;
    FONT_GetParams(fnt, &fp);
    return fp.charHeight;
}

// Pixels of the glyph cell (columns x+1..x+w, on screen) that differ from
// the record: ink where a bit is set, box colour elsewhere.
int glyphMismatches(const uint8_t* record, int height, int x, int y)
{
    int wrong = 0;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < glyphWidth(record); ++col)
        {
            // The glyph starts one column to the right of x: drawn at 100, its first column is
            // 101.
            const int sx = x + 1 + col;
            // A glyph cut by the right edge is judged by its visible columns only.
            if (sx >= fake_lcd::kWidth)
                continue;
            const LCDColor expected = glyphInk(record, col, row) ? kInk : kBox;
            wrong += fake_lcd::pixel(sx, y + row) != expected;
        }
    return wrong;
}

// Counts pixels of a colour inside columns x0..x1 and rows y0..y1.
int countColor(LCDColor c, int x0, int y0, int x1, int y1)
{
    // Both corners are included, so a column h + 1 pixels high runs from y to y + h.
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            n += fake_lcd::pixel(x, y) == c;
    return n;
}

// Pixels whose "drawn on" state disagrees with lying in the box.
int outsideBoxMismatches(int x0, int y0, int x1, int y1)
{
    int wrong = 0;
    for (int y = 0; y < fake_lcd::kHeight; ++y)
        for (int x = 0; x < fake_lcd::kWidth; ++x)
        {
            const bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
            // Counts errors in both directions: an untouched pixel inside the box and a drawn one
            // outside it. Only the screen is scanned, so a box reaching past an edge is compared
            // by its visible part.
            wrong += inside != (fake_lcd::pixel(x, y) != kPaper);
        }
    return wrong;
}

class FontText : public ::testing::Test
{
protected:
    void SetUp() override { fake_lcd::reset(kPaper); }
};
} // namespace

TEST(FontParams, SelectTableHeightAndSpacing)
{
    struct Case
    {
        FONTS fnt;
        const uint8_t* const* table;
        int height;
        int spacing;
    };
    const Case cases[] = {
        {FONT_FRAN, fran, 16, 1},
        {FONT_FRANBIG, franbig, 32, 2},
        {FONT_CONSBIG, consbig, 32, 2},
        {FONT_SDIGITS, sdigits, 5, 1},
        {FONTS(42), fran, 16, 1}, // unknown values fall back to the small font
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, so values left from the previous font cannot satisfy the checks.
        struct _fontparams fp = {};
        FONT_GetParams(c.fnt, &fp);
        EXPECT_EQ(fp.pFont, c.table) << "font " << int(c.fnt);
        EXPECT_EQ(fp.charHeight, c.height) << "font " << int(c.fnt);
        EXPECT_EQ(fp.charSpacing, c.spacing) << "font " << int(c.fnt);
    }
    // A null destination must be accepted; getting past the call is the whole check.
    FONT_GetParams(FONT_FRAN, nullptr);
}

TEST(FontWidth, SumsGlyphsAndTheSpacingBetweenThem)
{
    struct Case
    {
        FONTS fnt;
        const char* text;
        int width;
    };
    // Spacing goes between characters, not after the last: "1.5" in the tiny font is 3 + 1 + 1 + 1
    // + 3 = 9, and an empty string is 0. Characters without a glyph count as the font's blank, 3
    // for "x" and 8 for code 5.
    const Case cases[] = {
        {FONT_FRAN, "10", 7 + 1 + 7},
        {FONT_FRANBIG, "10", 15 + 2 + 15},
        {FONT_FRAN, "", 0},
        {FONT_SDIGITS, "", 0},
        {FONT_SDIGITS, "1.5", 3 + 1 + 1 + 1 + 3},
        {FONT_SDIGITS, "x", 3},
        {FONT_FRAN, "\x05", 8},
        {FONTS(7), "10", 15},
        // Codes above 127 must index the table as unsigned bytes.
        {FONT_FRAN, "\xC0\xFF", fran[0xC0][0] + 1 + fran[0xFF][0]},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FONT_GetStrPixelWidth(c.fnt, c.text), c.width) << "font " << int(c.fnt) << " \"" << c.text << '"';
}

TEST_F(FontText, EachGlyphIsDrawnRightOfXExactlyAsItsRecordSays)
{
    const int x = 100;
    const int y = 40;
    for (FONTS fnt : {FONT_FRAN, FONT_FRANBIG, FONT_CONSBIG, FONT_SDIGITS})
        for (int code = 1; code < 256; ++code)
        {
            SCOPED_TRACE("font " + std::to_string(fnt) + " code " + std::to_string(code));
            fake_lcd::reset(kPaper);
            const char text[] = {char(code), 0};
            const uint8_t* record = tableOf(fnt)[code];
            const int h = heightOf(fnt);

            ASSERT_EQ(FONT_Write(fnt, kInk, kBox, x, y, text), 1);
            ASSERT_EQ(glyphMismatches(record, h, x, y), 0);
            // Column x belongs to the box but never to the glyph, and the box has one row more
            // than the font's height, hence h + 1 pixels.
            ASSERT_EQ(countColor(kBox, x, y, x, y + h), h + 1) << "column x is drawn on";
            ASSERT_EQ(outsideBoxMismatches(x, y, x + glyphWidth(record), y + h), 0);
        }
}

TEST_F(FontText, BoxCoversTheStringPlusOneColumnAndOneRow)
{
    struct Case
    {
        FONTS fnt;
        const char* text;
        int x, y;
    };
    // With width 0 the empty string still gets column 20 alone, rows 30 to 46. "1.5" is 9 wide, so
    // its box runs from 300 to 309.
    const Case cases[] = {
        {FONT_FRAN, "10", 20, 30},
        {FONT_FRAN, "", 20, 30}, // a box one column wide
        {FONT_FRANBIG, "AB", 5, 100},
        {FONT_SDIGITS, "1.5", 300, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Earlier boxes would otherwise count as drawn pixels outside the current one.
        fake_lcd::reset(kPaper);
        FONT_Write(c.fnt, kInk, kBox, c.x, c.y, c.text);
        const int w = FONT_GetStrPixelWidth(c.fnt, c.text);
        EXPECT_EQ(outsideBoxMismatches(c.x, c.y, c.x + w, c.y + heightOf(c.fnt)), 0);
    }
}

TEST_F(FontText, CharactersAdvanceByWidthPlusSpacing)
{
    const int x = 10;
    const int y = 60;
    const uint8_t* a = franbig['A'];
    const uint8_t* b = franbig['B'];
    // 'A' is 15 wide and the spacing is 2, so the second character is placed as if written at 10 +
    // 15 + 2 = 27, and its first column is 28.
    const int bx = x + glyphWidth(a) + franbig_spacing;

    EXPECT_EQ(FONT_Write(FONT_FRANBIG, kInk, kBox, x, y, "AB"), 2);
    EXPECT_EQ(glyphMismatches(a, franbig_height, x, y), 0);
    EXPECT_EQ(glyphMismatches(b, franbig_height, bx, y), 0);
    // Columns 26 and 27 form the gap between the letters and must hold box colour only.
    EXPECT_EQ(countColor(kInk, x + glyphWidth(a) + 1, y, bx, y + franbig_height), 0);
}

TEST_F(FontText, StopsBeforeTheFirstCharacterThatCrossesTheRightEdge)
{
    struct Case
    {
        int x;
        int drawn;
    };
    // 'A' is 8 wide: from 312 its last column is 320, just off the screen.
    const Case cases[] = {{315, 0}, {312, 1}};
    const int y = 10;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        fake_lcd::reset(kPaper);
        // At 312 the 'A' is still drawn with its last column cut off, and the 'B' that would
        // follow at 321 is not. At 315 the 'A' would need columns up to 323, so nothing is
        // written.
        EXPECT_EQ(FONT_Write(FONT_FRAN, kInk, kBox, c.x, y, "AB"), c.drawn);
        // The box is filled up to the edge even when no character fits.
        EXPECT_EQ(outsideBoxMismatches(c.x, y, fake_lcd::kWidth - 1, y + fran_height), 0);
        if (c.drawn == 0)
            EXPECT_EQ(countColor(kInk, 0, 0, fake_lcd::kWidth - 1, fake_lcd::kHeight - 1), 0);
        else
            EXPECT_EQ(glyphMismatches(fran['A'], fran_height, c.x, y), 0);
    }
}

TEST_F(FontText, WriteNDrawsAtMostNCharactersInTheWholeStringsBox)
{
    const int x = 50;
    const int y = 50;
    // The box is sized for all three letters, 8 + 1 + 6 + 1 + 6 = 22, although only the first is
    // drawn; the rest of it must stay free of ink.
    const int width = FONT_GetStrPixelWidth(FONT_FRAN, "ABC");

    EXPECT_EQ(FONT_Write_N(FONT_FRAN, kInk, kBox, x, y, "ABC", 1), 1);
    EXPECT_EQ(glyphMismatches(fran['A'], fran_height, x, y), 0);
    EXPECT_EQ(countColor(kInk, x + glyphWidth(fran['A']) + 1, y, x + width, y + fran_height), 0);
    EXPECT_EQ(outsideBoxMismatches(x, y, x + width, y + fran_height), 0);

    fake_lcd::reset(kPaper);
    // A limit of 0 is checked for its return value and for the absence of ink; whether a box
    // appears is left open.
    EXPECT_EQ(FONT_Write_N(FONT_FRAN, kInk, kBox, x, y, "ABC", 0), 0);
    EXPECT_EQ(countColor(kInk, 0, 0, fake_lcd::kWidth - 1, fake_lcd::kHeight - 1), 0);
}

TEST_F(FontText, PrintDrawsTheFormattedText)
{
    // FONT_Write supplies the reference picture, so the comparison isolates the formatting and the
    // passing on of font, colours and position.
    const int written = FONT_Write(FONT_CONSBIG, kInk, kBox, 7, 100, "+1.50 MHz");
    const std::vector<LCDColor> expected = fake_lcd::screen();
    // Without this reset the reference picture would still be on the screen, and a call that drew
    // nothing would pass.
    fake_lcd::reset(kPaper);

    EXPECT_EQ(FONT_Print(FONT_CONSBIG, kInk, kBox, 7, 100, "%+.2f %s", 1.5, "MHz"), written);
    EXPECT_EQ(fake_lcd::screen(), expected);
}

TEST_F(FontText, PrintKeepsAtMost254Characters)
{
    // The narrowest glyph, so the cut shows in the box width long before the
    // characters themselves would reach the right edge.
    const std::string longText(300, 'i');
    FONT_Print(FONT_FRAN, kInk, kBox, 0, 0, "%s", longText.c_str());

    ASSERT_FALSE(fake_lcd::fillRequests().empty());
    const int kept = 254;
    // The recorded corner is the one requested before clamping, so it can lie beyond the screen.
    // An 'i' is 1 wide, giving 254 + 253 = 507 from x = 0; all 300 characters would give 599.
    EXPECT_EQ(fake_lcd::fillRequests().back().p2.x, kept * fran['i'][0] + (kept - 1) * fran_spacing);
}

TEST_F(FontText, PrintfUsesTheAttributesLastSet)
{
    FONT_Write(FONT_SDIGITS, LCD_RED, LCD_CYAN, 3, 4, "BEEF");
    const std::vector<LCDColor> expected = fake_lcd::screen();
    fake_lcd::reset(kPaper);

    // FONT_Printf takes no font or colours, so this call has to come first. The setting outlives
    // the test, and its colours differ from those used elsewhere here.
    FONT_SetAttributes(FONT_SDIGITS, LCD_RED, LCD_CYAN);
    EXPECT_EQ(FONT_Printf(3, 4, "%X", 0xBEEFu), 4);
    EXPECT_EQ(fake_lcd::screen(), expected);
}

TEST_F(FontText, ClearLineFillsTheTextBoxAcrossTheScreen)
{
    FONT_ClearLine(FONT_FRANBIG, kBox, 200);
    // The last row is 200 + 32 = 232, one beyond the font's height, matching the box that
    // FONT_Write fills.
    EXPECT_EQ(outsideBoxMismatches(0, 200, fake_lcd::kWidth - 1, 232), 0);
}
