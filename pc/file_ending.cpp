/*
 * Cuts a path at its last dot and lower-cases the rest, so "a/B.S1P" gives ".s1p".
 */
#include "file_ending.h"

#include <algorithm>
#include <cctype>

namespace qorax
{
std::string fileEnding(const std::string& path)
{
    const size_t dot = path.rfind('.');
    // A slash after the last dot means the dot belongs to a folder: "runs.d/out" has no ending.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return "";
    std::string text = path.substr(dot);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}
}  // namespace qorax
