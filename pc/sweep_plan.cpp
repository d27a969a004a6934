/*
 * Rounds evenly spaced points to whole hertz and groups neighbours with equal steps into runs.
 */
#include "sweep_plan.h"

namespace qorax
{
std::vector<Segment> planSweep(uint32_t startHz, uint32_t stopHz, uint32_t points)
{
    if (points < 2)
        return {{startHz, 0, 1}};
    const uint64_t width = stopHz - startHz;
    const uint64_t intervals = points - 1;
    // Point i rounded to the nearest hertz, in integers.
    auto at = [&](uint64_t i) {
        // Adding half the divisor rounds to nearest: 100 to 110 Hz in 4 points gives 100, 103,
        // 107, 110, hence runs {100, 3, 2} and {107, 3, 2}.
        return static_cast<uint32_t>(startHz + (2 * i * width + intervals) / (2 * intervals));
    };
    std::vector<Segment> segments;
    for (uint32_t first = 0; first < points;)
    {
        // A last point left over becomes a run of one.
        if (first + 1 == points)
        {
            segments.push_back({at(first), 0, 1});
            break;
        }
        const uint32_t step = at(first + 1) - at(first);
        uint32_t last = first + 1;
        while (last + 1 < points && at(last + 1) - at(last) == step)
            ++last;
        segments.push_back({at(first), step, last - first + 1});
        first = last + 1;
    }
    return segments;
}
}  // namespace qorax
