#pragma once

#include <cstdint>

#include "core/bus.h"
#include "core/registers.h"
#include "core/virtual_time.h"

namespace vboard
{
class Board;

// The FSMC's NOR/SRAM bank registers: BCRx and BTRx in turn from 0, BWTRx from 0x104.
namespace fsmc
{
constexpr RegisterArray kBtcr{0x000, "BTCR", 0x20};
constexpr RegisterArray kBwtr{0x104, "BWTR", 0x1C};
struct Bcr
{
    static constexpr Field MBKEN{"MBKEN", 0}, MWID{"MWID", 4, 2}, WREN{"WREN", 12}, EXTMOD{"EXTMOD", 14};
    static constexpr uint32_t kSixteenBits = 1; // MWID
};
struct Btr
{
    static constexpr Field ADDSET{"ADDSET", 0, 4}, DATAST{"DATAST", 8, 8};
};
// Bank 1's region: the address line A16 (bit 17 of a half-word access) selects the data.
constexpr Field kA16{"A16", 17};
}  // namespace fsmc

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
