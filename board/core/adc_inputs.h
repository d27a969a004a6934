#pragma once

#include <cstddef>
#include <cstdint>

namespace vboard
{
// The codes the converters find on their inputs 10 (PC0, channel I) and 11 (PC1, channel Q).
struct IqSample
{
    uint16_t i;
    uint16_t q;
};

// What drives the ADC pair's two analog inputs (on this board, the analog front end).
class AdcInputs
{
public:
    virtual ~AdcInputs() = default;
    // Both inputs at the instants start + k * step for k = index .. index + count - 1, in order.
    virtual void sample(double start, double step, uint64_t index, std::size_t count, IqSample* out) = 0;
};
} // namespace vboard
