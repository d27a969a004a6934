#include "tsc2046.h"

#include <algorithm>
#include <cmath>

namespace vboard
{
namespace
{
constexpr int kCsPin = 4;   // PA4
constexpr int kClkPin = 5;  // PA5
constexpr int kDoutPin = 6; // PA6
constexpr int kDinPin = 7;  // PA7
constexpr int kPenPin = 6;  // PB6

constexpr int kMaxReading = 4095;

using tsc2046::Control;

unsigned channelOf(uint8_t command) { return Control::A.in(command); }
bool eightBit(uint8_t command) { return Control::MODE.setIn(command); } // MODE 1: eight-bit results

// X, Y and the two pressure channels switch the panel's plates away from the pen
// detector while they measure; temperature, battery and aux leave it idle high.
bool measuresPanel(unsigned channel) { return channel == 1 || channel == 3 || channel == 4 || channel == 5; }

uint32_t clampReading(double raw)
{
    return static_cast<uint32_t>(std::clamp<long>(std::lround(raw), 0, kMaxReading));
}
} // namespace

TouchCalibration idealCalibration(const TouchPanel& panel)
{
    TouchCalibration c{};
    c.xmin = clampReading(panel.x.offset);
    c.xmax = clampReading(panel.x.offset + panel.x.span);
    c.ymin = clampReading(panel.y.offset);
    c.ymax = clampReading(panel.y.offset + panel.y.span);
    c.reversed_xy = panel.swapped;
    c.invert_x = panel.x.inverted;
    c.invert_y = panel.y.inverted;
    c.xbw = c.xmax - c.xmin;
    c.ybw = c.ymax - c.ymin;
    return c;
}

Tsc2046::Tsc2046(Board& board, TouchPanel panel) : board_(board), panel_(panel), rng_(panel.seed)
{
    GpioPort& a = board_.gpio('A');
    a.watch(kCsPin, [this](bool level) { select(!level); });
    a.watch(kClkPin, [this](bool level) { clockEdge(level); });
    select(!a.level(kCsPin));
    updatePenIrq();
}

void Tsc2046::press(double x, double y, Picos at, Picos duration)
{
    hold(x, y, at);
    release(at + duration);
}

void Tsc2046::hold(double x, double y, Picos at)
{
    board_.scheduler().at(at, [this, x, y] {
        contact_ = Point{x, y};
        updatePenIrq();
    });
}

void Tsc2046::release(Picos at)
{
    board_.scheduler().at(at, [this] {
        contact_.reset();
        updatePenIrq();
    });
}

uint16_t Tsc2046::reading(unsigned channel, double x, double y) const
{
    if (channel != kChannel001 && channel != kChannel101)
        return 0;
    const bool screenX = (channel == kChannel001) != panel_.swapped;
    const TouchAxis& axis = screenX ? panel_.x : panel_.y;
    const double last = screenX ? 319.0 : 239.0;
    double fraction = (screenX ? x : y) / last;
    if (axis.inverted)
        fraction = 1.0 - fraction;
    return static_cast<uint16_t>(clampReading(axis.offset + axis.span * fraction));
}

// A falling CS starts a new transfer; a rising one ends it and floats DOUT.
void Tsc2046::select(bool low)
{
    selected_ = low;
    receiving_ = false;
    startPending_ = false;
    shift_ = 0;
    if (low)
        presentBit(false);
    else
    {
        if (converting_)
            endConversion();
        forced_ = Forced::None;
        board_.gpio('A').drive(kDoutPin, Drive::Released, this);
    }
    updatePenIrq();
}

// DIN is taken on rising edges, DOUT moves on falling ones.
void Tsc2046::clockEdge(bool rising)
{
    if (!selected_)
        return;
    if (rising)
    {
        receiveBit(board_.gpio('A').level(kDinPin));
        return;
    }
    if (startPending_)
    {
        startConversion();
        return;
    }
    shift_ <<= 1;
    presentBit((shift_ >> 31) != 0);
    if (converting_ && --toEnd_ == 0)
        endConversion();
}

// Zeros before the start bit are ignored.
void Tsc2046::receiveBit(bool bit)
{
    if (!receiving_)
    {
        if (!bit)
            return;
        receiving_ = true;
        command_ = 1;
        bitsIn_ = 1;
        return;
    }
    command_ = static_cast<uint8_t>(command_ << 1 | (bit ? 1u : 0u));
    if (++bitsIn_ == tsc2046::kChannelBitsIn)
    {
        // The multiplexer switches as soon as the channel bits are in, at the bottom so far.
        forced_ = measuresPanel(Field{"A2-A0", 0, 3}.in(command_)) ? Forced::Low : Forced::High;
        updatePenIrq();
    }
    if (bitsIn_ == 8)
    {
        receiving_ = false;
        startPending_ = true;
    }
}

// On the falling edge after the control byte: the input is held, DOUT gives the null
// bit, then the result MSB first, one bit per falling edge, then zeros.
void Tsc2046::startConversion()
{
    startPending_ = false;
    running_ = command_;
    converting_ = true;
    const unsigned channel = channelOf(running_);
    const unsigned bits = eightBit(running_) ? 8 : 12;
    const uint16_t value = sample(channel);
    shift_ = static_cast<uint32_t>(value) << (31 - bits);
    toEnd_ = bits;
    presentBit(false);
    conversions_++;
    if (observer_)
        observer_(channel, value);
}

// The power-down bits of the command decide whether the pen detector comes back.
void Tsc2046::endConversion()
{
    converting_ = false;
    forced_ = Forced::None;
    penEnabled_ = !Control::PD0.setIn(running_);
    updatePenIrq();
}

// Without a touch the plates float and the reading is zero.
uint16_t Tsc2046::sample(unsigned channel)
{
    if (!contact_ || (channel != kChannel001 && channel != kChannel101))
        return 0;
    int raw = reading(channel, contact_->x, contact_->y);
    if (panel_.noise > 0)
        raw += std::uniform_int_distribution<int>(-panel_.noise, panel_.noise)(rng_);
    const uint32_t value = clampReading(raw);
    return static_cast<uint16_t>(eightBit(running_) ? value >> 4 : value);
}

void Tsc2046::presentBit(bool bit) { board_.gpio('A').drive(kDoutPin, bit ? Drive::High : Drive::Low, this); }

// PENIRQ is open drain: pulled low by a touch while the detector is on, or by a
// panel measurement.
void Tsc2046::updatePenIrq()
{
    const bool low = forced_ == Forced::Low || (forced_ == Forced::None && penEnabled_ && contact_);
    board_.gpio('B').drive(kPenPin, low ? Drive::Low : Drive::Released, this);
}
} // namespace vboard
