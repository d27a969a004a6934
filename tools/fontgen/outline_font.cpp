/*
 * Renders a TrueType face with FreeType into glyphs of set widths. buildOutlineFont() opens one
 * Face and walks the codes; for each, renderCode() chooses the cell width, fitToWidth() tries
 * horizontal scales until the ink suits it, and placeCentred() copies the ink into the cell.
 * Between these steps a glyph is a Raster, a list of set pixels whose columns may still be
 * negative. FreeType errors and missing glyphs end the program through fail(), while rows outside
 * the cell are only reported and dropped.
 */
#include "outline_font.h"

#include "cp1251.h"
#include "glyph_names.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace
{
constexpr int kMaxWidth = 32;
constexpr int kEmptyWideWidth = 32;   // the no-break space and the undefined 0x98
constexpr double kMaxStretch = 1.25;  // beyond this a widened glyph looks bloated
constexpr int kMinStretchInk = 4;     // narrower ink is a lone stem or dot: widening only thickens it
constexpr double kScaleStep = 0.01;
constexpr unsigned char kInkCoverage = 128; // grey level counted as ink

[[noreturn]] void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "qorax-fontgen: %s: %s\n", what, detail.c_str());
    std::exit(1);
}

// Set pixels of one rendered glyph, in cell rows and pen-relative columns.
struct Raster
{
    std::vector<std::pair<int, int>> pixels;
    // The limits start inside out, so the first pixel sets both.
    int minX = INT_MAX;
    int maxX = INT_MIN;

    // Without ink the limits are still inside out and their difference would overflow, hence the
    // test for empty.
    int inkWidth() const { return pixels.empty() ? 0 : maxX - minX + 1; }
};

// Owns the FreeType library and the face opened in it; copying is ruled out because both copies
// would release them. The style is held by reference and has to outlive the Face.
class Face
{
public:
    Face(const std::string& path, const OutlineFontStyle& style)
        : m_style(style)
    {
        if (FT_Init_FreeType(&m_library) != 0)
            fail("cannot start FreeType", path);
        if (FT_New_Face(m_library, path.c_str(), 0, &m_face) != 0)
            fail("cannot open font", path);
    }
    ~Face()
    {
        // The face goes first, since closing the library releases the faces still open in it.
        FT_Done_Face(m_face);
        FT_Done_FreeType(m_library);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    FT_UInt glyphIndex(char32_t cp) const { return FT_Get_Char_Index(m_face, cp); }

    // Narrowing only the horizontal em (rather than scaling the bitmap)
    // lets the hinter still place the stems on whole pixels.
    Raster render(FT_UInt index, double xScale) const
    {
        // FreeType takes sizes in 64ths of a point, and at 72 dpi a point is a pixel. An em of 16
        // pixels at xScale 0.75 is 1024 high and 768 wide.
        const FT_F26Dot6 height = FT_F26Dot6(std::lround(m_style.emPixels * 64));
        const FT_F26Dot6 width = FT_F26Dot6(std::lround(m_style.emPixels * xScale * 64));
        const FT_Int32 target = m_style.rendering == Rendering::Mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
        const FT_Int32 flags = FT_LOAD_RENDER | FT_LOAD_FORCE_AUTOHINT | target;
        if (FT_Set_Char_Size(m_face, width, height, 72, 72) != 0 || FT_Load_Glyph(m_face, index, flags) != 0)
            fail("cannot render glyph", std::to_string(index));

        // The slot belongs to the face and the next load overwrites it, so the pixels are copied
        // out here.
        const FT_GlyphSlot slot = m_face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        Raster r;
        for (unsigned row = 0; row < bm.rows; ++row)
            for (unsigned col = 0; col < bm.width; ++col)
            {
                if (!isInk(bm, row, col))
                    continue;
                const int x = slot->bitmap_left + int(col);
                // bitmap_top counts upwards from the baseline and cell rows count downwards. With
                // the baseline at 13 and a top of 10, the first bitmap row lands in cell row 3.
                r.pixels.emplace_back(x, m_style.baseline - slot->bitmap_top + int(row));
                r.minX = std::min(r.minX, x);
                r.maxX = std::max(r.maxX, x);
            }
        return r;
    }

private:
    static bool isInk(const FT_Bitmap& bm, unsigned row, unsigned col)
    {
        // The pitch is signed, so the row is made an int first; unsigned arithmetic would wrap for
        // a negative pitch.
        const unsigned char* line = bm.buffer + int(row) * bm.pitch;
        // Monochrome rows pack eight pixels to a byte, leftmost in the highest bit: column 10 is
        // bit 5 of byte 1.
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
            return (line[col / 8] >> (7 - col % 8) & 1) != 0;
        return line[col] >= kInkCoverage;
    }

    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
    const OutlineFontStyle& m_style;
};

// Narrows the glyph until it fits, or widens it a little towards the width,
// so that the strokes rather than empty margins fill the cell.
Raster fitToWidth(const Face& face, FT_UInt index, int width)
{
    Raster best = face.render(index, 1.0);
    if (best.inkWidth() > width)
    {
        // Hinting makes the ink width change in jumps, so each scale is rendered and measured.
        // Going down from 0.99, the first that fits is the least narrowed.
        for (double s = 1.0 - kScaleStep; s > kScaleStep; s -= kScaleStep)
        {
            Raster r = face.render(index, s);
            if (r.inkWidth() <= width)
                return r;
        }
        fail("glyph cannot be narrowed to its width", std::to_string(index));
    }
    // A glyph without any ink also leaves here, with width 0.
    if (best.inkWidth() < kMinStretchInk)
        return best;
    // Only strictly wider ink replaces the best so far, so of equal widths the least stretched
    // stays. If 8 pixels grow to 9 and the next jump is to 11 in a cell of 10, the 9 are kept.
    for (double s = 1.0 + kScaleStep; s <= kMaxStretch && best.inkWidth() < width; s += kScaleStep)
    {
        Raster r = face.render(index, s);
        if (r.inkWidth() > width)
            break;
        if (r.inkWidth() > best.inkWidth())
            best = std::move(r);
    }
    return best;
}

Glyph placeCentred(const Raster& r, int width, const OutlineFontStyle& style, std::string suffix)
{
    Glyph g(std::move(suffix), width, style.height);
    // Ink 6 wide starting at column 1 in a cell of 9 gets (9 - 6) / 2 - 1 = 0, so the odd spare
    // column falls on the right. The ink must be no wider than the cell, because set() does not
    // check its column.
    const int shift = (width - r.inkWidth()) / 2 - r.minX;
    for (const auto& [x, y] : r.pixels)
    {
        if (y < 0 || y >= style.height)
        {
            std::fprintf(stderr, "qorax-fontgen: %s_%s loses row %d\n", style.name, g.suffix.c_str(), y);
            continue;
        }
        g.set(x + shift, y);
    }
    return g;
}

// Code 127 has no character behind it; the box marks it as a placeholder.
Glyph smallBox(const OutlineFontStyle& style)
{
    // For an em of 16 the box is 8 wide and 9 high, its bottom edge on the row just above the
    // baseline.
    const int width = int(std::lround(style.emPixels * 0.5));
    const int top = style.baseline - int(std::lround(style.emPixels * 0.55));
    Glyph g("c127", width, style.height);
    for (int y = top; y < style.baseline; ++y)
        for (int x = 0; x < width; ++x)
        {
            const bool edge = x < style.boxStroke || x >= width - style.boxStroke ||
                              y < top + style.boxStroke || y >= style.baseline - style.boxStroke;
            if (edge)
                g.set(x, y);
        }
    return g;
}

Glyph renderCode(const Face& face, const OutlineFontStyle& style, int code)
{
    const std::string suffix = glyphSuffix(code);
    const char32_t cp = code <= kLastAscii ? char32_t(code) : cp1251ToUnicode(uint8_t(code));
    // 0 stands for the byte the code page leaves undefined and 0xA0 is the no-break space; both
    // become empty cells without asking the face.
    if (cp == 0 || cp == 0xA0)
        return Glyph(suffix, kEmptyWideWidth, style.height);

    const FT_UInt index = face.glyphIndex(cp);
    // Index 0 is FreeType's answer for a character the face lacks; rendering it would put the
    // face's missing-glyph shape into the font.
    if (index == 0)
        fail(style.faceName, "has no glyph for code " + std::to_string(code));

    if (code <= kLastAscii)
    {
        // The widths start at the space, so 'A', code 65, is entry 33.
        const int width = style.asciiWidths[size_t(code - kFirstAscii)];
        return placeCentred(fitToWidth(face, index, width), width, style, suffix);
    }
    const Raster natural = face.render(index, 1.0);
    // Codes above 127 have no set width and take that of their natural ink, within limits: 40
    // pixels become a cell of 32, and fitToWidth() then narrows the glyph into it.
    const int width = std::clamp(natural.inkWidth(), style.minExtendedWidth, kMaxWidth);
    return placeCentred(fitToWidth(face, index, width), width, style, suffix);
}
} // namespace

BitmapFont buildOutlineFont(const OutlineFontStyle& style, const std::string& fontDir)
{
    const Face face(fontDir + "/" + style.faceFile, style);

    BitmapFont font;
    font.name = style.name;
    font.origin = style.faceName;
    font.notice = "Glyph shapes: Copyright (c) 2003 by Bitstream, Inc. All Rights Reserved.\n"
                  "Bitstream Vera is a trademark of Bitstream, Inc. DejaVu changes are in\n"
                  "public domain. Licence: tools/fontgen/LICENSE.dejavu\n";
    font.height = style.height;
    font.spacing = style.spacing;
    font.blank = Glyph("blank", 8, style.height);
    for (int code = kFirstAscii; code <= 0xFF; ++code)
    {
        // The index is taken before the glyph is appended, so it names the one about to be added.
        // Codes below 32 are not visited and keep the blank.
        font.glyphOf[size_t(code)] = int(font.glyphs.size());
        font.glyphs.push_back(code == 0x7F ? smallBox(style) : renderCode(face, style, code));
    }
    return font;
}
