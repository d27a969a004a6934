/*
 * Models the memory controller that carries the display bus: one window holds its registers, the
 * other turns memory accesses into reads and writes of the attached device. An access to the
 * device window first passes ready(), which checks clock, bank settings, access width and pin
 * modes, then charges the CPU for the bus time. A failed check reports a fault and the access goes
 * no further.
 */
#include "fsmc.h"

#include "board.h"

namespace vboard
{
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
    // The register default 0x0FFFFFFF gives addset 15 and datast 255, so 16 + 256 = 272 cycles,
    // about 3.8 us at 72 MHz.
    const uint32_t addset = timing & 0xF;
    const uint32_t datast = (timing >> 8) & 0xFF;
    return cyclesToPicos(addset + 1 + datast + 1, Rcc::kCoreHz);
}
} // namespace

Fsmc::Fsmc(Board& board) : board_(board) {}

uint32_t Fsmc::readRegisters(uint32_t offset, unsigned)
{
    if (!board_.rcc().require(Clock::Fsmc, "memory controller"))
        return 0;
    if (offset < 0x20)
        return btcr_[offset / 4];
    // Seven words fit between 0x104 and 0x120, matching the size of bwtr_; the odd indexes lie
    // between the timing registers.
    if (offset >= 0x104 && offset < 0x120)
        return bwtr_[(offset - 0x104) / 4];
    return 0;
}

void Fsmc::writeRegisters(uint32_t offset, uint32_t value, unsigned)
{
    if (!board_.rcc().require(Clock::Fsmc, "memory controller"))
        return;
    if (offset < 0x20)
        btcr_[offset / 4] = value;
    else if (offset >= 0x104 && offset < 0x120)
        bwtr_[(offset - 0x104) / 4] = value;
}

bool Fsmc::ready(unsigned bytes, bool writing)
{
    const uint32_t bcr = btcr_[0];
    if (!board_.rcc().require(Clock::Fsmc, "display bus"))
        return false;
    if (!(bcr & 1u))
    {
        board_.fault("display bus used while FSMC bank 1 is disabled");
        return false;
    }
    if (((bcr >> 4) & 3u) != 1u || bytes != 2)
    {
        board_.fault("display bus must be used as a 16-bit bus with 16-bit accesses");
        return false;
    }
    if (writing && !(bcr & (1u << 12)))
    {
        board_.fault("display bus written while FSMC writes are disabled");
        return false;
    }
    if (!allAlternate(board_.gpio('D'), kPortDPins) || !allAlternate(board_.gpio('E'), kPortEPins))
    {
        board_.fault("display bus used before its pins were given to the FSMC");
        return false;
    }
    // Writes use the extended-mode write timing when EXTMOD is set.
    const uint32_t timing = writing && (bcr & (1u << 14)) ? bwtr_[0] : btcr_[1];
    board_.cpuCost(accessTime(timing));
    // The time is charged even with no device attached; the access then ends here without a fault,
    // and a read gives 0xFFFF.
    return device_ != nullptr;
}

uint32_t Fsmc::readRegion(uint32_t offset, unsigned bytes)
{
    if (!ready(bytes, false))
        return 0xFFFF;
    // Offsets below 0x20000 select rs = 0 and 0x20000 itself selects rs = 1; the pattern repeats
    // every 0x40000 bytes.
    return device_->busRead((offset >> 17) & 1u);
}

void Fsmc::writeRegion(uint32_t offset, uint32_t value, unsigned bytes)
{
    if (ready(bytes, true))
        device_->busWrite((offset >> 17) & 1u, static_cast<uint16_t>(value));
}
} // namespace vboard
