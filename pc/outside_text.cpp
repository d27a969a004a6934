#include "outside_text.h"

#include <cstdio>

namespace qorax
{
namespace
{
// The length of the well-formed UTF-8 character of two bytes or more at `at`, or 0.
// C1 controls (U+0080 to U+009F) move a terminal as ESC does, so they are not taken.
std::size_t utf8Character(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, lowest = 0xA0; // from U+00A0: no C1 control
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, lowest = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, lowest = 0x10000;
    if (length == 0 || at + length > text.size())
        return 0;
    unsigned code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; i++)
    {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code >= lowest && code <= 0x10FFFF && !surrogate ? length : 0;
}
}  // namespace

std::string outsideText(const std::string& text, std::size_t longest)
{
    const std::size_t kept = text.size() > longest ? longest : text.size();
    std::string shown;
    for (std::size_t at = 0; at < kept;)
    {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c >= 0x20 && c < 0x7F)
        {
            shown += static_cast<char>(c);
            at++;
            continue;
        }
        const std::size_t length = c >= 0x80 ? utf8Character(text, at) : 0;
        if (length > 0 && at + length <= kept)
        {
            shown.append(text, at, length);
            at += length;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        shown += escaped;
        at++;
    }
    if (kept < text.size())
        shown += "... (" + std::to_string(text.size()) + " bytes in all)";
    return shown;
}
}  // namespace qorax
