/*
 * Models the counter without ticking it: its value is worked out from the scheduler time passed
 * since the last reload. One pending event stands for the next wrap, which sets the count flag,
 * pends the exception if enabled and starts the next cycle. Writes to CTRL and VAL also restart
 * the cycle, so the event and cycleStart_ move together.
 */
#include "systick.h"

#include "board.h"

namespace vboard
{
SysTickTimer::SysTickTimer(Board& board) : board_(board) {}

uint32_t SysTickTimer::inputHz() const { return (ctrl_ & 4u) ? Rcc::kCoreHz : Rcc::kCoreHz / 8; }

// The count runs from LOAD down to 0 inclusive, so LOAD 8999 makes a period of 9000 cycles.
Picos SysTickTimer::period() const { return cyclesToPicos(uint64_t{load_} + 1, inputHz()); }

void SysTickTimer::restart()
{
    board_.scheduler().cancel(wrapEvent_);
    wrapEvent_ = 0;
    cycleStart_ = board_.scheduler().now();
    if ((ctrl_ & 1u) && load_ != 0)
        wrapEvent_ = board_.scheduler().at(cycleStart_ + period(), [this] { wrap(); });
}

void SysTickTimer::wrap()
{
    countFlag_ = true;
    if (ctrl_ & 2u)
        board_.interrupts().pend(InterruptController::kSysTick);
    restart();
}

uint32_t SysTickTimer::current() const
{
    if (!(ctrl_ & 1u) || load_ == 0)
        return 0;
    const uint64_t cycles = picosToCycles(board_.scheduler().now() - cycleStart_, inputHz());
    return cycles <= load_ ? load_ - static_cast<uint32_t>(cycles)
                           : load_ - static_cast<uint32_t>(cycles % (uint64_t{load_} + 1));
}

uint32_t SysTickTimer::read(uint32_t offset, unsigned)
{
    switch (offset)
    {
    case 0x0: {
        const uint32_t v = ctrl_ | (countFlag_ ? 1u << 16 : 0u);
        countFlag_ = false;
        return v;
    }
    case 0x4:
        return load_;
    case 0x8:
        return current();
    case 0xC:
        return 9000; // TENMS: 1 ms of the core clock divided by eight
    default:
        return 0;
    }
}

void SysTickTimer::write(uint32_t offset, uint32_t value, unsigned)
{
    switch (offset)
    {
    case 0x0:
        ctrl_ = value & 7u;
        restart();
        break;
    case 0x4:
        // The pending wrap keeps its time; restart() uses the new value at the next wrap or CTRL
        // or VAL write.
        load_ = value & 0xFFFFFFu;
        break;
    case 0x8:
        countFlag_ = false;
        restart();
        break;
    default:
        break;
    }
}
} // namespace vboard
