/*
 * The counter is never ticked: a reload stores its moment and schedules a single wrap event, and
 * VAL is worked out from the time passed since then. CTRL and VAL writes and the wrap itself go
 * through restart(), which cancels the old event first, so at most one wrap is pending.
 */
#include "systick.h"

#include "board.h"

namespace vboard
{
using namespace systick;

SysTickTimer::SysTickTimer(Board& board) : board_(board) {}

// Zero is counted too, hence the extra cycle: LOAD 71999 at 72 MHz gives 72000 cycles, 1 ms.
Picos SysTickTimer::period() const { return cyclesToPicos(uint64_t{load_} + 1, inputHz()); }

void SysTickTimer::restart()
{
    board_.scheduler().cancel(wrapEvent_);
    wrapEvent_ = 0;
    cycleStart_ = board_.scheduler().now();
    if (Ctrl::ENABLE.setIn(ctrl_) && load_ != 0)
        wrapEvent_ = board_.scheduler().at(cycleStart_ + period(), [this] { wrap(); });
}

void SysTickTimer::wrap()
{
    countFlag_ = true;
    if (Ctrl::TICKINT.setIn(ctrl_))
        board_.interrupts().pend(InterruptController::kSysTick);
    restart();
}

uint32_t SysTickTimer::current() const { return currentAt(board_.scheduler().now()); }

uint32_t SysTickTimer::read(uint32_t offset, unsigned)
{
    switch (offset)
    {
    case Ctrl::reg.offset: {
        // The flag goes into the result before it is cleared, so a wrap shows in one CTRL read
        // only.
        const uint32_t v = ctrl_ | (countFlag_ ? Ctrl::COUNTFLAG.mask() : 0u);
        countFlag_ = false;
        return v;
    }
    case Load::reg.offset:
        return load_;
    case kVal.offset:
        return current();
    case Calib::reg.offset:
        return Calib::TENMS.of(Rcc::kCoreHz / 8 / 1000); // 1 ms of the core clock divided by eight
    default:
        return 0;
    }
}

void SysTickTimer::write(uint32_t offset, uint32_t value, unsigned)
{
    switch (offset)
    {
    case Ctrl::reg.offset:
        ctrl_ = value & Ctrl::reg.bits;
        restart();
        break;
    case Load::reg.offset:
        load_ = value & Load::reg.bits;
        break;
    case kVal.offset:
        countFlag_ = false;
        restart();
        break;
    default:
        break;
    }
}
} // namespace vboard
