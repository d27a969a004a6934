#ifndef QORAX_FONTGEN_GLYPH_NAMES_H
#define QORAX_FONTGEN_GLYPH_NAMES_H

#include <string>

// Identifier part for a character code: n0 digits, UA capitals, la small
// letters, s<name> punctuation (ssp is the space), c<decimal> above 126.
std::string glyphSuffix(int code);

#endif
