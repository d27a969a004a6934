// The TSC2046 touch controller behind a resistive panel: serial link on PA4 (CS), PA5
// (DCLK), PA7 (DIN) and PA6 (DOUT), pen interrupt on PB6. Touches are scripted in screen
// coordinates and virtual time; the controller answers raw 12-bit readings.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>

#include "mcu/board.h"
#include "core/registers.h"

namespace vboard
{
// The touch controller's one register: the control byte it reads after its start bit.
namespace tsc2046
{
struct Control
{
    static constexpr Field PD0{"PD0", 0}, PD1{"PD1", 1}, SER_DFR{"SER/DFR", 2}, MODE{"MODE", 3}, A{"A2-A0", 4, 3},
        S{"S", 7};
};
constexpr unsigned kChannelBitsIn = 4; // the start bit and A2-A0
}  // namespace tsc2046

// One screen axis as the panel's resistive layer reads it.
struct TouchAxis
{
    double offset = 300;   // raw reading at the first pixel (left, top)
    double span = 3400;    // raw rise from the first to the last pixel
    bool inverted = false; // readings fall instead, from `offset + span` to `offset`
};

struct TouchPanel
{
    TouchAxis x;           // the screen's x, measured on channel 001 ...
    TouchAxis y;           // ... and its y on channel 101,
    bool swapped = false;  // or the other way round
    int noise = 2;         // each reading is off by up to this many counts either way
    uint32_t seed = 1;
};

// The nine words of the firmware's touch calibration record.
struct TouchCalibration
{
    uint32_t xmin, xmax, ymin, ymax, reversed_xy, invert_x, invert_y, xbw, ybw;
    std::array<uint32_t, 9> words() const { return {xmin, xmax, ymin, ymax, reversed_xy, invert_x, invert_y, xbw, ybw}; }
};

// What a calibration with noise-free taps exactly on the corner pixels would store.
TouchCalibration idealCalibration(const TouchPanel& panel);

class Tsc2046 : public Device
{
public:
    // The position channels by their A2-A0 code; which screen axis each one reads depends
    // on how the panel is mounted (TouchPanel::swapped).
    static constexpr unsigned kChannel001 = 1;
    static constexpr unsigned kChannel101 = 5;

    explicit Tsc2046(Board& board, TouchPanel panel = {});

    const TouchPanel& panel() const { return panel_; }

    // A tap at (x, y) from `at` for `duration`.
    void press(double x, double y, Picos at, Picos duration);
    // The pen goes down at (x, y), or moves there, at `at` and stays.
    void hold(double x, double y, Picos at);
    void release(Picos at);
    bool touched() const { return contact_.has_value(); }

    // The noise-free reading of channel 001 or 101 for a touch at (x, y).
    uint16_t reading(unsigned channel, double x, double y) const;

    bool penDetectionEnabled() const { return penEnabled_; }
    unsigned conversions() const { return conversions_; }
    // Called as each conversion samples its input, with the channel and the result.
    void onConversion(std::function<void(unsigned channel, uint16_t value)> observer)
    {
        observer_ = std::move(observer);
    }

private:
    struct Point
    {
        double x, y;
    };
    enum class Forced
    {
        None,
        Low,
        High
    };

    void select(bool low);
    void clockEdge(bool rising);
    void receiveBit(bool bit);
    void startConversion();
    void endConversion();
    uint16_t sample(unsigned channel);
    void presentBit(bool bit);
    void updatePenIrq();

    Board& board_;
    TouchPanel panel_;
    std::mt19937 rng_;
    std::optional<Point> contact_;

    bool selected_ = false;
    bool receiving_ = false;
    unsigned bitsIn_ = 0;
    uint8_t command_ = 0;
    bool startPending_ = false;

    uint32_t shift_ = 0;    // the bits still to go out on DOUT, next one in bit 31
    unsigned toEnd_ = 0;    // falling edges until the running conversion ends
    uint8_t running_ = 0;   // the command being converted
    bool converting_ = false;

    bool penEnabled_ = true; // power-on: power-down mode with pen detection
    Forced forced_ = Forced::None;
    unsigned conversions_ = 0;
    std::function<void(unsigned, uint16_t)> observer_;
};
} // namespace vboard
