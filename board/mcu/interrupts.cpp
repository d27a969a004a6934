/*
 * Decides which pending exception may run and keeps the stack of those already running. Requests
 * arrive from pend(), peripheral lines and register writes, and requested_ remembers that a scan
 * is worthwhile. Handlers are then run in one of two ways: dispatch() calls the installed handler
 * itself, or a core asks acceptNext() and later calls returnFromException(). Both share active_,
 * whose last entry is the priority a newcomer has to beat.
 */
#include "interrupts.h"

#include "board.h"

namespace vboard
{
InterruptController::InterruptController(Board& board) : board_(board) {}

void InterruptController::pend(int exception)
{
    if (exception == kSysTick)
        sysTickPending_ = true;
    else if (exception >= kFirstIrq && exception < kFirstIrq + kIrqCount)
        pendBit_[exception - kFirstIrq] = true;
    requested_ = true;
}

void InterruptController::setLine(int irq, bool level)
{
    line_[irq] = level;
    // Dropping the line does not clear requested_, since other sources may still be waiting; the
    // next scan finds out.
    requested_ |= level;
}

void InterruptController::setPrimask(bool masked)
{
    primask_ = masked;
    if (!masked)
        dispatch();
}

bool InterruptController::pending(int exception) const
{
    if (exception == kSysTick)
        return sysTickPending_;
    const int irq = exception - kFirstIrq;
    // The line counts beside the latched bit, so a handler that leaves its peripheral's line high
    // is entered again after it returns.
    return enabled_[irq] && (pendBit_[irq] || line_[irq]);
}

uint8_t InterruptController::priority(int exception) const
{
    if (exception == kSysTick)
        return systemPriority_[11];
    return irqPriority_[exception - kFirstIrq];
}

int InterruptController::groupPriority(int exception) const
{
    // PRIGROUP 0..3 make all four implemented bits group priority.
    const int subBits = prigroup_ <= 3 ? 0 : static_cast<int>(prigroup_) - 3;
    return (priority(exception) >> 4) >> subBits;
}

// Outside any handler this is 256, above the highest possible group priority of 15, so any pending
// exception gets through.
int InterruptController::currentPriority() const { return active_.empty() ? 1 << 8 : active_.back(); }

void InterruptController::dispatchPending()
{
    if (!handler_)
        return;
    dispatching_ = true;
    for (;;)
    {
        // The scan is repeated after each handler, because that handler may have raised, cleared
        // or re-prioritised requests.
        const int best = duePreemption();
        if (best < 0)
            break;
        activate(best);
        // A higher-priority request raised inside this handler pre-empts it at the
        // handler's next instruction boundary.
        dispatching_ = false;
        try
        {
            handler_(best);
        }
        catch (...)
        {
            // Without this pop a handler left by a throw would still count as running and hold
            // back exceptions of equal or lower priority. dispatching_ is already false at this
            // point.
            active_.pop_back();
            throw;
        }
        dispatching_ = true;
        active_.pop_back();
        // The handler returned with interrupts masked. requested_ stays set if anything is
        // pending, so setPrimask(false) picks up the rest.
        if (primask_)
            break;
    }
    dispatching_ = false;
}

int InterruptController::highestPending() const
{
    int best = -1;
    for (int e = kSysTick; e < kFirstIrq + kIrqCount; e++)
    {
        if (e > kSysTick && e < kFirstIrq)
            continue;
        // The strict comparison lets the lower exception number win a tie in group priority.
        if (pending(e) && (best < 0 || groupPriority(e) < groupPriority(best)))
            best = e;
    }
    return best;
}

bool InterruptController::preempts(int exception) const
{
    return exception >= 0 && groupPriority(exception) < currentPriority();
}

void InterruptController::activate(int exception)
{
    if (exception == kSysTick)
        sysTickPending_ = false;
    else
        pendBit_[exception - kFirstIrq] = false;
    // The group priority is stored as it stands on entry, so later writes to the priority
    // registers do not alter the level of a running handler.
    active_.push_back(groupPriority(exception));
}

int InterruptController::duePreemption()
{
    const int best = highestPending();
    // A request that is merely held back by priority keeps requested_ set; clearing it then would
    // lose the request once the running handler ends.
    if (best < 0)
        requested_ = false; // nothing pending: the next check is free until a new request
    return preempts(best) ? best : -1;
}

bool InterruptController::preemptionDue() { return !primask_ && requested_ && duePreemption() >= 0; }

int InterruptController::acceptNext()
{
    const int best = primask_ || !requested_ ? -1 : duePreemption();
    if (best >= 0)
        activate(best);
    return best;
}

void InterruptController::returnFromException()
{
    if (!active_.empty())
        active_.pop_back();
    requested_ = true; // what the handler held back may be due now
}

uint32_t InterruptController::readNvic(uint32_t offset, unsigned bytes)
{
    auto bits = [&](const std::array<bool, kIrqCount>& a, uint32_t word) {
        uint32_t v = 0;
        // Sixty interrupts fill one word and 28 bits of the next; the bound makes the remaining
        // bits read as zero.
        for (int b = 0; b < 32; b++)
            if (word * 32 + b < kIrqCount && a[word * 32 + b])
                v |= 1u << b;
        return v;
    };
    if (offset < 0x20)
        return bits(enabled_, offset / 4);
    if (offset >= 0x80 && offset < 0xA0)
        return bits(enabled_, (offset - 0x80) / 4);
    if (offset >= 0x100 && offset < 0x120)
        return bits(pendBit_, (offset - 0x100) / 4);
    if (offset >= 0x300 && offset < 0x300 + kIrqCount)
    {
        uint32_t v = 0;
        for (unsigned i = 0; i < bytes && offset - 0x300 + i < kIrqCount; i++)
            v |= static_cast<uint32_t>(irqPriority_[offset - 0x300 + i]) << (8 * i);
        return v;
    }
    return 0;
}

void InterruptController::writeNvic(uint32_t offset, uint32_t value, unsigned bytes)
{
    auto apply = [&](std::array<bool, kIrqCount>& a, uint32_t word, bool set) {
        for (int b = 0; b < 32; b++)
            if ((value >> b & 1u) && word * 32 + b < kIrqCount)
                a[word * 32 + b] = set;
    };
    if (offset < 0x20)
    {
        apply(enabled_, offset / 4, true);
        // An interrupt latched while disabled is not seen by the scan, which may have cleared
        // requested_ since. Enabling it has to ask for a new scan.
        requested_ = true;
    }
    else if (offset >= 0x80 && offset < 0xA0)
        apply(enabled_, (offset - 0x80) / 4, false);
    else if (offset >= 0x100 && offset < 0x120)
    {
        apply(pendBit_, (offset - 0x100) / 4, true);
        requested_ = true;
    }
    else if (offset >= 0x180 && offset < 0x1A0)
        apply(pendBit_, (offset - 0x180) / 4, false);
    else if (offset >= 0x300 && offset < 0x300 + kIrqCount)
        for (unsigned i = 0; i < bytes && offset - 0x300 + i < kIrqCount; i++)
            irqPriority_[offset - 0x300 + i] = static_cast<uint8_t>(value >> (8 * i)) & 0xF0;
    dispatch();
}

uint32_t InterruptController::readScb(uint32_t offset, unsigned bytes)
{
    switch (offset)
    {
    case 0x00:
        return 0x411FC231;
    case 0x0C:
        return 0xFA050000 | prigroup_ << 8;
    default:
        break;
    }
    if (offset >= 0x18 && offset < 0x24)
    {
        uint32_t v = 0;
        for (unsigned i = 0; i < bytes && offset - 0x18 + i < 12; i++)
            v |= static_cast<uint32_t>(systemPriority_[offset - 0x18 + i]) << (8 * i);
        return v;
    }
    return 0;
}

void InterruptController::writeScb(uint32_t offset, uint32_t value, unsigned bytes)
{
    if (offset == 0x0C)
    {
        // A write of 0x05FA0300 carries the key and sets prigroup_ to 3; with any other upper half
        // the grouping stays as it was.
        if ((value >> 16) == 0x05FA)
            prigroup_ = (value >> 8) & 7;
        else
            board_.fault("AIRCR written without its key");
    }
    else if (offset == 0x04 && (value & (1u << 26)))
        pend(kSysTick);
    else if (offset >= 0x18 && offset < 0x24)
        for (unsigned i = 0; i < bytes && offset - 0x18 + i < 12; i++)
            systemPriority_[offset - 0x18 + i] = static_cast<uint8_t>(value >> (8 * i)) & 0xF0;
    dispatch();
}
} // namespace vboard
