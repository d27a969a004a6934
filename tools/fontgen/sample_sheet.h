#ifndef QORAX_FONTGEN_SAMPLE_SHEET_H
#define QORAX_FONTGEN_SAMPLE_SHEET_H

#include "glyph.h"

#include <string>

// Writes <dir>/<font>.png: all 256 codes in a 16 x 16 grid (each glyph's
// width shaded) and a sample line laid out as the firmware spaces it.
void writeSpecimen(const BitmapFont& font, const std::string& dir);

#endif
