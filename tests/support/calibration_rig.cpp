/*
 * Starts a rig on the calibration window and plays taps to it in simulated time: taps are
 * scheduled on the touch panel first, then the board runs long enough for the window to see and
 * answer them.
 */
#include "calibration_rig.h"

#include "window/TouchScreenCalibration.h"

using namespace vboard;

namespace
{
RigOptions calibrationWindow(const TouchPanel& panel, std::optional<PersistentState> state)
{
    RigOptions options;
    options.firmware = Firmware::Window;
    options.window = &TSCAL_Proc2; // which never returns
    options.instrument.panel = panel;
    options.touchCalibrated = false;
    options.state = std::move(state);
    return options;
}
} // namespace

const CalibrationRig::Places CalibrationRig::kTargets = {{0, 0}, {319, 0}, {319, 239}, {0, 239}};

CalibrationRig::CalibrationRig(const TouchPanel& panel, std::optional<PersistentState> state)
    : rig(calibrationWindow(panel, std::move(state))), board(rig.board), lcd(rig.lcd), touch(rig.touch)
{
    // The references above bind to parts of rig, which is declared before them and so already
    // built.
    board.boot();
}

void CalibrationRig::tapAt(double x, double y, Picos at) { touch.press(x, y, at, kTapLength); }

void CalibrationRig::tapFour(const Places& places)
{
    const Picos start = board.now();
    for (int k = 0; k < 4; k++)
        tapAt(places[k][0], places[k][1], start + seconds(k + 1));
    // The taps begin at 1, 2, 3 and 4 s and last 150 ms, so 1.35 s remain after the last.
    board.runFor(seconds(5) + millis(500));
}

void CalibrationRig::tap(double x, double y)
{
    tapAt(x, y, board.now() + millis(50));
    board.runFor(millis(300));
}
