// The band plans kept in pc/bands/, built into the program so it needs no data folder.
#pragma once

#include <string>

namespace qorax
{
// The plan's lines, or nullptr when no plan has that name.
const char* builtinBandPlan(const std::string& name);
}  // namespace qorax
