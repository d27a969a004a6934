// Reads a glyph record independently of the text module: width byte, then
// rows of ceil(w/8) bytes, bit i of a row being the pixel i columns left of
// the rightmost one.
#pragma once

#include <cstdint>

inline int glyphWidth(const uint8_t* record) { return record[0]; }

inline int glyphBytesPerRow(const uint8_t* record) { return (record[0] + 7) / 8; }

// col counts from the glyph's left edge.
inline bool glyphInk(const uint8_t* record, int col, int row)
{
    const int i = glyphWidth(record) - 1 - col;
    return (record[1 + row * glyphBytesPerRow(record) + i / 8] >> (i % 8) & 1) != 0;
}
