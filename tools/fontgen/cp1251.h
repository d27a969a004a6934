#ifndef QORAX_FONTGEN_CP1251_H
#define QORAX_FONTGEN_CP1251_H

#include <cstdint>

// Unicode code point of a Windows-1251 byte, or 0 where the code page leaves
// the byte undefined (0x98).
char32_t cp1251ToUnicode(uint8_t code);

#endif
