/*
 * Boots a board that runs the calibration window in place of the firmware's usual main function,
 * and scripts taps on its panel. The display and touch devices are added before the boot, so the
 * drivers find them. Each public tap method queues presses relative to the board's current time,
 * then runs the board long enough for the window to respond.
 */
#include "calibration_rig.h"

#include "bsp/bsp.h"
#include "firmware_image.h"
#include "lcd/LCD.h"
#include "lcd/TSC2046.h"
#include "window/TouchScreenCalibration.h"
#include "tick.h"

using namespace vboard;

namespace
{
// The start-up sequence up to the touch drivers, then the window, which never returns.
int calibrationMain()
{
    startTick();
    BSP_Init();
    LCD_Init();
    TOUCH_Init();
    TSCAL_Proc2();
    return 0;
}

BoardOptions calibrationFirmware(std::optional<PersistentState> state)
{
    // Static because the options hold only its address, which must outlive this call.
    static const FirmwareImage image{qorax_host::firmwareImage().resetMemory, &calibrationMain,
                                     qorax_host::firmwareImage().exception};
    BoardOptions options;
    options.firmware = &image;
    options.state = std::move(state);
    return options;
}
} // namespace

const CalibrationRig::Places CalibrationRig::kTargets = {{0, 0}, {319, 0}, {319, 239}, {0, 239}};

CalibrationRig::CalibrationRig(const TouchPanel& panel, std::optional<PersistentState> state)
    : board(calibrationFirmware(std::move(state))), lcd(board.add<LcdController>()), touch(board.add<Tsc2046>(panel))
{
    board.boot();
}

void CalibrationRig::tapAt(double x, double y, Picos at) { touch.press(x, y, at, kTapLength); }

void CalibrationRig::tapFour(const Places& places)
{
    const Picos start = board.now();
    for (int k = 0; k < 4; k++)
        tapAt(places[k][0], places[k][1], start + seconds(k + 1));
    // The last tap starts at 4 s and ends at 4.15 s, which leaves 1.35 s for the save.
    board.runFor(seconds(5) + millis(500));
}

void CalibrationRig::tap(double x, double y)
{
    tapAt(x, y, board.now() + millis(50));
    board.runFor(millis(300));
}
