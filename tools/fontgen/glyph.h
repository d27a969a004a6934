#ifndef QORAX_FONTGEN_GLYPH_H
#define QORAX_FONTGEN_GLYPH_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One glyph as a plain pixel matrix, before it is packed into a record.
struct Glyph
{
    std::string suffix; // identifier part after "<font>_"
    int width = 0;
    int height = 0;
    std::vector<uint8_t> ink; // row-major, 1 = foreground

    Glyph() = default;
    Glyph(std::string name, int w, int h)
        : suffix(std::move(name)), width(w), height(h), ink(size_t(w) * size_t(h), 0)
    {
    }

    bool at(int x, int y) const { return ink[size_t(y) * size_t(width) + size_t(x)] != 0; }
    void set(int x, int y) { ink[size_t(y) * size_t(width) + size_t(x)] = 1; }
};

// A whole font: its distinct glyphs and which one each character code shows.
struct BitmapFont
{
    std::string name;        // C identifier prefix and file name
    std::string origin;      // where the shapes come from, for the source header
    std::string notice;      // copyright lines the shapes' source asks to carry along
    int height = 0;
    int spacing = 0;
    Glyph blank;             // shared by every code without a glyph of its own
    std::vector<Glyph> glyphs;
    std::array<int, 256> glyphOf; // index into glyphs, -1 for the blank

    BitmapFont() { glyphOf.fill(-1); }

    const Glyph& glyphFor(int code) const
    {
        return glyphOf[size_t(code)] < 0 ? blank : glyphs[size_t(glyphOf[size_t(code)])];
    }
};

#endif
