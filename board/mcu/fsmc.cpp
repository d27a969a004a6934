/*
 * Models the memory controller that links the firmware to the display: a register block and the
 * memory window behind it. Register writes are only stored and mark the cached verdict stale; the
 * next window access works out again, from the first bank's registers, the clock gate and the pin
 * modes, whether reads and writes may pass and how long they take. An access that passes is
 * charged to the CPU and handed to the attached device, while a refused one is reported with its
 * reason.
 */
#include "fsmc.h"

#include "board.h"

namespace vboard
{
using namespace fsmc;

namespace
{
// The display's data, strobe, select and A16 lines.
constexpr uint16_t kPortDPins = 0xCFB3; // PD0 1 4 5 7 8 9 10 11 14 15
constexpr uint16_t kPortEPins = 0xFF80; // PE7..PE15

bool allAlternate(const GpioPort& port, uint16_t pins)
{
    for (int pin = 0; pin < 16; pin++)
        if ((pins >> pin & 1u) && !port.isAlternate(pin))
            return false;
    return true;
}

// HCLK cycles of one access: address set-up + 1, data phase + 1.
Picos accessTime(uint32_t timing)
{
    // BTR1's initial 0x0FFFFFFF holds ADDSET 15 and DATAST 255, so an access costs 15 + 1 + 255 +
    // 1 = 272 cycles.
    const uint32_t addset = Btr::ADDSET.in(timing);
    const uint32_t datast = Btr::DATAST.in(timing);
    return cyclesToPicos(addset + 1 + datast + 1, Rcc::kCoreHz);
}
} // namespace

Fsmc::Fsmc(Board& board) : board_(board) {}

uint32_t Fsmc::readRegisters(uint32_t offset, unsigned)
{
    if (!board_.rcc().require(Clock::Fsmc, "memory controller"))
        return 0;
    if (kBtcr.holds(offset))
        return btcr_[kBtcr.indexOf(offset, 4)];
    if (kBwtr.holds(offset))
        return bwtr_[kBwtr.indexOf(offset, 4)];
    return 0;
}

void Fsmc::writeRegisters(uint32_t offset, uint32_t value, unsigned)
{
    if (!board_.rcc().require(Clock::Fsmc, "memory controller"))
        return;
    if (kBtcr.holds(offset))
        btcr_[kBtcr.indexOf(offset, 4)] = value;
    else if (kBwtr.holds(offset))
        bwtr_[kBwtr.indexOf(offset, 4)] = value;
    // These registers have a flag of their own because the board's count of setting writes is
    // raised by the clock and pin registers, not here.
    settingsStale_ = true;
}

void Fsmc::followSettings()
{
    const uint32_t seen = board_.settingWrites();
    if (!settingsStale_ && seen == settingsSeen_)
        return;
    settingsSeen_ = seen;
    settingsStale_ = false;
    readUsable_ = usable(false);
    writeUsable_ = usable(true);
    // Must precede the write timing, which falls back on it.
    readTime_ = accessTime(btcr_[1]);
    // Writes use the extended-mode write timing when EXTMOD is set.
    writeTime_ = Bcr::EXTMOD.setIn(btcr_[0]) ? accessTime(bwtr_[0]) : readTime_;
}

bool Fsmc::usable(bool writing) const
{
    // The initial BCR1, 0x30DB, already has MBKEN and WREN set and MWID 1, so at first only the
    // clock and the pins hold accesses back.
    const uint32_t bcr = btcr_[0];
    return board_.rcc().enabled(Clock::Fsmc) && Bcr::MBKEN.setIn(bcr) && Bcr::MWID.in(bcr) == Bcr::kSixteenBits &&
           (!writing || Bcr::WREN.setIn(bcr)) && allAlternate(board_.gpio('D'), kPortDPins) &&
           allAlternate(board_.gpio('E'), kPortEPins);
}

// Repeats the tests of usable() one at a time to name the first that failed; the last branch
// blames the pins by elimination, so a condition added there needs a branch here too.
void Fsmc::reportMisuse(unsigned bytes, bool writing)
{
    const uint32_t bcr = btcr_[0];
    if (!board_.rcc().require(Clock::Fsmc, "display bus"))
        return;
    if (!Bcr::MBKEN.setIn(bcr))
        board_.fault("display bus used while FSMC bank 1 is disabled");
    else if (Bcr::MWID.in(bcr) != Bcr::kSixteenBits || bytes != 2)
        board_.fault("display bus must be used as a 16-bit bus with 16-bit accesses");
    else if (writing && !Bcr::WREN.setIn(bcr))
        board_.fault("display bus written while FSMC writes are disabled");
    else
        board_.fault("display bus used before its pins were given to the FSMC");
}

bool Fsmc::ready(unsigned bytes, bool writing)
{
    followSettings();
    // The access width changes from call to call, so it is tested here and not kept in the cached
    // flags.
    if (bytes != 2 || !(writing ? writeUsable_ : readUsable_))
    {
        reportMisuse(bytes, writing);
        return false;
    }
    board_.cpuCost(writing ? writeTime_ : readTime_);
    // With no device attached the access still costs its time, then ends without a fault.
    return device_ != nullptr;
}

uint32_t Fsmc::readRegion(uint32_t offset, unsigned bytes)
{
    if (!ready(bytes, false))
        return 0xFFFF;
    // Offset 0x20000 has bit 17 set and gives rs true; offset 0 gives false.
    return device_->busRead(kA16.setIn(offset));
}

void Fsmc::writeRegion(uint32_t offset, uint32_t value, unsigned bytes)
{
    if (ready(bytes, true))
        device_->busWrite(kA16.setIn(offset), static_cast<uint16_t>(value));
}
} // namespace vboard
