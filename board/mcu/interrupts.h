#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/bus.h"
#include "core/registers.h"

namespace vboard
{
class Board;

// The NVIC's registers (one bit an interrupt in words, one priority byte an interrupt) and
// the system control block's.
namespace nvic
{
constexpr RegisterArray kIser{0x000, "ISER", 0x20};
constexpr RegisterArray kIcer{0x080, "ICER", 0x20};
constexpr RegisterArray kIspr{0x100, "ISPR", 0x20};
constexpr RegisterArray kIcpr{0x180, "ICPR", 0x20};
constexpr RegisterArray kIp{0x300, "IP", 240};
// The priority bits this chip implements, of each priority byte (IP and SHP).
constexpr Field kPriority{"PRI", 4, 4};
}  // namespace nvic

namespace scb
{
struct Cpuid
{
    static constexpr uint32_t kCortexM3r1p1 = 0x411FC231;
    static constexpr Register reg{0x00, "CPUID"};
};
struct Icsr
{
    static constexpr Field PENDSTSET{"PENDSTSET", 26};
    static constexpr Register reg{0x04, "ICSR"};
};
struct Aircr
{
    static constexpr Field PRIGROUP{"PRIGROUP", 8, 3}, VECTKEY{"VECTKEY", 16, 16};
    static constexpr uint32_t kWriteKey = 0x05FA, kReadKey = 0xFA05;
    static constexpr Register reg{0x0C, "AIRCR"};
};
constexpr RegisterArray kShp{0x18, "SHP", 12}; // priorities of the system handlers 4 to 15
}  // namespace scb

// The Cortex-M3 exception logic the firmware relies on: the NVIC enable, pending and
// priority registers, the system-handler priorities, PRIMASK, pre-emption by priority
// and level-sensitive peripheral lines. Handlers run on the firmware's own thread at the
// next instruction boundary, which on the board is the next register access, busy-loop
// step or unmasking.
class InterruptController
{
public:
    static constexpr uint32_t kNvicBase = 0xE000E100;
    static constexpr uint32_t kScbBase = 0xE000ED00;
    static constexpr int kSysTick = 15;
    static constexpr int kFirstIrq = 16;
    static constexpr int kIrqCount = 60;
    using Handler = std::function<void(int exception)>;

    explicit InterruptController(Board& board);

    void setHandler(Handler handler) { handler_ = std::move(handler); }
    void pend(int exception);
    // A peripheral's interrupt request line; while high the IRQ stays pending.
    void setLine(int irq, bool level);
    void setPrimask(bool masked);
    bool primask() const { return primask_; }
    bool inHandler() const { return !active_.empty(); }
    // Runs every pending exception allowed at the current execution priority.
    void dispatch()
    {
        if (requested_ && !primask_ && !dispatching_)
            dispatchPending();
    }

    uint8_t priority(int exception) const;
    bool enabled(int irq) const { return enabled_[irq]; }

    // For a core that enters its handlers itself: whether an exception may pre-empt what
    // runs now (cheap when nothing is pending), the one to enter (made active, its
    // pending state cleared; -1 for none), and the return from the innermost one.
    bool preemptionDue();
    int acceptNext();
    void returnFromException();

    BusDevice& nvicRegisters() { return nvicRegs_; }
    BusDevice& scbRegisters() { return scbRegs_; }

private:
    uint32_t readNvic(uint32_t offset, unsigned bytes);
    void writeNvic(uint32_t offset, uint32_t value, unsigned bytes);
    uint32_t readScb(uint32_t offset, unsigned bytes);
    void writeScb(uint32_t offset, uint32_t value, unsigned bytes);

    void dispatchPending();
    bool pending(int exception) const;
    int groupPriority(int exception) const;
    int currentPriority() const;
    // The pending exception of highest priority, or -1; whether it pre-empts what runs.
    int highestPending() const;
    bool preempts(int exception) const;
    // The pending exception that pre-empts what runs now, or -1.
    int duePreemption();
    void activate(int exception);

    Board& board_;
    Handler handler_;
    BusWindow<InterruptController, &InterruptController::readNvic, &InterruptController::writeNvic> nvicRegs_{*this};
    BusWindow<InterruptController, &InterruptController::readScb, &InterruptController::writeScb> scbRegs_{*this};
    std::array<bool, kIrqCount> enabled_{};
    std::array<bool, kIrqCount> pendBit_{};
    std::array<bool, kIrqCount> line_{};
    std::array<uint8_t, kIrqCount> irqPriority_{};
    std::array<uint8_t, 12> systemPriority_{};
    bool sysTickPending_ = false;
    uint32_t prigroup_ = 0;
    bool primask_ = false;
    std::vector<int> active_; // priorities of the handlers being run, innermost last
    bool dispatching_ = false;
    bool requested_ = false; // something may be pending: dispatch() has to look
};
} // namespace vboard
