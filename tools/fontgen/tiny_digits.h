#ifndef QORAX_FONTGEN_TINY_DIGITS_H
#define QORAX_FONTGEN_TINY_DIGITS_H

#include "glyph.h"

// The 5-pixel font: too small for any outline, so it is drawn by hand.
BitmapFont buildTinyDigits();

#endif
