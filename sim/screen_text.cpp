#include "screen_text.h"

#include <string>

#include "glyph_record.h"

using vboard::LcdController;

namespace
{
// Where glyphs look alike ("l" and "I" in some fonts), the first of this order is taken.
const std::string kTextChars = [] {
    std::string s = " abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (char c = '!'; c < 127; c++)
        if (s.find(c) == std::string::npos)
            s += c;
    return s;
}();
// The small digits font draws only these; other letters borrow their glyphs.
const std::string kSmallDigitsChars = " 0123456789ABCDEFLZ+-.";

bool inkAt(const LcdController& lcd, uint16_t fg, int x, int y)
{
    return x >= 0 && x < LcdController::kScreenWidth && y >= 0 && y < LcdController::kScreenHeight &&
           lcd.content(x, y) == fg;
}

struct Font
{
    explicit Font(FONTS font) : chars(font == FONT_SDIGITS ? kSmallDigitsChars : kTextChars)
    {
        FONT_GetParams(font, &params);
    }
    const uint8_t* glyph(char c) const { return params.pFont[static_cast<uint8_t>(c)]; }
    _fontparams params;
    const std::string& chars;
};

// The glyph's columns and the spacing after them show exactly its ink. The text module
// draws a glyph written at x in the columns x + 1 .. x + width.
bool glyphAt(const LcdController& lcd, const Font& font, uint16_t fg, const uint8_t* glyph, int x, int y)
{
    const int w = glyphWidth(glyph);
    for (int row = 0; row < font.params.charHeight; row++)
    {
        for (int col = 0; col < w; col++)
            if (glyphInk(glyph, col, row) != inkAt(lcd, fg, x + 1 + col, y + row))
                return false;
        for (int col = w; col < w + font.params.charSpacing; col++)
            if (inkAt(lcd, fg, x + 1 + col, y + row))
                return false;
    }
    return true;
}

// The widest character whose glyph is there; blanks read as spaces.
char charAt(const LcdController& lcd, const Font& font, uint16_t fg, int x, int y)
{
    char found = 0;
    int foundWidth = -1;
    for (char c : font.chars)
    {
        const uint8_t* g = font.glyph(c);
        if (glyphWidth(g) > foundWidth && glyphAt(lcd, font, fg, g, x, y))
        {
            found = c;
            foundWidth = glyphWidth(g);
        }
    }
    return found;
}

std::string trimmed(const std::string& s)
{
    const size_t from = s.find_first_not_of(' ');
    if (from == std::string::npos)
        return "";
    return s.substr(from, s.find_last_not_of(' ') - from + 1);
}
} // namespace

std::string readText(const LcdController& lcd, FONTS fnt, uint16_t fg, int x, int y, int width)
{
    const Font font(fnt);
    std::string text;
    for (int px = x; px < x + width && px < LcdController::kScreenWidth;)
    {
        const char c = charAt(lcd, font, fg, px, y);
        if (c == 0)
            break;
        text += c;
        px += glyphWidth(font.glyph(c)) + font.params.charSpacing;
    }
    return trimmed(text);
}

std::string findText(const LcdController& lcd, FONTS fnt, uint16_t fg, int xFrom, int xTo, int y)
{
    const Font font(fnt);
    for (int x = xFrom; x <= xTo; x++)
        for (int row = 0; row < font.params.charHeight; row++)
            if (inkAt(lcd, fg, x, y + row))
            {
                // A glyph may start with blank columns.
                for (int start = x - 1; start >= x - 4; start--)
                {
                    const std::string text = readText(lcd, fnt, fg, start, y, xTo - start + 1);
                    if (!text.empty())
                        return text;
                }
                return "";
            }
    return "";
}

bool showsText(const LcdController& lcd, FONTS fnt, uint16_t fg, int x, int y, const std::string& text)
{
    const Font font(fnt);
    for (char c : text)
    {
        const uint8_t* g = font.glyph(c);
        if (!glyphAt(lcd, font, fg, g, x, y))
            return false;
        x += glyphWidth(g) + font.params.charSpacing;
    }
    return true;
}
