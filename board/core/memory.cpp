/*
 * Gives bus masters direct access to host memory at the firmware's own 32-bit addresses, with
 * address 0 as the one refusal.
 */
#include "memory.h"

#include <cstring>

namespace vboard
{
bool HostMemory::read(uint32_t address, unsigned bytes, uint32_t& value)
{
    if (address == 0)
        return false;
    // Cleared first because the copy may fill fewer than four bytes and the rest must read as
    // zero.
    value = 0;
    std::memcpy(&value, reinterpret_cast<const void*>(uintptr_t{address}), bytes);
    return true;
}

bool HostMemory::write(uint32_t address, unsigned bytes, uint32_t value)
{
    if (address == 0)
        return false;
    if (bytes == 4)
        *reinterpret_cast<uint32_t*>(uintptr_t{address}) = value;
    else if (bytes == 2)
        *reinterpret_cast<uint16_t*>(uintptr_t{address}) = static_cast<uint16_t>(value);
    else
        *reinterpret_cast<uint8_t*>(uintptr_t{address}) = static_cast<uint8_t>(value);
    return true;
}
} // namespace vboard
