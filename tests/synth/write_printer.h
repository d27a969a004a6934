// Readable failure messages for the write transactions the chip model logs.
#pragma once

#include <cstdio>
#include <ostream>

#include "chips/si5351a.h"

namespace vboard
{
inline void PrintTo(const Si5351a::Write& w, std::ostream* os)
{
    *os << "reg " << int(w.firstRegister) << ":";
    for (uint8_t b : w.bytes)
    {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", b);
        *os << hex;
    }
}
} // namespace vboard
