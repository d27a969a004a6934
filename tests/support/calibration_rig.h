// The touch-screen calibration window looped on the rig after main's start-up, with the
// panel's taps scripted.
#pragma once

#include <optional>

#include "rig.h"

class CalibrationRig
{
public:
    static constexpr vboard::Picos kTapLength = 150 * vboard::kPicosPerMilli;

    // Powered on, the touch page as `state` left it (or erased).
    explicit CalibrationRig(const vboard::TouchPanel& panel, std::optional<vboard::PersistentState> state = {});

    using Places = double[4][2];
    static const Places kTargets; // the corners, in the window's order

    // Four taps, one a second, the first a second from now, for the window's four
    // targets, and time for it to save the record.
    void tapFour(const Places& places);
    void tapTargets() { tapFour(kTargets); }
    // A tap at (x, y) soon, and time for the window to answer it.
    void tap(double x, double y);

    Rig rig;
    vboard::Board& board;
    vboard::LcdController& lcd;
    vboard::Tsc2046& touch;

private:
    void tapAt(double x, double y, vboard::Picos at);
};
