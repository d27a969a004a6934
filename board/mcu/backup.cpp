/*
 * Keeps the backup data registers and the write-access bit that guards them, reached through three
 * bus windows. The bit can be set by a power-control write or its bit-band alias, and both paths
 * end in setDbp; writeBkp consults it before storing.
 */
#include "backup.h"

#include "board.h"

namespace vboard
{
BackupDomain::BackupDomain(Board& board) : board_(board) {}

// Two separate address ranges form one index: 0x04..0x28 gives 0..9 and 0x40..0xBC gives 10..41,
// so offset 0x40 is index 10.
int BackupDomain::registerIndex(uint32_t offset)
{
    if (offset % 4 != 0)
        return -1;
    if (offset >= 0x04 && offset <= 0x28)
        return static_cast<int>(offset / 4) - 1;
    if (offset >= 0x40 && offset <= 0xBC)
        return static_cast<int>((offset - 0x40) / 4) + 10;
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
    return offset == 0 && dbp_ ? 0x100u : 0u;
}

void BackupDomain::writePwr(uint32_t offset, uint32_t value, unsigned)
{
    if (offset == 0)
        setDbp((value & 0x100u) != 0);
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
    // Offsets that hold no data register are dropped before the access check, so they raise no
    // write-access fault.
    if (i < 0)
        return;
    if (!dbp_)
    {
        board_.fault("backup register written without backup-domain write access");
        return;
    }
    data_[i] = static_cast<uint16_t>(value);
}
} // namespace vboard
