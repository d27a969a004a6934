/*
 * Models a GPIO port as a set of wires whose levels are settled again whenever something that can
 * move them changes. Register writes, outside drivers and board pulls all end in update(), which
 * resolves the affected pins, stores the new levels and then calls the watchers of those that
 * changed. Reads of the input register return the stored levels, so a path that changes a pin's
 * inputs without calling update() would leave them out of date.
 */
#include "gpio.h"

#include "board.h"

namespace vboard
{
GpioPort::GpioPort(Board& board, char name, uint32_t base, Clock clock)
    : board_(board), name_(name), base_(base), clock_(clock)
{
    update();
}

using namespace gpio;

namespace
{
constexpr uint16_t kLowPins = 0x00FF;  // configured in CRL
constexpr uint16_t kHighPins = 0xFF00; // in CRH
} // namespace

// Pin 10 is field 10 % 8 = 2 of CRH, bits 8 to 11; the result is shifted down to bit 0.
uint32_t GpioPort::config(int pin) const { return PinConfig::of(pin).in(pin < 8 ? crl_ : crh_); }

bool GpioPort::resolve(int pin) const
{
    const uint32_t cfg = config(pin);
    const uint32_t mode = PinConfig::MODE.in(cfg);
    const uint32_t cnf = PinConfig::CNF.in(cfg);
    // One ODR bit has two uses: the output level, or the pull direction of a pulled input.
    const bool out = (odr_ >> pin) & 1u;

    Drive own = Drive::Released;
    Pull internalPull = Pull::None;
    if (mode != 0)
    {
        // Alternate-function outputs idle high; the peripherals that own them do not
        // toggle pins on this board's wires.
        const bool openDrain = PinConfig::CNF0.setIn(cfg);
        // A high open-drain output counts as released, so configuration 0x7 with ODR 1 leaves the
        // level to the other drivers and the pulls.
        const bool level = PinConfig::CNF1.setIn(cfg) ? true : out;
        own = level ? (openDrain ? Drive::Released : Drive::High) : Drive::Low;
    }
    else if (cnf == PinConfig::kAnalog)
        return false; // the digital input path reads 0
    else if (cnf == PinConfig::kPulled)
        internalPull = out ? Pull::Up : Pull::Down;

    bool anyHigh = own == Drive::High;
    bool anyLow = own == Drive::Low;
    for (const auto& [owner, d] : drivers_[pin])
    {
        anyHigh |= d == Drive::High;
        anyLow |= d == Drive::Low;
    }
    if (anyLow)
        return false;
    if (anyHigh)
        return true;
    // A board resistor overrides the internal pull: a pin configured pulled up still reads low if
    // the board ties it down.
    const Pull p = pull_[pin] != Pull::None ? pull_[pin] : internalPull;
    return p == Pull::Up;
}

void GpioPort::update(uint16_t pins)
{
    // A bus line's change touches one pin: only the pins asked for are visited.
    uint16_t changed = 0;
    for (unsigned rest = pins; rest != 0; rest &= rest - 1)
    {
        const int pin = __builtin_ctz(rest);
        if (resolve(pin) != level(pin))
            changed |= static_cast<uint16_t>(1u << pin);
    }
    // All levels are stored before the first watcher runs, so a watcher that looks at a second pin
    // of the same change sees its new level.
    levels_ ^= changed;
    for (unsigned rest = changed; rest != 0; rest &= rest - 1)
    {
        const int pin = __builtin_ctz(rest);
        for (auto& watcher : watchers_[pin])
            watcher(level(pin));
    }
}

// Each owner has at most one entry a pin, and releasing removes it. If two chips hold a line low
// and one lets go, the line stays low until the other does too.
void GpioPort::drive(int pin, Drive drive, const void* owner)
{
    if (drive == Drive::Released)
        drivers_[pin].erase(owner);
    else
        drivers_[pin][owner] = drive;
    update(static_cast<uint16_t>(1u << pin));
}

void GpioPort::setPull(int pin, Pull pull)
{
    pull_[pin] = pull;
    update(static_cast<uint16_t>(1u << pin));
}

// The callback is not told the present level, only later changes. It must not be registered from
// inside a watcher of the same pin, as growing the vector would invalidate the loop in update().
void GpioPort::watch(int pin, std::function<void(bool)> onChange) { watchers_[pin].push_back(std::move(onChange)); }

uint32_t GpioPort::read(uint32_t offset, unsigned)
{
    if (!board_.rcc().require(clock_, "GPIO port"))
        return 0;
    switch (offset)
    {
    case kCrl.offset:
        return crl_;
    case kCrh.offset:
        return crh_;
    case kIdr.offset:
        return levels_;
    case kOdr.offset:
        return odr_;
    default:
        return 0;
    }
}

void GpioPort::write(uint32_t offset, uint32_t value, unsigned)
{
    if (!board_.rcc().require(clock_, "GPIO port"))
        return;
    const uint16_t oldOdr = odr_;
    switch (offset)
    {
    case kCrl.offset:
        crl_ = value;
        // The memory controller caches whether its pins are in alternate mode and looks again only
        // when this count moves.
        board_.noteSettingWrite();
        update(kLowPins);
        return;
    case kCrh.offset:
        crh_ = value;
        board_.noteSettingWrite();
        update(kHighPins);
        return;
    case kOdr.offset:
        odr_ = static_cast<uint16_t>(value & kOdr.bits);
        break;
    case Bsrr::reg.offset: // set wins over reset for the same pin
        // With 0x00010001 written, pin 0 is first cleared by BR and then set by BS, so it ends
        // high.
        odr_ = static_cast<uint16_t>((odr_ & ~Bsrr::BR.in(value)) | Bsrr::BS.in(value));
        break;
    case kBrr.offset:
        odr_ = static_cast<uint16_t>(odr_ & ~(value & kBrr.bits));
        break;
    default:
        return;
    }
    // Only pins whose ODR bit really changed are settled again; this includes pulled inputs, whose
    // pull direction has just flipped.
    update(static_cast<uint16_t>(odr_ ^ oldOdr));
}
} // namespace vboard
