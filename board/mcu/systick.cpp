#include "systick.h"

#include "board.h"

namespace vboard
{
SysTickTimer::SysTickTimer(Board& board) : board_(board) {}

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

uint32_t SysTickTimer::current() const { return currentAt(board_.scheduler().now()); }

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
