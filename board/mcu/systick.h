#pragma once

#include "bus.h"
#include "scheduler.h"

namespace vboard
{
class Board;

// The core's 24-bit down-counter. It counts the core clock (or a eighth of it), reloads
// from LOAD on reaching zero and then pends its exception when TICKINT is set.
class SysTickTimer : public BusDevice
{
public:
    static constexpr uint32_t kBase = 0xE000E010;
    static constexpr uint32_t kCounterAddress = kBase + 0x8; // VAL
    explicit SysTickTimer(Board& board);

    uint32_t read(uint32_t offset, unsigned bytes) override;
    // VAL: what the counter reads now.
    uint32_t current() const;
    void write(uint32_t offset, uint32_t value, unsigned bytes) override;

private:
    uint32_t inputHz() const;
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
