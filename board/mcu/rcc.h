#pragma once

#include <functional>
#include <vector>

#include "core/bus.h"
#include "core/registers.h"

namespace vboard
{
class Board;

// Clock gates of the peripherals, named by their enable register and bit.
enum class Clock
{
    Dma1,
    Fsmc,
    Afio,
    GpioA,
    GpioB,
    GpioC,
    GpioD,
    GpioE,
    GpioF,
    GpioG,
    Adc1,
    Adc2,
    Usart3,
    Bkp,
    Pwr
};

const char* clockName(Clock clock);

// The RCC's registers.
namespace rcc
{
struct Cr
{
    static constexpr Field HSION{"HSION", 0}, HSIRDY{"HSIRDY", 1}, HSITRIM{"HSITRIM", 3, 5}, HSEON{"HSEON", 16},
        HSERDY{"HSERDY", 17}, PLLON{"PLLON", 24}, PLLRDY{"PLLRDY", 25};
    static constexpr Register reg{0x00, "CR"};
};
struct Cfgr
{
    static constexpr Field SW{"SW", 0, 2}, SWS{"SWS", 2, 2}, ADCPRE{"ADCPRE", 14, 2};
    static constexpr Register reg{0x04, "CFGR"};
};
constexpr Register kApb2rstr{0x0C, "APB2RSTR"};
constexpr Register kApb1rstr{0x10, "APB1RSTR"};
constexpr Register kAhbenr{0x14, "AHBENR"};
constexpr Register kApb2enr{0x18, "APB2ENR"};
constexpr Register kApb1enr{0x1C, "APB1ENR"};
constexpr Register kBdcr{0x20, "BDCR"};
}  // namespace rcc

// Reset and clock control. The start-up code has already set the clock tree to 72 MHz
// (HSE 8 MHz, PLL x9, APB1 36 MHz, APB2 72 MHz), so only gating, resets and the ADC
// prescaler are modelled.
class Rcc : public BusDevice
{
public:
    static constexpr uint32_t kBase = 0x40021000;
    static constexpr uint32_t kCoreHz = 72000000;
    static constexpr uint32_t kApb1Hz = 36000000;
    static constexpr uint32_t kApb2Hz = 72000000;

    explicit Rcc(Board& board);
    bool enabled(Clock clock) const;
    // Reports a fault naming `what` when the clock is off; true when it is on.
    bool require(Clock clock, const char* what) const;
    uint32_t adcClockHz() const;
    // Called with the peripherals whose reset bit was just released.
    void onPeripheralReset(std::function<void(Clock)> listener) { resetListeners_.push_back(std::move(listener)); }

    uint32_t read(uint32_t offset, unsigned bytes) override;
    void write(uint32_t offset, uint32_t value, unsigned bytes) override;

private:
    Board& board_;
    uint32_t cfgr_ = 0;
    uint32_t ahbenr_ = 0x14;
    uint32_t apb2enr_ = 0;
    uint32_t apb1enr_ = 0;
    uint32_t apb2rstr_ = 0;
    uint32_t apb1rstr_ = 0;
    uint32_t bdcr_ = 0;
    std::vector<std::function<void(Clock)>> resetListeners_;
};
} // namespace vboard
