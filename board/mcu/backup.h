#pragma once

#include <array>
#include <cstdint>

#include "core/bus.h"
#include "core/registers.h"

namespace vboard
{
class Board;

// The backup data registers, DR1-DR10 and then DR11-DR42 after the control registers,
// and the power interface's control register.
namespace bkp
{
constexpr RegisterArray kDr1To10{0x04, "DR1-DR10", 10 * 4};
constexpr RegisterArray kDr11To42{0x40, "DR11-DR42", 32 * 4};
}  // namespace bkp
namespace pwr
{
struct Cr
{
    static constexpr Field DBP{"DBP", 8};
    static constexpr Register reg{0x00, "CR"};
};
}  // namespace pwr

// The battery-backed domain: 42 sixteen-bit data registers that keep their contents
// across resets, writable only while the power interface's DBP bit allows it.
class BackupDomain
{
public:
    static constexpr uint32_t kPwrBase = 0x40007000;
    static constexpr uint32_t kBkpBase = 0x40006C00;
    static constexpr uint32_t kDbpBitBand = 0x420E0020;
    static constexpr int kRegisters = 42;

    explicit BackupDomain(Board& board);

    // Register DRn, n = 1..42.
    uint16_t data(int n) const { return data_[n - 1]; }
    void setData(int n, uint16_t v) { data_[n - 1] = v; }
    const std::array<uint16_t, kRegisters>& registers() const { return data_; }
    bool writeAccess() const { return dbp_; }
    // Loss of battery and main power: the registers read 0 again.
    void domainReset() { data_.fill(0); }
    // A system reset clears the power interface, not the data.
    void systemReset() { dbp_ = false; }

    BusDevice& pwrRegisters() { return pwr_; }
    BusDevice& dbpBitBand() { return bitBand_; }
    BusDevice& bkpRegisters() { return bkp_; }

private:
    uint32_t readPwr(uint32_t offset, unsigned bytes);
    void writePwr(uint32_t offset, uint32_t value, unsigned bytes);
    uint32_t readBitBand(uint32_t offset, unsigned bytes);
    void writeBitBand(uint32_t offset, uint32_t value, unsigned bytes);
    uint32_t readBkp(uint32_t offset, unsigned bytes);
    void writeBkp(uint32_t offset, uint32_t value, unsigned bytes);

    static int registerIndex(uint32_t offset); // -1 when not a data register
    void setDbp(bool on);

    Board& board_;
    BusWindow<BackupDomain, &BackupDomain::readPwr, &BackupDomain::writePwr> pwr_{*this};
    BusWindow<BackupDomain, &BackupDomain::readBitBand, &BackupDomain::writeBitBand> bitBand_{*this};
    BusWindow<BackupDomain, &BackupDomain::readBkp, &BackupDomain::writeBkp> bkp_{*this};
    bool dbp_ = false;
    std::array<uint16_t, kRegisters> data_{};
};
} // namespace vboard
