#ifndef QORAX_FONTGEN_FONT_SOURCE_H
#define QORAX_FONTGEN_FONT_SOURCE_H

#include "glyph.h"

#include <cstdint>
#include <string>
#include <vector>

// The firmware's glyph record: width, then each row as a little-endian bit
// string whose bit 0 is the rightmost pixel.
std::vector<uint8_t> encodeRecord(const Glyph& g);

// Writes the font's C++ module, e.g. <dir>/fran.cpp. Exits on I/O failure.
void writeFontSource(const BitmapFont& font, const std::string& dir);

#endif
