/*
 * Converts a single byte through one iconv converter, opened on the first call and kept for the
 * rest of the run.
 */
#include "cp1251.h"

#include <iconv.h>

#include <cstdio>
#include <cstdlib>

char32_t cp1251ToUnicode(uint8_t code)
{
    // The C library's converter carries the code page, so no table is typed here.
    static iconv_t converter = [] {
        // Naming the byte order keeps a byte-order mark out of the output, so a character is
        // exactly four bytes.
        iconv_t cd = iconv_open("UTF-32LE", "CP1251");
        if (cd == iconv_t(-1))
        {
            std::fprintf(stderr, "qorax-fontgen: no CP1251 converter in this C library\n");
            std::exit(1);
        }
        return cd;
    }();

    char in = char(code);
    unsigned char out[4] = {};
    char* inPtr = &in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    // Null buffers reset the converter, so an earlier failed byte leaves no state behind.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || outLeft != 0)
        return 0;
    // Byte 0xC0 comes out as 10 04 00 00 and gives 0x0410, whatever the host's byte order.
    return char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 | char32_t(out[3]) << 24;
}
