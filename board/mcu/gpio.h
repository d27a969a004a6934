#pragma once

#include <array>
#include <functional>
#include <map>
#include <vector>

#include "core/bus.h"
#include "core/registers.h"
#include "rcc.h"

namespace vboard
{
// A GPIO port's registers.
namespace gpio
{
constexpr Register kCrl{0x00, "CRL"}; // pins 0-7, four bits each
constexpr Register kCrh{0x04, "CRH"}; // pins 8-15
constexpr Register kIdr{0x08, "IDR"};
constexpr Register kOdr{0x0C, "ODR", 0xFFFF};
struct Bsrr
{
    static constexpr Field BS{"BS", 0, 16}, BR{"BR", 16, 16};
    static constexpr Register reg{0x10, "BSRR"};
};
constexpr Register kBrr{0x14, "BRR", 0xFFFF};
// A pin's four bits in CRL or CRH. Outputs: CNF0 open drain, CNF1 alternate function.
// Inputs (MODE 0): CNF 0 analog, 1 floating, 2 pulled up or down by ODR.
struct PinConfig
{
    static constexpr Field MODE{"MODE", 0, 2}, CNF{"CNF", 2, 2}, CNF0{"CNF0", 2}, CNF1{"CNF1", 3};
    static constexpr unsigned kBits = 4;
    static constexpr uint32_t kAnalog = 0, kPulled = 2; // CNF of an input
    static constexpr Field of(int pin) { return {"pin", kBits * static_cast<unsigned>(pin % 8), kBits}; }
};
}  // namespace gpio

class Board;

// What a chip outside the microcontroller does to a line.
enum class Drive
{
    Released,
    Low,
    High
};

// A resistor on the board tying a line to a level when nobody drives it.
enum class Pull
{
    None,
    Up,
    Down
};

// One GPIO port. Each pin's level is resolved from the port's own configuration and
// output register, the drivers outside the chip and the pulls, the way the wires would
// settle: any low driver wins (open-drain lines are wired-AND), then any high driver,
// then a pull; a line nobody holds reads low.
class GpioPort : public BusDevice
{
public:
    GpioPort(Board& board, char name, uint32_t base, Clock clock);

    char name() const { return name_; }
    uint32_t base() const { return base_; }
    bool level(int pin) const { return (levels_ >> pin) & 1u; }
    uint32_t config(int pin) const;            // the 4-bit CNF/MODE field
    bool isOutput(int pin) const { return (config(pin) & 3u) != 0; }
    bool isAlternate(int pin) const { return isOutput(pin) && (config(pin) & 8u) != 0; }
    uint16_t outputRegister() const { return odr_; }

    // `owner` identifies the driver, so that several chips can share a line.
    void drive(int pin, Drive drive, const void* owner);
    void setPull(int pin, Pull pull);
    void watch(int pin, std::function<void(bool level)> onChange);

    uint32_t read(uint32_t offset, unsigned bytes) override;
    void write(uint32_t offset, uint32_t value, unsigned bytes) override;

private:
    bool resolve(int pin) const;
    // Settles the pins in `pins` (a mask); every other pin's inputs are unchanged.
    void update(uint16_t pins = 0xFFFF);

    Board& board_;
    char name_;
    uint32_t base_;
    Clock clock_;
    uint32_t crl_ = 0x44444444;
    uint32_t crh_ = 0x44444444;
    uint16_t odr_ = 0;
    uint16_t levels_ = 0; // bit n: pin n's level, as the input register reads it
    std::array<Pull, 16> pull_{};
    std::array<std::map<const void*, Drive>, 16> drivers_;
    std::array<std::vector<std::function<void(bool)>>, 16> watchers_;
};
} // namespace vboard
