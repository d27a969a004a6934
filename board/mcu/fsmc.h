#pragma once

#include <cstdint>

#include "core/bus.h"
#include "core/virtual_time.h"

namespace vboard
{
class Board;

// A 16-bit device on the memory bus, seen through its register-select line.
class ParallelBusDevice
{
public:
    virtual ~ParallelBusDevice() = default;
    virtual void busWrite(bool rs, uint16_t value) = 0;
    virtual uint16_t busRead(bool rs) = 0;
};

// The static-memory controller, bank 1 region 1. Accesses reach the attached device only
// with the controller clocked, the bank enabled for a 16-bit SRAM-type bus and the bus
// pins switched to their alternate function, as on the chip; address bit 17 drives A16,
// the device's register select.
class Fsmc
{
public:
    static constexpr uint32_t kRegistersBase = 0xA0000000;
    static constexpr uint32_t kRegion1Base = 0x60000000;
    static constexpr uint32_t kRegionSize = 0x04000000;

    explicit Fsmc(Board& board);
    void attach(ParallelBusDevice* device) { device_ = device; }
    uint32_t bcr1() const { return btcr_[0]; }
    uint32_t btr1() const { return btcr_[1]; }
    uint32_t bwtr1() const { return bwtr_[0]; }

    BusDevice& registers() { return registers_; }
    BusDevice& region1() { return region_; }

private:
    uint32_t readRegisters(uint32_t offset, unsigned bytes);
    void writeRegisters(uint32_t offset, uint32_t value, unsigned bytes);
    uint32_t readRegion(uint32_t offset, unsigned bytes);
    void writeRegion(uint32_t offset, uint32_t value, unsigned bytes);

    bool ready(unsigned bytes, bool writing);
    void followSettings();
    bool usable(bool writing) const;
    void reportMisuse(unsigned bytes, bool writing);

    Board& board_;
    BusWindow<Fsmc, &Fsmc::readRegisters, &Fsmc::writeRegisters> registers_{*this};
    BusWindow<Fsmc, &Fsmc::readRegion, &Fsmc::writeRegion> region_{*this};
    ParallelBusDevice* device_ = nullptr;
    uint32_t btcr_[8] = {0x30DB, 0x0FFFFFFF, 0x30D2, 0x0FFFFFFF, 0x30D2, 0x0FFFFFFF, 0x30D2, 0x0FFFFFFF};
    uint32_t bwtr_[7] = {0x0FFFFFFF, 0, 0x0FFFFFFF, 0, 0x0FFFFFFF, 0, 0x0FFFFFFF};
    // The display writes thousands of words a screen, so what the clock gates, the pins'
    // configuration and the registers allow is worked out again only when one of them
    // changed: the board's count of setting writes it was worked out for.
    uint32_t settingsSeen_ = 0;
    bool settingsStale_ = true;
    bool readUsable_ = false;
    bool writeUsable_ = false;
    Picos readTime_ = 0;
    Picos writeTime_ = 0;
};
} // namespace vboard
