#pragma once

#include <cstdint>
#include <string>

#include "core/bus.h"

namespace vboard
{
// The core's debug registers and instrumentation trace unit as a debugger sees them.
// Without a debugger C_DEBUGEN reads 0; attaching one with trace turns on what an IDE
// turns on for a console on stimulus port 0, and collects what the firmware sends there.
class DebugPort
{
public:
    static constexpr uint32_t kCoreDebugBase = 0xE000EDF0;
    static constexpr uint32_t kItmBase = 0xE0000000;

    void attach(bool withTrace);
    void detach();
    bool attached() const { return dhcsr_ & 1u; }
    const std::string& trace() const { return trace_; }
    void clearTrace() { trace_.clear(); }

    BusDevice& coreDebugRegisters() { return coreDebug_; }
    BusDevice& itmRegisters() { return itm_; }

private:
    uint32_t readCoreDebug(uint32_t offset, unsigned bytes);
    void writeCoreDebug(uint32_t offset, uint32_t value, unsigned bytes);
    uint32_t readItm(uint32_t offset, unsigned bytes);
    void writeItm(uint32_t offset, uint32_t value, unsigned bytes);

    bool itmRunning() const { return (demcr_ & (1u << 24)) && (tcr_ & 1u); }

    BusWindow<DebugPort, &DebugPort::readCoreDebug, &DebugPort::writeCoreDebug> coreDebug_{*this};
    BusWindow<DebugPort, &DebugPort::readItm, &DebugPort::writeItm> itm_{*this};
    uint32_t dhcsr_ = 0;
    uint32_t demcr_ = 0;
    uint32_t tcr_ = 0;
    uint32_t ter_ = 0;
    std::string trace_;
};
} // namespace vboard
