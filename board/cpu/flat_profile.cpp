/*
 * Turns cycle counts into a text table of percentages. Entries are filtered and sorted first, then
 * each share is floored in integer arithmetic, and the hundredths lost to flooring go to the
 * largest remainders. When no function has cycles, the loops do not run and the text is empty, so
 * the total is not used as a divisor while it is zero.
 */
#include "flat_profile.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace vboard
{
std::string flatProfile(std::vector<FunctionTime> functions)
{
    functions.erase(std::remove_if(functions.begin(), functions.end(), [](const FunctionTime& f) { return f.cycles == 0; }),
                    functions.end());
    std::sort(functions.begin(), functions.end(), [](const FunctionTime& a, const FunctionTime& b) {
        return a.cycles != b.cycles ? a.cycles > b.cycles : a.name < b.name;
    });
    const unsigned __int128 total = std::accumulate(functions.begin(), functions.end(), static_cast<unsigned __int128>(0),
                                                    [](unsigned __int128 sum, const FunctionTime& f) { return sum + f.cycles; });
    // Hundredths of a percent, the largest remainders rounded up until they add up.
    constexpr uint64_t kWhole = 10000;
    std::vector<uint64_t> shares(functions.size());
    std::vector<std::pair<uint64_t, size_t>> remainders;
    uint64_t given = 0;
    for (size_t i = 0; i < functions.size(); i++)
    {
        // The product is taken in 128 bits because cycles times 10000 no longer fits 64 bits from
        // about 1.8e15 cycles on.
        const unsigned __int128 scaled = static_cast<unsigned __int128>(functions[i].cycles) * kWhole;
        shares[i] = static_cast<uint64_t>(scaled / total);
        remainders.push_back({static_cast<uint64_t>(scaled % total), i});
        given += shares[i];
    }
    // Three functions of 1 cycle get 3333 each with remainder 1, 9999 in all; the stable sort
    // keeps equal remainders in table order, so the first one becomes 33.34.
    std::stable_sort(remainders.begin(), remainders.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t k = 0; given < kWhole && k < remainders.size(); k++, given++)
        shares[remainders[k].second]++;
    std::string text;
    char line[64];
    for (size_t i = 0; i < functions.size(); i++)
    {
        std::snprintf(line, sizeof line, "%llu %llu.%02llu ", static_cast<unsigned long long>(functions[i].cycles),
                      static_cast<unsigned long long>(shares[i] / 100), static_cast<unsigned long long>(shares[i] % 100));
        text += line + functions[i].name + "\n";
    }
    return text;
}
} // namespace vboard
