/*
 * Serves the power control register, its bit-band alias and the backup data registers, which share
 * the flag dbp_. Bus writes of that flag go through setDbp, and writeBkp refuses data until it is
 * set. Register accesses ask the clock tree for their gate first, except a bit-band read.
 */
#include "backup.h"

#include "board.h"

namespace vboard
{
BackupDomain::BackupDomain(Board& board) : board_(board) {}

int BackupDomain::registerIndex(uint32_t offset)
{
    if (offset % 4 != 0)
        return -1;
    if (bkp::kDr1To10.holds(offset))
        return static_cast<int>(bkp::kDr1To10.indexOf(offset, 4));
    // The second block continues the numbering after the first ten: offset 0x44 is its word 1, so
    // the index is 11, which is DR12.
    if (bkp::kDr11To42.holds(offset))
        return static_cast<int>(bkp::kDr11To42.indexOf(offset, 4)) + 10;
    return -1;
}

void BackupDomain::setDbp(bool on)
{
    if (board_.rcc().require(Clock::Pwr, "power control"))
        dbp_ = on;
}

uint32_t BackupDomain::readPwr(uint32_t offset, unsigned)
{
    if (!board_.rcc().require(Clock::Pwr, "power control"))
        return 0;
    return offset == pwr::Cr::reg.offset && dbp_ ? pwr::Cr::DBP.mask() : 0u;
}

void BackupDomain::writePwr(uint32_t offset, uint32_t value, unsigned)
{
    if (offset == pwr::Cr::reg.offset)
        setDbp(pwr::Cr::DBP.setIn(value));
}

uint32_t BackupDomain::readBitBand(uint32_t, unsigned) { return dbp_ ? 1u : 0u; }

void BackupDomain::writeBitBand(uint32_t, uint32_t value, unsigned) { setDbp((value & 1u) != 0); }

uint32_t BackupDomain::readBkp(uint32_t offset, unsigned)
{
    if (!board_.rcc().require(Clock::Bkp, "backup registers"))
        return 0;
    const int i = registerIndex(offset);
    return i < 0 ? 0u : data_[i];
}

void BackupDomain::writeBkp(uint32_t offset, uint32_t value, unsigned)
{
    if (!board_.rcc().require(Clock::Bkp, "backup registers"))
        return;
    const int i = registerIndex(offset);
    if (i < 0)
        return;
    if (!dbp_)
    {
        board_.fault("backup register written without backup-domain write access");
        return;
    }
    // The registers are sixteen bits wide, so the upper half is dropped: 0x12345678 is kept as
    // 0x5678.
    data_[i] = static_cast<uint16_t>(value);
}
} // namespace vboard
