#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vboard
{
// Something that answers loads and stores in a window of the address space.
class BusDevice
{
public:
    virtual ~BusDevice() = default;
    virtual uint32_t read(uint32_t offset, unsigned bytes) = 0;
    virtual void write(uint32_t offset, uint32_t value, unsigned bytes) = 0;
};

// A window of the address space served by two member functions of its owner, for a
// model that answers in several places.
template <typename Owner, uint32_t (Owner::*Read)(uint32_t, unsigned), void (Owner::*Write)(uint32_t, uint32_t, unsigned)>
class BusWindow : public BusDevice
{
public:
    explicit BusWindow(Owner& owner) : owner_(owner) {}
    uint32_t read(uint32_t offset, unsigned bytes) override { return (owner_.*Read)(offset, bytes); }
    void write(uint32_t offset, uint32_t value, unsigned bytes) override { (owner_.*Write)(offset, value, bytes); }

private:
    Owner& owner_;
};

class Bus
{
public:
    struct Region
    {
        uint32_t base;
        uint32_t size;
        BusDevice* device;
        std::string name;
    };

    void map(uint32_t base, uint32_t size, BusDevice& device, std::string name);
    void unmap(BusDevice& device);
    // The region holding `address`, or nullptr.
    const Region* find(uint32_t address) const;

private:
    std::vector<Region> regions_;
    mutable const Region* last_ = nullptr; // the firmware tends to stay with one or two peripherals
    mutable const Region* previous_ = nullptr;
    mutable uint32_t gapBase_ = 0;         // the unmapped stretch found last (DMA to RAM)
    mutable uint32_t gapSize_ = 0;
};
} // namespace vboard
