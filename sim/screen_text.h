// Reads back the text the firmware wrote on the screen, glyph by glyph, in one of its fonts.
#pragma once

#include <cstdint>
#include <string>

#include "lcd/font.h"
#include "chips/lcd_controller.h"

// The characters of `font` in colour `fg` from (x, y), the top-left corner of the first
// one, until nothing matches or `width` pixels are read; surrounding blanks removed.
std::string readText(const vboard::LcdController& lcd, FONTS font, uint16_t fg, int x, int y, int width = 320);

// The same for a text whose left edge is not known: it starts at the first column of
// [xFrom, xTo] holding a pixel of `fg` in the text's rows and ends in it. Empty when
// there is none.
std::string findText(const vboard::LcdController& lcd, FONTS font, uint16_t fg, int xFrom, int xTo, int y);

// Whether the screen shows exactly `text` in `font` and `fg`, written at (x, y); cheaper
// than reading it back when the text is known.
bool showsText(const vboard::LcdController& lcd, FONTS font, uint16_t fg, int x, int y, const std::string& text);
