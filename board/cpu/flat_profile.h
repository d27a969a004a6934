// A flat profile: where a run's time went, function by function.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vboard
{
struct FunctionTime
{
    std::string name;
    uint64_t cycles;
};

// One "cycles percent name" line per function, the most first (ties by name), functions
// without cycles left out; the percentages, to two places, add up to exactly 100.
std::string flatProfile(std::vector<FunctionTime> functions);
} // namespace vboard
