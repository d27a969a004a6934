/*
 * Draws a font as a picture: a grid of all codes and a line of sample text below it.
 * writeSpecimen() measures the font, sizes a Canvas to suit, draws grid, cells and text, and saves
 * the result. Positions are in font pixels until Canvas::fill() turns each into a square block, so
 * the enlargement is applied in one place.
 */
#include "sample_sheet.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
// Three bytes in the order of an 8-bit RGB pixel, which lets save() pass a row of the canvas to
// libpng as it is.
struct Rgb
{
    uint8_t r, g, b;
};

constexpr Rgb kPaper{255, 255, 255};
constexpr Rgb kGridLine{170, 170, 170};
constexpr Rgb kCell{255, 244, 190};
constexpr Rgb kInk{0, 0, 0};

// Windows-1251 bytes, so the Cyrillic range is seen in use.
const char* sampleText(const BitmapFont& font)
{
    // The tiny font has few characters, so it gets a text of its own that its drawings cover.
    if (font.name == "sdigits")
        return "14.200 -0.5 +3 ABCDEF abcdef LZ";
    // The literal is split before the 5 because a hex escape takes every hex digit that follows
    // it.
    return "VSWR 1.52 R=50.0 X=-12.3j 14.200MHz \xCA\xE0\xEB\xE8\xE1\xF0\xEE\xE2\xEA\xE0 \xB9""5";
}

class Canvas
{
public:
    // Width and height are image pixels, already scaled, unlike the coordinates of fill().
    Canvas(int w, int h, int scale) : m_w(w), m_h(h), m_scale(scale), m_px(size_t(w * h), kPaper) {}

    // Coordinates are in font pixels; each becomes a scale x scale block.
    void fill(int x, int y, int w, int h, Rgb c)
    {
        for (int py = y * m_scale; py < (y + h) * m_scale; ++py)
            for (int px = x * m_scale; px < (x + w) * m_scale; ++px)
                if (px >= 0 && px < m_w && py >= 0 && py < m_h)
                    m_px[size_t(py * m_w + px)] = c;
    }

    void drawGlyph(const Glyph& g, int x, int y, bool shadeCell)
    {
        // The cell is shaded before the ink, which would otherwise be painted over.
        if (shadeCell)
            fill(x, y, g.width, g.height, kCell);
        for (int gy = 0; gy < g.height; ++gy)
            for (int gx = 0; gx < g.width; ++gx)
                if (g.at(gx, gy))
                    fill(x + gx, y + gy, 1, 1, kInk);
    }

    void save(const std::string& path) const
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        // libpng reports a later error by jumping back to this setjmp, which then returns nonzero
        // and ends in the same message. The null tests come first because png_jmpbuf() needs a
        // valid png. fopen() creates no directory, so a missing one ends here as well.
        if (!file || !info || setjmp(png_jmpbuf(png)))
        {
            std::fprintf(stderr, "qorax-fontgen: cannot write %s\n", path.c_str());
            std::exit(1);
        }
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(m_w), png_uint_32(m_h), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < m_h; ++y)
            png_write_row(png, reinterpret_cast<png_const_bytep>(&m_px[size_t(y * m_w)]));
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
    }

private:
    int m_w, m_h, m_scale;
    std::vector<Rgb> m_px;
};
} // namespace

void writeSpecimen(const BitmapFont& font, const std::string& dir)
{
    int widest = font.blank.width;
    for (const Glyph& g : font.glyphs)
        widest = std::max(widest, g.width);
    // One column for the grid line and one of paper: a widest glyph of 8 fills columns 1 to 8 of a
    // 10-column cell.
    const int cellW = widest + 2;
    const int cellH = font.height + 2;
    // Small fonts are enlarged more: height 5 gives 12, height 16 gives 4, and from 32 up it stays
    // at 2.
    const int scale = std::max(2, 64 / font.height);

    const char* sample = sampleText(font);
    int sampleW = 0;
    // The cast keeps bytes above 127 from turning into negative codes where char is signed.
    for (const char* p = sample; *p; ++p)
        sampleW += font.glyphFor(uint8_t(*p)).width + font.spacing;

    const int w = std::max(16 * cellW, sampleW + 2) + 1;
    // Sixteen rows of codes, one for the sample text, and a last pixel row at the bottom.
    const int h = 17 * cellH + 1;
    Canvas canvas(w * scale, h * scale, scale);
    // Seventeen lines each way, since the last one closes the sixteenth cell.
    for (int i = 0; i <= 16; ++i)
    {
        canvas.fill(i * cellW, 0, 1, 16 * cellH + 1, kGridLine);
        canvas.fill(0, i * cellH, 16 * cellW + 1, 1, kGridLine);
    }
    // The high half of the code picks the row and the low half the column: 'A', 0x41, stands in
    // row 4, column 1.
    for (int code = 0; code < 256; ++code)
        canvas.drawGlyph(font.glyphFor(code), (code % 16) * cellW + 1, (code / 16) * cellH + 1, true);

    int x = 1;
    for (const char* p = sample; *p; ++p)
    {
        const Glyph& g = font.glyphFor(uint8_t(*p));
        canvas.drawGlyph(g, x, 16 * cellH + 1, false);
        x += g.width + font.spacing;
    }
    canvas.save(dir + "/" + font.name + ".png");
}
