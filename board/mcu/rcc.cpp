/*
 * Keeps the clock-gate, reset and prescaler registers that other peripherals consult. A peripheral
 * calls require() before it acts, and a gate that is off turns the access into a fault. Writes to
 * the two reset registers notify listeners when a reset bit falls, so that models can return to
 * their initial state.
 */
#include "rcc.h"

#include "board.h"

namespace vboard
{
namespace
{
struct Gate
{
    Clock clock;
    const char* name;
    int reg; // 0 AHBENR, 1 APB2ENR, 2 APB1ENR
    int bit;
};

constexpr Gate kGates[] = {
    {Clock::Dma1, "DMA1", 0, 0},    {Clock::Fsmc, "FSMC", 0, 8},    {Clock::Afio, "AFIO", 1, 0},
    {Clock::GpioA, "GPIOA", 1, 2},  {Clock::GpioB, "GPIOB", 1, 3},  {Clock::GpioC, "GPIOC", 1, 4},
    {Clock::GpioD, "GPIOD", 1, 5},  {Clock::GpioE, "GPIOE", 1, 6},  {Clock::GpioF, "GPIOF", 1, 7},
    {Clock::GpioG, "GPIOG", 1, 8},  {Clock::Adc1, "ADC1", 1, 9},    {Clock::Adc2, "ADC2", 1, 10},
    {Clock::Usart3, "USART3", 2, 18}, {Clock::Bkp, "BKP", 2, 27},   {Clock::Pwr, "PWR", 2, 28},
};

// The enum value is used as the index, so kGates has to list its rows in the order of Clock; a row
// out of place would test the wrong bit and report the wrong name.
const Gate& gate(Clock clock) { return kGates[static_cast<int>(clock)]; }
} // namespace

const char* clockName(Clock clock) { return gate(clock).name; }

Rcc::Rcc(Board& board) : board_(board) {}

bool Rcc::enabled(Clock clock) const
{
    const Gate& g = gate(clock);
    const uint32_t reg = g.reg == 0 ? ahbenr_ : g.reg == 1 ? apb2enr_ : apb1enr_;
    return (reg >> g.bit) & 1u;
}

bool Rcc::require(Clock clock, const char* what) const
{
    if (enabled(clock))
        return true;
    board_.fault(std::string(what) + " used while the " + clockName(clock) + " clock is off");
    return false;
}

uint32_t Rcc::adcClockHz() const
{
    static constexpr uint32_t kDivider[] = {2, 4, 6, 8};
    // Bits 15:14 pick the divider: a field of 2 selects 6, and 72 MHz / 6 gives 12 MHz.
    return kApb2Hz / kDivider[(cfgr_ >> 14) & 3];
}

uint32_t Rcc::read(uint32_t offset, unsigned)
{
    switch (offset)
    {
    case 0x00: // HSE, PLL on and ready; HSI stays on for flash programming
        return 0x03030083;
    case 0x04:
        return cfgr_;
    case 0x0C:
        return apb2rstr_;
    case 0x10:
        return apb1rstr_;
    case 0x14:
        return ahbenr_;
    case 0x18:
        return apb2enr_;
    case 0x1C:
        return apb1enr_;
    case 0x20:
        return bdcr_;
    default:
        return 0;
    }
}

void Rcc::write(uint32_t offset, uint32_t value, unsigned)
{
    // A bit that was 1 and becomes 0 marks a released reset. Going from 0x200 to 0 in the APB2
    // register leaves bit 9, which the table maps to Adc1. This works because the reset bits are
    // looked up at the same positions as the enable bits.
    auto releaseResets = [this](uint32_t before, uint32_t after, int reg) {
        for (const Gate& g : kGates)
            if (g.reg == reg && ((before & ~after) >> g.bit & 1u))
                for (auto& listener : resetListeners_)
                    listener(g.clock);
    };
    switch (offset)
    {
    case 0x04:
        // The clock tree is fixed at 72 MHz whatever is written; only the ADC prescaler
        // acts. The switch status follows the switch, which start-up code waits for.
        cfgr_ = (value & ~0xCu) | (value & 3u) << 2;
        break;
    case 0x0C:
        // The old value is needed to find falling bits, so the listeners run before the register
        // is overwritten.
        releaseResets(apb2rstr_, value, 1);
        apb2rstr_ = value;
        break;
    case 0x10:
        releaseResets(apb1rstr_, value, 2);
        apb1rstr_ = value;
        break;
    case 0x14:
        ahbenr_ = value;
        break;
    case 0x18:
        apb2enr_ = value;
        break;
    case 0x1C:
        apb1enr_ = value;
        break;
    case 0x20:
        bdcr_ = value;
        break;
    default:
        break;
    }
}
} // namespace vboard
