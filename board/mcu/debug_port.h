#pragma once

#include <cstdint>
#include <string>

#include "core/bus.h"
#include "core/registers.h"

namespace vboard
{
// The core debug block's registers and the trace unit's.
namespace debug
{
struct Dhcsr
{
    static constexpr Field C_DEBUGEN{"C_DEBUGEN", 0};
    static constexpr Register reg{0x0, "DHCSR"};
};
struct Demcr
{
    static constexpr Field TRCENA{"TRCENA", 24};
    static constexpr Register reg{0xC, "DEMCR"};
};
// ITM: 32 stimulus ports of a word each from 0, then the enables and the control.
constexpr uint32_t kStimulusPorts = 32;
struct Ter
{
    static constexpr Field STIMENA0{"STIMENA0", 0};
    static constexpr Register reg{0xE00, "TER"};
};
struct Tcr
{
    static constexpr Field ITMENA{"ITMENA", 0};
    static constexpr Register reg{0xE80, "TCR"};
};
}  // namespace debug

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
    bool attached() const { return debug::Dhcsr::C_DEBUGEN.setIn(dhcsr_); }
    const std::string& trace() const { return trace_; }
    void clearTrace() { trace_.clear(); }

    BusDevice& coreDebugRegisters() { return coreDebug_; }
    BusDevice& itmRegisters() { return itm_; }

private:
    uint32_t readCoreDebug(uint32_t offset, unsigned bytes);
    void writeCoreDebug(uint32_t offset, uint32_t value, unsigned bytes);
    uint32_t readItm(uint32_t offset, unsigned bytes);
    void writeItm(uint32_t offset, uint32_t value, unsigned bytes);

    bool itmRunning() const { return debug::Demcr::TRCENA.setIn(demcr_) && debug::Tcr::ITMENA.setIn(tcr_); }

    BusWindow<DebugPort, &DebugPort::readCoreDebug, &DebugPort::writeCoreDebug> coreDebug_{*this};
    BusWindow<DebugPort, &DebugPort::readItm, &DebugPort::writeItm> itm_{*this};
    uint32_t dhcsr_ = 0;
    uint32_t demcr_ = 0;
    uint32_t tcr_ = 0;
    uint32_t ter_ = 0;
    std::string trace_;
};
} // namespace vboard
