#ifndef QORAX_FONTGEN_FONT_STYLES_H
#define QORAX_FONTGEN_FONT_STYLES_H

#include <array>
#include <cstdint>

constexpr int kFirstAscii = 0x20;
constexpr int kLastAscii = 0x7E;

// The auto-hinter snaps stems to whole pixels in both directions, which keeps
// stroke weights even. At 16 pixels its monochrome output is cleanest; at 32
// grey rendering cut at half coverage keeps curves smoother.
enum class Rendering
{
    Mono,
    GreyThreshold,
};

// How one of the three outline-derived fonts is rendered.
struct OutlineFontStyle
{
    const char* name;      // C prefix: "fran"
    const char* faceFile;  // file in the font directory
    const char* faceName;  // for the generated header
    Rendering rendering;
    double emPixels;       // nominal em size; glyphs are then fitted to their widths
    int height;
    int spacing;
    int baseline;          // row the glyphs stand on
    int minExtendedWidth;  // narrowest glyph allowed for codes 127..255
    int boxStroke;         // line width of the code-127 box
    // Widths of codes 0x20..0x7E: the screen layouts are built on them.
    std::array<uint8_t, kLastAscii - kFirstAscii + 1> asciiWidths;
};

extern const std::array<OutlineFontStyle, 3> kOutlineFonts;

#endif
