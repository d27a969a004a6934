/*
 * Decides which exception runs next and keeps the stack of those already running. Requests arrive
 * as pend bits, peripheral lines or register writes and raise requested_, a cheap hint that lets
 * the frequent checks return early. Two ways of running handlers share the same selection:
 * dispatch() calls the installed handler itself, while a core that enters handlers on its own uses
 * preemptionDue(), acceptNext() and returnFromException(). Lower numbers mean higher priority
 * throughout.
 */
#include "interrupts.h"

#include "board.h"

namespace vboard
{
InterruptController::InterruptController(Board& board) : board_(board) {}

// Only records the request; the handler runs at a later dispatch() or acceptNext().
void InterruptController::pend(int exception)
{
    if (exception == kSysTick)
        sysTickPending_ = true;
    else if (exception >= kFirstIrq && exception < kFirstIrq + kIrqCount)
        pendBit_[exception - kFirstIrq] = true;
    requested_ = true;
}

// The level is not latched: a line that drops before its handler starts leaves nothing pending,
// unless the pend bit was set as well.
void InterruptController::setLine(int irq, bool level)
{
    line_[irq] = level;
    requested_ |= level;
}

void InterruptController::setPrimask(bool masked)
{
    primask_ = masked;
    if (!masked)
        dispatch();
}

// SysTick has no enable bit here. A disabled IRQ keeps its pend bit and becomes due once it is
// enabled. The number must be kSysTick or a valid IRQ's, since it indexes the arrays unchecked.
bool InterruptController::pending(int exception) const
{
    if (exception == kSysTick)
        return sysTickPending_;
    const int irq = exception - kFirstIrq;
    return enabled_[irq] && (pendBit_[irq] || line_[irq]);
}

uint8_t InterruptController::priority(int exception) const
{
    // The array starts at system handler 4, so SysTick, number 15, is entry 11.
    if (exception == kSysTick)
        return systemPriority_[11];
    return irqPriority_[exception - kFirstIrq];
}

int InterruptController::groupPriority(int exception) const
{
    // PRIGROUP 0..3 make all four implemented bits group priority.
    const int subBits = prigroup_ <= 3 ? 0 : static_cast<int>(prigroup_) - 3;
    // With PRIGROUP 5 two bits are subpriority: the byte 0xB0 gives 11, shifted right by 2 is
    // group 2. With PRIGROUP 7 each exception is in group 0 and none can pre-empt another.
    return (priority(exception) >> 4) >> subBits;
}

// With no handler active the value is 256, above the largest group priority of 15, so any pending
// exception may interrupt ordinary code.
int InterruptController::currentPriority() const { return active_.empty() ? 1 << 8 : active_.back(); }

void InterruptController::dispatchPending()
{
    // Without a handler the requests stay pending and the hint stays set, so they run once one is
    // installed.
    if (!handler_)
        return;
    dispatching_ = true;
    for (;;)
    {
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
            // Leaves the stack as it was before this handler, so that an exception thrown out of
            // the firmware does not block later interrupts of the same or lower priority.
            active_.pop_back();
            throw;
        }
        dispatching_ = true;
        active_.pop_back();
        // A handler may return with PRIMASK set; what is still pending then waits for
        // setPrimask(false).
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
        // The strict comparison keeps the first one found, so at equal group priority the lower
        // exception number goes first.
        if (pending(e) && (best < 0 || groupPriority(e) < groupPriority(best)))
            best = e;
    }
    return best;
}

bool InterruptController::preempts(int exception) const
{
    // Equal group priority does not pre-empt, which also keeps a handler from being interrupted by
    // its own request.
    return exception >= 0 && groupPriority(exception) < currentPriority();
}

// Clears only the pend bit. If the peripheral's line is still high when the handler returns, the
// exception is pending again and runs once more, so the handler has to make the peripheral drop
// it.
void InterruptController::activate(int exception)
{
    if (exception == kSysTick)
        sysTickPending_ = false;
    else
        pendBit_[exception - kFirstIrq] = false;
    // The priority is fixed on entry; changing the register while the handler runs does not move
    // its level.
    active_.push_back(groupPriority(exception));
}

int InterruptController::duePreemption()
{
    const int best = highestPending();
    // The hint is dropped only when nothing at all is pending, not when something is merely held
    // back. A new way to make an exception pending must set requested_, or it would go unnoticed.
    if (best < 0)
        requested_ = false; // nothing pending: the next check is free until a new request
    return preempts(best) ? best : -1;
}

bool InterruptController::preemptionDue() { return !primask_ && requested_ && duePreemption() >= 0; }

// Each number returned here, other than -1, has to be matched by one returnFromException(), or its
// priority stays on the stack and blocks its equals.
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
    using namespace nvic;
    auto bits = [&](const std::array<bool, kIrqCount>& a, uint32_t word) {
        uint32_t v = 0;
        // IRQ 35 is bit 3 of word 1. With 60 interrupts, bits 28 to 31 of word 1 and all later
        // words read 0.
        for (int b = 0; b < 32; b++)
            if (word * 32 + b < kIrqCount && a[word * 32 + b])
                v |= 1u << b;
        return v;
    };
    if (kIser.holds(offset))
        return bits(enabled_, kIser.indexOf(offset, 4));
    if (kIcer.holds(offset))
        return bits(enabled_, kIcer.indexOf(offset, 4));
    if (kIspr.holds(offset))
        return bits(pendBit_, kIspr.indexOf(offset, 4));
    if (kIp.holds(offset) && kIp.indexOf(offset) < kIrqCount)
    {
        uint32_t v = 0;
        // One byte an interrupt, lowest first: a four-byte read at 0x304 returns IRQs 4 to 7.
        for (unsigned i = 0; i < bytes && kIp.indexOf(offset) + i < kIrqCount; i++)
            v |= static_cast<uint32_t>(irqPriority_[kIp.indexOf(offset) + i]) << (8 * i);
        return v;
    }
    return 0;
}

void InterruptController::writeNvic(uint32_t offset, uint32_t value, unsigned bytes)
{
    using namespace nvic;
    // Zero bits change nothing, so the firmware can set or clear one interrupt without reading the
    // register first.
    auto apply = [&](std::array<bool, kIrqCount>& a, uint32_t word, bool set) {
        for (int b = 0; b < 32; b++)
            if ((value >> b & 1u) && word * 32 + b < kIrqCount)
                a[word * 32 + b] = set;
    };
    if (kIser.holds(offset))
    {
        apply(enabled_, kIser.indexOf(offset, 4), true);
        // Enabling may release a request that was pended, or a line raised, while the interrupt
        // was off.
        requested_ = true;
    }
    else if (kIcer.holds(offset))
        apply(enabled_, kIcer.indexOf(offset, 4), false);
    else if (kIspr.holds(offset))
    {
        apply(pendBit_, kIspr.indexOf(offset, 4), true);
        requested_ = true;
    }
    else if (kIcpr.holds(offset))
        apply(pendBit_, kIcpr.indexOf(offset, 4), false);
    else if (kIp.holds(offset) && kIp.indexOf(offset) < kIrqCount)
        for (unsigned i = 0; i < bytes && kIp.indexOf(offset) + i < kIrqCount; i++)
            irqPriority_[kIp.indexOf(offset) + i] = static_cast<uint8_t>(value >> (8 * i)) & kPriority.mask();
    // A new priority can make a held-back exception due at once; the hint is still set in that
    // case. Only the upper four priority bits are kept, so 0xFF reads back as 0xF0.
    dispatch();
}

uint32_t InterruptController::readScb(uint32_t offset, unsigned bytes)
{
    using namespace scb;
    switch (offset)
    {
    case Cpuid::reg.offset:
        return Cpuid::kCortexM3r1p1;
    case Aircr::reg.offset:
        // The key reads back as 0xFA05, not the 0x05FA a write needs, so a value read here must
        // get the write key before it is stored.
        return Aircr::VECTKEY.of(Aircr::kReadKey) | Aircr::PRIGROUP.of(prigroup_);
    default:
        break;
    }
    if (kShp.holds(offset))
    {
        uint32_t v = 0;
        for (unsigned i = 0; i < bytes && kShp.indexOf(offset) + i < kShp.bytes; i++)
            v |= static_cast<uint32_t>(systemPriority_[kShp.indexOf(offset) + i]) << (8 * i);
        return v;
    }
    return 0;
}

void InterruptController::writeScb(uint32_t offset, uint32_t value, unsigned bytes)
{
    using namespace scb;
    if (offset == Aircr::reg.offset)
    {
        // 0x05FA0500 carries the key and selects PRIGROUP 5.
        if (Aircr::VECTKEY.in(value) == Aircr::kWriteKey)
            prigroup_ = Aircr::PRIGROUP.in(value);
        else
            board_.fault("AIRCR written without its key");
    }
    else if (offset == Icsr::reg.offset && Icsr::PENDSTSET.setIn(value))
        pend(kSysTick);
    else if (kShp.holds(offset))
        for (unsigned i = 0; i < bytes && kShp.indexOf(offset) + i < kShp.bytes; i++)
            systemPriority_[kShp.indexOf(offset) + i] = static_cast<uint8_t>(value >> (8 * i)) & nvic::kPriority.mask();
    dispatch();
}
} // namespace vboard
