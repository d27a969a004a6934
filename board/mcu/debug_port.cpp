#include "debug_port.h"

namespace vboard
{
void DebugPort::attach(bool withTrace)
{
    dhcsr_ |= 1u;
    if (withTrace)
    {
        demcr_ |= 1u << 24;
        tcr_ |= 1u;
        ter_ |= 1u;
    }
}

void DebugPort::detach()
{
    dhcsr_ = 0;
    demcr_ = 0;
    tcr_ = 0;
    ter_ = 0;
}

uint32_t DebugPort::readCoreDebug(uint32_t offset, unsigned)
{
    switch (offset)
    {
    case 0x0:
        return dhcsr_;
    case 0xC:
        return demcr_;
    default:
        return 0;
    }
}

void DebugPort::writeCoreDebug(uint32_t offset, uint32_t value, unsigned)
{
    // The halting bits belong to the debugger; the firmware may only change DEMCR.
    if (offset == 0xC)
        demcr_ = value;
}

uint32_t DebugPort::readItm(uint32_t offset, unsigned)
{
    if (offset < 0x80) // a stimulus port is always ready: the trace link never backs up
        return itmRunning() ? 1u : 0u;
    switch (offset)
    {
    case 0xE00:
        return ter_;
    case 0xE80:
        return tcr_;
    default:
        return 0;
    }
}

void DebugPort::writeItm(uint32_t offset, uint32_t value, unsigned bytes)
{
    if (offset < 0x80)
    {
        const uint32_t stimulus = offset / 4;
        if (stimulus == 0 && itmRunning() && (ter_ & 1u))
            for (unsigned i = 0; i < bytes; i++)
                trace_.push_back(static_cast<char>(value >> (8 * i)));
        return;
    }
    if (offset == 0xE00)
        ter_ = value;
    else if (offset == 0xE80)
        tcr_ = value;
}
} // namespace vboard
