// The generated font data against the format and coverage the screens rely on.

#include "fontdata.h"
#include "sim/glyph_record.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Checks the generated glyph tables directly, without drawing anything. Rows of kFonts pair each
// font's generated values with the values expected of them, and the tests walk the 256 table
// entries, reading records through glyphWidth and glyphInk. Small helpers count ink by row and
// column, which lets the tests tell empty glyphs from drawn ones and detect a mirrored or flipped
// bitmap. Several checks compare record addresses rather than pixels, because sharing or not
// sharing a record is part of what is expected.
struct FontData
{
    const char* name;
    const uint8_t* const* table;
    uint8_t height;
    uint8_t spacing;
    const uint8_t* blank;
    int expectedHeight;
    int expectedSpacing;
    int blankWidth;
};

const FontData kFonts[] = {
    {"fran", fran, fran_height, fran_spacing, fran_blank, 16, 1, 8},
    {"franbig", franbig, franbig_height, franbig_spacing, franbig_blank, 32, 2, 8},
    {"consbig", consbig, consbig_height, consbig_spacing, consbig_blank, 32, 2, 8},
    {"sdigits", sdigits, sdigits_height, sdigits_spacing, sdigits_blank, 5, 1, 3},
};
// sdigits is left out because most of its codes share the blank glyph, which the tests over this
// list would reject.
const FontData* const kFullFonts[] = {&kFonts[0], &kFonts[1], &kFonts[2]};

// The height is a parameter because it belongs to the font, while the width is read from the
// record; the search ends at the first inked pixel.
bool hasInk(const uint8_t* record, int height)
{
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < glyphWidth(record); ++col)
            if (glyphInk(record, col, row))
                return true;
    return false;
}

int inkInColumn(const uint8_t* record, int height, int col)
{
    int n = 0;
    for (int row = 0; row < height; ++row)
        n += glyphInk(record, col, row);
    return n;
}

int inkInRow(const uint8_t* record, int row)
{
    int n = 0;
    for (int col = 0; col < glyphWidth(record); ++col)
        n += glyphInk(record, col, row);
    return n;
}

// Extraction skips runs of spaces and stops at the first thing that is not a number, so a typing
// slip yields a short list, which the caller's size check reports.
std::vector<int> parseWidths(const char* text)
{
    std::vector<int> widths;
    std::istringstream in(text);
    for (int w; in >> w;)
        widths.push_back(w);
    return widths;
}
} // namespace

TEST(FontData, HeightsSpacingsAndBlankGlyphs)
{
    for (const FontData& f : kFonts)
    {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.height, f.expectedHeight);
        EXPECT_EQ(f.spacing, f.expectedSpacing);
        EXPECT_EQ(glyphWidth(f.blank), f.blankWidth);
        EXPECT_FALSE(hasInk(f.blank, f.height));
    }
}

TEST(FontData, EveryEntryIsAWellFormedRecord)
{
    for (const FontData& f : kFonts)
        for (int code = 0; code < 256; ++code)
        {
            SCOPED_TRACE(std::string(f.name) + " code " + std::to_string(code));
            const uint8_t* record = f.table[code];
            // Assertions, not expectations: the width is read through this pointer, and the row
            // arithmetic below depends on the width.
            ASSERT_NE(record, nullptr);
            ASSERT_GE(glyphWidth(record), 1);
            ASSERT_LE(glyphWidth(record), 32);
            // Bits beyond the leftmost pixel must be clear, or a wider
            // reader would see stray ink.
            const int n = glyphBytesPerRow(record);
            // Number of bits in use in the last byte of a row. A glyph 10 wide has 2 bytes per row
            // and uses 10 - 8 = 2 bits of the second; one 8 wide uses all 8 bits of its only byte.
            const int usedInLast = glyphWidth(record) - 8 * (n - 1);
            // Byte 0 holds the width, so a row's last byte is at 1 + row * n + (n - 1), which is
            // row * n + n.
            for (int row = 0; row < f.height; ++row)
                EXPECT_EQ(record[row * n + n] >> usedInLast, 0) << "row " << row;
        }
}

// The screens are laid out on these widths, so they are typed here from the
// layout table rather than taken from the generator.
TEST(FontData, AsciiWidthsMatchTheLayoutTable)
{
    struct Expected
    {
        const FontData* font;
        const char* widths; // codes 0x20..0x7E
    };
    const Expected table[] = {
        {&kFonts[0],
         "4 1 3 5 7 10 7 1 3 3 5 7 2 3 1 6  7 7 7 7 7 7 7 7 7 7 1 2 6 6 6 6 "
         "9 8 6 6 7 5 5 6 6 1 4 6 5 7 6 6  6 6 6 6 5 6 7 11 7 7 5 2 7 2 7 7 "
         "3 5 5 4 5 5 4 6 5 1 2 6 1 9 5 5  5 5 3 4 3 5 6 9 5 5 3 3 1 3 6"},
        {&kFonts[1],
         "4 3 7 15 15 19 17 3 6 6 12 13 3 7 3 12  15 15 14 15 15 15 15 14 15 15 3 3 12 14 12 13 "
         "19 15 13 14 15 11 11 14 13 3 8 14 11 18 14 15  13 15 14 14 13 12 13 22 15 13 12 5 14 5 13 14 "
         "6 12 12 11 12 12 9 13 11 3 5 12 3 20 11 12  12 12 7 11 8 11 11 17 12 12 9 8 3 8 13"},
        {&kFonts[2],
         "4 5 10 15 14 15 17 4 9 9 14 14 8 9 6 13  16 15 15 15 16 14 15 15 15 15 5 8 11 12 11 10 "
         "16 15 13 13 14 11 11 15 14 12 11 13 11 13 14 15  13 16 13 13 14 14 15 14 15 16 13 8 13 8 13 16 "
         "8 13 13 12 13 14 14 14 13 12 11 13 12 16 13 14  13 13 13 12 13 13 15 15 14 15 12 12 4 12 14"},
    };
    for (const Expected& e : table)
    {
        const std::vector<int> widths = parseWidths(e.widths);
        // 0x20 to 0x7E inclusive is 95 codes. The loop below indexes by code - 0x20, so a list of
        // another length must stop the test here.
        ASSERT_EQ(widths.size(), 95u) << e.font->name;
        for (int code = 0x20; code <= 0x7E; ++code)
            EXPECT_EQ(glyphWidth(e.font->table[code]), widths[size_t(code - 0x20)])
                << e.font->name << " code " << code << " '" << char(code) << "'";
    }
}

TEST(FontData, FullFontsGiveEveryCodeFrom32ItsOwnGlyph)
{
    struct Limits
    {
        const FontData* font;
        int minExtendedWidth; // codes 127..255
    };
    // The lower limit applies to each code from 127 up, whose exact widths are not listed in the
    // layout table.
    const Limits limits[] = {{&kFonts[0], 1}, {&kFonts[1], 3}, {&kFonts[2], 4}};
    for (const Limits& l : limits)
    {
        const FontData& f = *l.font;
        SCOPED_TRACE(f.name);
        // Control codes must point at the blank record itself, not at an empty copy of it.
        for (int code = 0; code < 32; ++code)
            EXPECT_EQ(f.table[code], f.blank) << "code " << code;

        // Starting with the blank makes a code from 32 up fail if it falls back to it. The set
        // compares addresses, so two characters that look alike pass as long as each has its own
        // record.
        std::set<const uint8_t*> seen{f.blank};
        for (int code = 32; code < 256; ++code)
            EXPECT_TRUE(seen.insert(f.table[code]).second) << "code " << code << " shares a record";

        for (int code = 127; code < 256; ++code)
            EXPECT_GE(glyphWidth(f.table[code]), l.minExtendedWidth) << "code " << code;

        // Both codes are 32 columns of empty space, which is why the ink test does not list them.
        for (int code : {0x98, 0xA0})
        {
            EXPECT_EQ(glyphWidth(f.table[code]), 32) << "code " << code;
            EXPECT_FALSE(hasInk(f.table[code], f.height)) << "code " << code;
        }
    }
}

TEST(FontData, VisibleCharactersCarryInk)
{
    // The list starts after the space, which has nothing to draw. Of the codes from 0x80 to 0xBF
    // only the three named below are required to show ink.
    std::vector<int> codes;
    for (int code = 0x21; code <= 0x7F; ++code)
        codes.push_back(code);
    for (int code = 0xC0; code <= 0xFF; ++code) // А..я
        codes.push_back(code);
    for (int code : {0xA8, 0xB8, 0xB9}) // Ё ё №
        codes.push_back(code);

    for (const FontData* f : kFullFonts)
        for (int code : codes)
            EXPECT_TRUE(hasInk(f->table[code], f->height)) << f->name << " code " << code;
}

TEST(FontData, TinyDigitsCoverHexAndSigns)
{
    const std::string drawn = "+-.0123456789ABCDEFLZ";
    for (int code = 0; code < 256; ++code)
    {
        SCOPED_TRACE("code " + std::to_string(code));
        const uint8_t* record = sdigits[code];
        // Lower case shares the capital's record: 'b' - 'a' + 'A' is 'B'.
        if (code >= 'a' && code <= 'f')
            EXPECT_EQ(record, sdigits[code - 'a' + 'A']);
        else if (code == ' ')
        {
            // The space is as wide as the blank and as empty, yet must have a record of its own,
            // so only the address tells them apart.
            EXPECT_NE(record, sdigits_blank);
            EXPECT_EQ(glyphWidth(record), 3);
            EXPECT_FALSE(hasInk(record, sdigits_height));
        }
        else if (drawn.find(char(code)) != std::string::npos)
        {
            EXPECT_NE(record, sdigits_blank);
            // The point is a single column; every other drawn character is 3 wide, so numbers with
            // the same count of digits line up.
            EXPECT_EQ(glyphWidth(record), code == '.' ? 1 : 3);
            EXPECT_TRUE(hasInk(record, sdigits_height));
        }
        else
            EXPECT_EQ(record, sdigits_blank);
    }
}

// A swapped bit order or row order in the generator would mirror or flip
// every glyph without changing any width.
TEST(FontData, LetterLStandsUpright)
{
    for (const FontData& f : kFonts)
    {
        SCOPED_TRACE(f.name);
        const uint8_t* l = f.table['L'];
        int left = 0;
        // Passes over empty columns, so a margin in the cell is not mistaken for the stem.
        while (inkInColumn(l, f.height, left) == 0)
            ++left;
        int right = glyphWidth(l) - 1;
        while (inkInColumn(l, f.height, right) == 0)
            --right;
        // The stem fills the leftmost inked column, while the rightmost holds only the end of the
        // foot. Mirrored bits would reverse the comparison.
        EXPECT_GT(inkInColumn(l, f.height, left), inkInColumn(l, f.height, right));

        int top = 0;
        while (inkInRow(l, top) == 0)
            ++top;
        int bottom = f.height - 1;
        while (inkInRow(l, bottom) == 0)
            --bottom;
        // The foot makes the lowest inked row longer than the highest, which crosses only the
        // stem; a reversed row order would swap them.
        EXPECT_GT(inkInRow(l, bottom), inkInRow(l, top));
    }
}
