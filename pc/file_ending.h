// A file's kind by its name's ending, as the commands choose their formats.
#pragma once

#include <string>

namespace qorax
{
// ".s1p", ".png", ...: lower case, empty when the last part of the path has no dot.
std::string fileEnding(const std::string& path);
}  // namespace qorax
