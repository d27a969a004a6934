#pragma once

#include <cstdint>

namespace vboard
{
// The firmware's RAM as the bus masters beside the CPU (DMA) reach it: the host's own
// memory for the native build, the emulated core's RAM for an image.
class Memory
{
public:
    virtual ~Memory() = default;
    // False where there is no RAM at `address`.
    virtual bool read(uint32_t address, unsigned bytes, uint32_t& value) = 0;
    virtual bool write(uint32_t address, unsigned bytes, uint32_t value) = 0;
};

// The native build: the addresses the firmware hands over are its own host buffers
// (linked below 4 GB), so any address but 0 is taken as memory.
class HostMemory : public Memory
{
public:
    bool read(uint32_t address, unsigned bytes, uint32_t& value) override;
    bool write(uint32_t address, unsigned bytes, uint32_t value) override;
};
} // namespace vboard
