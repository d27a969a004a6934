/*
 * Builds the smallest font from shapes drawn as text. Each drawing becomes a glyph through
 * fromDrawing(), and its character code is pointed at it. The letters a to f then share the glyphs
 * of their capitals, which is why that step has to follow the loop over the drawings. Other codes
 * keep the blank.
 */
#include "tiny_digits.h"

#include "glyph_names.h"

#include <cstring>

namespace
{
constexpr int kHeight = 5;

// All rows of a drawing need the same length, because the first one sets the width at which the
// others are read.
struct Drawing
{
    char code;
    const char* rows[kHeight]; // '#' is ink
};

const Drawing kDrawings[] = {
    {' ', {"...", "...", "...", "...", "..."}},
    {'+', {"...", ".#.", "###", ".#.", "..."}},
    {'-', {"...", "...", "###", "...", "..."}},
    {'.', {".", ".", ".", ".", "#"}},
    {'0', {"###", "#.#", "#.#", "#.#", "###"}},
    {'1', {".#.", "##.", ".#.", ".#.", "###"}},
    {'2', {"###", "..#", "###", "#..", "###"}},
    {'3', {"###", "..#", ".##", "..#", "###"}},
    {'4', {"#.#", "#.#", "###", "..#", "..#"}},
    {'5', {"###", "#..", "###", "..#", "###"}},
    {'6', {"###", "#..", "###", "#.#", "###"}},
    {'7', {"###", "..#", "..#", ".#.", ".#."}},
    {'8', {"###", "#.#", "###", "#.#", "###"}},
    {'9', {"###", "#.#", "###", "..#", "###"}},
    {'A', {".#.", "#.#", "###", "#.#", "#.#"}},
    {'B', {"##.", "#.#", "##.", "#.#", "##."}},
    {'C', {".##", "#..", "#..", "#..", ".##"}},
    {'D', {"##.", "#.#", "#.#", "#.#", "##."}},
    {'E', {"###", "#..", "##.", "#..", "###"}},
    {'F', {"###", "#..", "##.", "#..", "#.."}},
    {'L', {"#..", "#..", "#..", "#..", "###"}},
    {'Z', {"###", "..#", ".#.", "#..", "###"}},
};

Glyph fromDrawing(const Drawing& d)
{
    // The point is one pixel wide and the other drawings three, so the point takes less room in a
    // number.
    const int width = int(std::strlen(d.rows[0]));
    Glyph g(glyphSuffix(d.code), width, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < width; ++x)
            if (d.rows[y][x] == '#')
                g.set(x, y);
    return g;
}
} // namespace

BitmapFont buildTinyDigits()
{
    BitmapFont font;
    // writeSpecimen() picks its sample text by this name.
    font.name = "sdigits";
    font.origin = "hand-drawn 3x5 shapes in tools/fontgen/tiny_digits.cpp";
    font.height = kHeight;
    font.spacing = 1;
    font.blank = Glyph("blank", 3, kHeight);
    for (const Drawing& d : kDrawings)
    {
        // The code serves directly as an index, so drawings must stay within ASCII; a negative
        // char would become a huge one.
        font.glyphOf[size_t(d.code)] = int(font.glyphs.size());
        font.glyphs.push_back(fromDrawing(d));
    }
    // Hex digits are printed in either case.
    for (char c = 'a'; c <= 'f'; ++c)
        font.glyphOf[size_t(c)] = font.glyphOf[size_t(c - 'a' + 'A')];
    return font;
}
