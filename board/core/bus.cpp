/*
 * Keeps the mapped windows of the address space sorted and without overlaps, and finds the one
 * holding an address. Lookups try the two regions used last and the last unmapped gap before
 * falling back to a binary search.
 */
#include "bus.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace vboard
{
void Bus::map(uint32_t base, uint32_t size, BusDevice& device, std::string name)
{
    for (const Region& r : regions_)
        if (base < r.base + r.size && r.base < base + size)
            throw std::logic_error("bus region " + name + " overlaps " + r.name);
    // Kept in address order for find's binary search.
    const auto at = std::upper_bound(regions_.begin(), regions_.end(), base,
                                     [](uint32_t a, const Region& r) { return a < r.base; });
    regions_.insert(at, Region{base, size, &device, std::move(name)});
    // The insertion can move the regions in memory and fill the remembered gap, so both caches are
    // dropped.
    last_ = previous_ = nullptr;
    gapSize_ = 0;
}

void Bus::unmap(BusDevice& device)
{
    regions_.erase(std::remove_if(regions_.begin(), regions_.end(),
                                  [&](const Region& r) { return r.device == &device; }),
                   regions_.end());
    last_ = previous_ = nullptr;
    gapSize_ = 0;
}

const Bus::Region* Bus::find(uint32_t address) const
{
    // One unsigned comparison tests both ends: an address just below the base wraps to 0xFFFFFFFF,
    // which is not less than the size.
    if (last_ && address - last_->base < last_->size)
        return last_;
    if (previous_ && address - previous_->base < previous_->size)
    {
        // Swapping keeps both regions cached when accesses alternate between them.
        std::swap(last_, previous_);
        return last_;
    }
    if (address - gapBase_ < gapSize_)
        return nullptr;
    auto after = std::upper_bound(regions_.begin(), regions_.end(), address,
                                  [](uint32_t a, const Region& r) { return a < r.base; });
    if (after != regions_.begin() && address - std::prev(after)->base < std::prev(after)->size)
    {
        previous_ = last_;
        return last_ = &*std::prev(after);
    }
    // The gap from the end of the region below (or 0) up to the next one (or the top).
    gapBase_ = after == regions_.begin() ? 0 : std::prev(after)->base + std::prev(after)->size;
    // The top of the address space is written as 0 and the subtraction wraps: a gap from
    // 0xF0000000 gets size 0x10000000.
    gapSize_ = (after == regions_.end() ? 0 : after->base) - gapBase_;
    return nullptr;
}
} // namespace vboard
