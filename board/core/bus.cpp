#include "bus.h"

#include <algorithm>
#include <stdexcept>

namespace vboard
{
void Bus::map(uint32_t base, uint32_t size, BusDevice& device, std::string name)
{
    for (const Region& r : regions_)
        if (base < r.base + r.size && r.base < base + size)
            throw std::logic_error("bus region " + name + " overlaps " + r.name);
    regions_.push_back(Region{base, size, &device, std::move(name)});
    last_ = nullptr;
}

void Bus::unmap(BusDevice& device)
{
    regions_.erase(std::remove_if(regions_.begin(), regions_.end(),
                                  [&](const Region& r) { return r.device == &device; }),
                   regions_.end());
    last_ = nullptr;
}

const Bus::Region* Bus::find(uint32_t address) const
{
    if (last_ && address - last_->base < last_->size)
        return last_;
    for (const Region& r : regions_)
        if (address - r.base < r.size)
            return last_ = &r;
    return nullptr;
}
} // namespace vboard
