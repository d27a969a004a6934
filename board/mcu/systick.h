#pragma once

#include "core/bus.h"
#include "core/registers.h"
#include "rcc.h"
#include "core/scheduler.h"

namespace vboard
{
class Board;

// SysTick's registers.
namespace systick
{
struct Ctrl
{
    static constexpr Field ENABLE{"ENABLE", 0}, TICKINT{"TICKINT", 1}, CLKSOURCE{"CLKSOURCE", 2},
        COUNTFLAG{"COUNTFLAG", 16};
    static constexpr Register reg{0x0, "CTRL", bitsOf({ENABLE, TICKINT, CLKSOURCE})}; // COUNTFLAG is read only
};
struct Load
{
    static constexpr Field RELOAD{"RELOAD", 0, 24};
    static constexpr Register reg{0x4, "LOAD", RELOAD.mask()};
};
constexpr Register kVal{0x8, "VAL"};
struct Calib
{
    static constexpr Field TENMS{"TENMS", 0, 24};
    static constexpr Register reg{0xC, "CALIB"};
};
}  // namespace systick

// The core's 24-bit down-counter. It counts the core clock (or a eighth of it), reloads
// from LOAD on reaching zero and then pends its exception when TICKINT is set.
class SysTickTimer : public BusDevice
{
public:
    static constexpr uint32_t kBase = 0xE000E010;
    static constexpr uint32_t kCounterAddress = kBase + systick::kVal.offset;
    explicit SysTickTimer(Board& board);

    uint32_t read(uint32_t offset, unsigned bytes) override;
    // VAL: what the counter reads now.
    uint32_t current() const;
    // What it reads at `t`, no earlier than its last reload.
    uint32_t currentAt(Picos t) const
    {
        if (!systick::Ctrl::ENABLE.setIn(ctrl_) || load_ == 0)
            return 0;
        const uint64_t cycles = picosToCycles(t - cycleStart_, inputHz());
        return cycles <= load_ ? load_ - static_cast<uint32_t>(cycles)
                               : load_ - static_cast<uint32_t>(cycles % (uint64_t{load_} + 1));
    }
    void write(uint32_t offset, uint32_t value, unsigned bytes) override;

private:
    uint32_t inputHz() const { return systick::Ctrl::CLKSOURCE.setIn(ctrl_) ? Rcc::kCoreHz : Rcc::kCoreHz / 8; }
    Picos period() const;
    void restart();
    void wrap();

    Board& board_;
    uint32_t ctrl_ = 0;
    uint32_t load_ = 0;
    bool countFlag_ = false;
    Picos cycleStart_ = 0; // when the counter last reloaded
    Scheduler::EventId wrapEvent_ = 0;
};
} // namespace vboard
