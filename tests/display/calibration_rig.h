// A board that starts the display and touch drivers and then runs the touch-screen
// calibration window on the firmware's thread, with the panel's taps scripted.
#pragma once

#include <optional>

#include "board.h"
#include "lcd_controller.h"
#include "tsc2046.h"

class CalibrationRig
{
public:
    static constexpr vboard::Picos kTapLength = 150 * vboard::kPicosPerMilli;

    explicit CalibrationRig(const vboard::TouchPanel& panel, std::optional<vboard::PersistentState> state = {});

    using Places = double[4][2];
    static const Places kTargets; // the corners, in the window's order

    // Four taps, one a second, the first a second from now, for the window's four
    // targets, and time for it to save the record.
    void tapFour(const Places& places);
    void tapTargets() { tapFour(kTargets); }
    // A tap at (x, y) soon, and time for the window to answer it.
    void tap(double x, double y);

    vboard::Board board;
    vboard::LcdController& lcd;
    vboard::Tsc2046& touch;

private:
    void tapAt(double x, double y, vboard::Picos at);
};
