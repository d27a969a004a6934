#ifndef QORAX_FONTGEN_OUTLINE_FONT_H
#define QORAX_FONTGEN_OUTLINE_FONT_H

#include "font_styles.h"
#include "glyph.h"

#include <string>

// Renders codes 32..255 of a TrueType face into a bitmap font, each glyph
// squeezed or widened into its fixed width. Exits with a message on failure.
BitmapFont buildOutlineFont(const OutlineFontStyle& style, const std::string& fontDir);

#endif
