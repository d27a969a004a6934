/*
 * Draws proportional bitmap text on the LCD. A font number is resolved to a glyph table, a height
 * and a spacing; each glyph starts with its width in pixels, followed by its rows of bits. Writing
 * first fills a background box and then sets only the foreground pixels, character by character.
 * The formatted calls share one static buffer, so they must not interrupt one another.
 */
#include "font.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "fontdata.h"

// These three are read only by FONT_Printf; the other calls take font and colours as arguments.
static LCDColor _fgColor = LCD_WHITE;
static LCDColor _bgColor = LCD_BLACK;
static FONTS _font = FONT_FRAN;

// Shared by FONT_Print and FONT_Printf; one byte is kept spare.
static char tmpBuf[256];
// Passed as the buffer size to vsnprintf, which counts the terminator in it, leaving 254
// characters of text.
static const size_t TMPBUF_CAPACITY = 255;

void FONT_GetParams(FONTS fnt, struct _fontparams* pRes)
{
    if (pRes == NULL)
        return;
    switch (fnt)
    {
    case FONT_FRANBIG:
        pRes->pFont = franbig;
        pRes->charHeight = franbig_height;
        pRes->charSpacing = franbig_spacing;
        break;
    case FONT_CONSBIG:
        pRes->pFont = consbig;
        pRes->charHeight = consbig_height;
        pRes->charSpacing = consbig_spacing;
        break;
    case FONT_SDIGITS:
        pRes->pFont = sdigits;
        pRes->charHeight = sdigits_height;
        pRes->charSpacing = sdigits_spacing;
        break;
    default:
        pRes->pFont = fran;
        pRes->charHeight = fran_height;
        pRes->charSpacing = fran_spacing;
        break;
    }
}

int FONT_GetStrPixelWidth(FONTS fnt, const char* pStr)
{
    struct _fontparams fp;
    FONT_GetParams(fnt, &fp);
    int width = 0;
    // Characters are read as unsigned bytes so that codes above 127 do not become negative
    // indexes.
    for (const uint8_t* p = (const uint8_t*)pStr; *p != 0; ++p)
        width += fp.pFont[*p][0] + fp.charSpacing;
    // The spacing after the last character is taken off: widths 5 and 6 with spacing 1 give 13 - 1
    // = 12.
    return width == 0 ? 0 : width - fp.charSpacing;
}

void FONT_ClearLine(FONTS fnt, LCDColor bg, uint16_t y0)
{
    struct _fontparams fp;
    FONT_GetParams(fnt, &fp);
    // The right corner lies one column past the screen; LCD_FillRect clamps it to the last one.
    LCD_FillRect(LCD_MakePoint(0, y0), LCD_MakePoint(LCD_GetWidth(), y0 + fp.charHeight), bg);
}

void FONT_SetAttributes(FONTS fnt, LCDColor fg, LCDColor bg)
{
    _font = fnt;
    _fgColor = fg;
    _bgColor = bg;
}

void FONT_DrawByte(uint8_t byte, int nBits, LCDColor fg, uint16_t x, uint16_t y)
{
    for (int j = 0; j < nBits; ++j)
        if (byte & (1u << j))
            LCD_SetPixel(LCD_MakePoint(x - j, y), fg);
}

// Only set pixels are written: the background box is already filled, and
// empty bytes cost nothing.
static void _drawGlyph(const uint8_t* glyph, uint8_t height, LCDColor fg, uint16_t x, uint16_t y)
{
    const int w = glyph[0];
    // Rows are padded to whole bytes, so a glyph 10 pixels wide takes 2 bytes per row.
    const int bytesPerRow = (w + 7) / 8;
    const uint8_t* row = glyph + 1;
    for (int r = 0; r < height; ++r, row += bytesPerRow)
        for (int k = 0; k < bytesPerRow; ++k)
        {
            if (row[k] == 0)
                continue;
            // The last byte of a row may be partial: for width 10 the bytes carry 8 and 2 bits.
            const int nBits = w - 8 * k < 8 ? w - 8 * k : 8;
            // Bit 0 is the rightmost pixel of its byte. For width 10 the first byte covers x+10
            // down to x+3 and the second x+2 and x+1, so a glyph occupies x+1 to x+w.
            FONT_DrawByte(row[k], nBits, fg, (uint16_t)(x + w - 8 * k), (uint16_t)(y + r));
        }
}

int FONT_Write_N(FONTS fnt, LCDColor fg, LCDColor bg, uint16_t x, uint16_t y, const char* pStr, int nChars)
{
    struct _fontparams fp;
    FONT_GetParams(fnt, &fp);
    // The box spans the whole string even when fewer characters are drawn,
    // and one column and row more than the glyphs cover.
    const int width = FONT_GetStrPixelWidth(fnt, pStr);
    LCD_FillRect(LCD_MakePoint(x, y), LCD_MakePoint(x + width, y + fp.charHeight), bg);

    const uint8_t* p = (const uint8_t*)pStr;
    int n = 0;
    // A negative nChars never equals n, so the string is then drawn up to its terminator or the
    // screen edge.
    while (*p != 0 && n != nChars)
    {
        const uint8_t* glyph = fp.pFont[*p];
        const uint8_t w = glyph[0];
        if (x + w > LCD_GetWidth())
            break;
        _drawGlyph(glyph, fp.charHeight, fg, x, y);
        ++n;
        ++p;
        x = (uint16_t)(x + w + fp.charSpacing);
    }
    return n;
}

int FONT_Write(FONTS fnt, LCDColor fg, LCDColor bg, uint16_t x, uint16_t y, const char* pStr)
{
    return FONT_Write_N(fnt, fg, bg, x, y, pStr, (int)strlen(pStr));
}

static int _printV(FONTS fnt, LCDColor fg, LCDColor bg, uint16_t x, uint16_t y, const char* fmt, va_list ap)
{
    vsnprintf(tmpBuf, TMPBUF_CAPACITY, fmt, ap);
    return FONT_Write(fnt, fg, bg, x, y, tmpBuf);
}

int FONT_Print(FONTS fnt, LCDColor fg, LCDColor bg, uint16_t x, uint16_t y, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int n = _printV(fnt, fg, bg, x, y, fmt, ap);
    va_end(ap);
    return n;
}

int FONT_Printf(uint16_t x, uint16_t y, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int n = _printV(_font, _fgColor, _bgColor, x, y, fmt, ap);
    va_end(ap);
    return n;
}
