#ifndef FONT_H_
#define FONT_H_

#include <stdint.h>

#include "LCD.h"

typedef enum : int
{
    FONT_FRAN = 0,
    FONT_FRANBIG = 1,
    FONT_CONSBIG = 2,
    FONT_SDIGITS = 3,
} FONTS;

struct _fontparams
{
    const uint8_t* const* pFont; // 256 glyph records, indexed by character code
    uint8_t charHeight;
    uint8_t charSpacing;         // empty columns between two characters
};

// An unknown font value means FONT_FRAN throughout.
void FONT_GetParams(FONTS fnt, struct _fontparams* pRes);
int FONT_GetStrPixelWidth(FONTS fnt, const char* pStr);

// Clears the whole screen width under a text line of the font at row y0.
void FONT_ClearLine(FONTS fnt, LCDColor bg, uint16_t y0);

// Attributes for FONT_Printf; FONT_FRAN, white on black until first set.
void FONT_SetAttributes(FONTS fnt, LCDColor fg, LCDColor bg);

// Draws bits 0..nBits-1 of a glyph row byte, bit j at column x - j.
void FONT_DrawByte(uint8_t byte, int nBits, LCDColor fg, uint16_t x, uint16_t y);

// Text is opaque with its top-left corner at (x, y). Drawing stops before the
// first character that would cross the right edge; the result is the number
// of characters drawn.
int FONT_Write_N(FONTS fnt, LCDColor fg, LCDColor bg, uint16_t x, uint16_t y, const char* pStr, int nChars);
int FONT_Write(FONTS fnt, LCDColor fg, LCDColor bg, uint16_t x, uint16_t y, const char* pStr);

// Formatted output is cut at 254 characters.
int FONT_Print(FONTS fnt, LCDColor fg, LCDColor bg, uint16_t x, uint16_t y, const char* fmt, ...)
    __attribute__((format(printf, 6, 7)));
int FONT_Printf(uint16_t x, uint16_t y, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

#endif
