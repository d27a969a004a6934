/*
 * Keeps four register words that two bus windows expose to the firmware and that attach() and
 * detach() change from the debugger's side. Attaching with trace sets the three enable bits that
 * writeItm() checks before it appends port 0 bytes to the trace text. The firmware can rewrite
 * DEMCR, TER and TCR itself, so capture may also start or stop without another attach.
 */
#include "debug_port.h"

namespace vboard
{
using namespace debug;

void DebugPort::attach(bool withTrace)
{
    dhcsr_ |= Dhcsr::C_DEBUGEN.mask();
    if (withTrace)
    {
        demcr_ |= Demcr::TRCENA.mask();
        tcr_ |= Tcr::ITMENA.mask();
        ter_ |= Ter::STIMENA0.mask();
    }
}

void DebugPort::detach()
{
    // Only the registers are reset; text already collected stays readable until clearTrace().
    dhcsr_ = 0;
    demcr_ = 0;
    tcr_ = 0;
    ter_ = 0;
}

uint32_t DebugPort::readCoreDebug(uint32_t offset, unsigned)
{
    switch (offset)
    {
    case Dhcsr::reg.offset:
        return dhcsr_;
    case Demcr::reg.offset:
        return demcr_;
    default:
        return 0;
    }
}

void DebugPort::writeCoreDebug(uint32_t offset, uint32_t value, unsigned)
{
    // The halting bits belong to the debugger; the firmware may only change DEMCR.
    if (offset == Demcr::reg.offset)
        demcr_ = value;
}

uint32_t DebugPort::readItm(uint32_t offset, unsigned)
{
    if (offset < 4 * kStimulusPorts) // a stimulus port is always ready: the trace link never backs up
        return itmRunning() ? 1u : 0u;
    switch (offset)
    {
    case Ter::reg.offset:
        return ter_;
    case Tcr::reg.offset:
        return tcr_;
    default:
        return 0;
    }
}

void DebugPort::writeItm(uint32_t offset, uint32_t value, unsigned bytes)
{
    if (offset < 4 * kStimulusPorts)
    {
        const uint32_t stimulus = offset / 4;
        // Bytes are taken lowest first, so a 2-byte store of 0x4241 appends "AB".
        if (stimulus == 0 && itmRunning() && Ter::STIMENA0.setIn(ter_))
            for (unsigned i = 0; i < bytes; i++)
                trace_.push_back(static_cast<char>(value >> (8 * i)));
        return;
    }
    if (offset == Ter::reg.offset)
        ter_ = value;
    else if (offset == Tcr::reg.offset)
        tcr_ = value;
}
} // namespace vboard
