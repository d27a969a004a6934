/*
 * Models the clock and reset registers that the other peripherals consult before they respond. A
 * single table ties each clock to its enable register and bit, and serves the enable checks, the
 * fault texts and the reset notifications alike. Enable writes also raise the board's count of
 * setting writes, so that cached results depending on a clock are worked out again.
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
    // The reference identifies the register by its address, so entries must name the rcc objects
    // themselves and not copies.
    const Register& enable; // AHBENR, APB2ENR or APB1ENR; the reset bit sits at the same place in APBxRSTR
    int bit;
};

// Rows must stay in the order of the Clock enumerators, since gate() uses the enumerator's value
// as the index.
constexpr Gate kGates[] = {
    {Clock::Dma1, "DMA1", rcc::kAhbenr, 0},     {Clock::Fsmc, "FSMC", rcc::kAhbenr, 8},
    {Clock::Afio, "AFIO", rcc::kApb2enr, 0},    {Clock::GpioA, "GPIOA", rcc::kApb2enr, 2},
    {Clock::GpioB, "GPIOB", rcc::kApb2enr, 3},  {Clock::GpioC, "GPIOC", rcc::kApb2enr, 4},
    {Clock::GpioD, "GPIOD", rcc::kApb2enr, 5},  {Clock::GpioE, "GPIOE", rcc::kApb2enr, 6},
    {Clock::GpioF, "GPIOF", rcc::kApb2enr, 7},  {Clock::GpioG, "GPIOG", rcc::kApb2enr, 8},
    {Clock::Adc1, "ADC1", rcc::kApb2enr, 9},    {Clock::Adc2, "ADC2", rcc::kApb2enr, 10},
    {Clock::Usart3, "USART3", rcc::kApb1enr, 18}, {Clock::Bkp, "BKP", rcc::kApb1enr, 27},
    {Clock::Pwr, "PWR", rcc::kApb1enr, 28},
};

const Gate& gate(Clock clock) { return kGates[static_cast<int>(clock)]; }

constexpr uint32_t kHsiTrimReset = 16; // the middle of the trimming range
} // namespace

using namespace rcc;

const char* clockName(Clock clock) { return gate(clock).name; }

Rcc::Rcc(Board& board) : board_(board) {}

bool Rcc::enabled(Clock clock) const
{
    const Gate& g = gate(clock);
    // Whatever is neither the AHB nor the APB2 register is taken to be APB1, so a gate on a fourth
    // register needs a case here.
    const uint32_t reg = &g.enable == &rcc::kAhbenr ? ahbenr_ : &g.enable == &rcc::kApb2enr ? apb2enr_ : apb1enr_;
    return (reg >> g.bit) & 1u;
}

// Callers give up on false: the GPIO ports and the memory controller then read 0 and drop writes.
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
    // The field is an index, not the divisor: ADCPRE 2 divides by 6.
    return kApb2Hz / kDivider[rcc::Cfgr::ADCPRE.in(cfgr_)];
}

uint32_t Rcc::read(uint32_t offset, unsigned)
{
    switch (offset)
    {
    case Cr::reg.offset: // HSE, PLL on and ready; HSI stays on for flash programming
        // A constant: writes to CR are ignored, and start-up code that polls a ready bit sees it
        // set at once.
        return bitsOf({Cr::HSION, Cr::HSIRDY, Cr::HSEON, Cr::HSERDY, Cr::PLLON, Cr::PLLRDY}) |
               Cr::HSITRIM.of(kHsiTrimReset);
    case Cfgr::reg.offset:
        return cfgr_;
    case kApb2rstr.offset:
        return apb2rstr_;
    case kApb1rstr.offset:
        return apb1rstr_;
    case kAhbenr.offset:
        return ahbenr_;
    case kApb2enr.offset:
        return apb2enr_;
    case kApb1enr.offset:
        return apb1enr_;
    case kBdcr.offset:
        return bdcr_;
    default:
        return 0;
    }
}

void Rcc::write(uint32_t offset, uint32_t value, unsigned)
{
    // Tells the listeners which peripherals have just left reset, meaning bits that go from 1 to
    // 0. Going from 0x4 to 0 in APB2RSTR reports GPIOA; setting a bit, or writing the same value
    // again, reports nothing.
    auto releaseResets = [this](uint32_t before, uint32_t after, const Register& enable) {
        for (const Gate& g : kGates)
            if (&g.enable == &enable && ((before & ~after) >> g.bit & 1u))
                for (auto& listener : resetListeners_)
                    listener(g.clock);
    };
    switch (offset)
    {
    case Cfgr::reg.offset:
        // The clock tree is fixed at 72 MHz whatever is written; only the ADC prescaler
        // acts. The switch status follows the switch, which start-up code waits for.
        cfgr_ = (value & ~Cfgr::SWS.mask()) | Cfgr::SWS.of(Cfgr::SW.in(value));
        break;
    case kApb2rstr.offset:
        // Has to run before the assignment, while the member still holds the old value. The enable
        // register is passed because the table knows the reset bits only through it.
        releaseResets(apb2rstr_, value, kApb2enr);
        apb2rstr_ = value;
        break;
    case kApb1rstr.offset:
        releaseResets(apb1rstr_, value, kApb1enr);
        apb1rstr_ = value;
        break;
    case kAhbenr.offset:
        ahbenr_ = value;
        // The memory controller's cached verdict depends on its clock bit here; without this call
        // it would go on accepting or refusing accesses by the old setting.
        board_.noteSettingWrite();
        break;
    case kApb2enr.offset:
        apb2enr_ = value;
        board_.noteSettingWrite();
        break;
    case kApb1enr.offset:
        apb1enr_ = value;
        board_.noteSettingWrite();
        break;
    case kBdcr.offset:
        bdcr_ = value;
        break;
    default:
        break;
    }
}
} // namespace vboard
