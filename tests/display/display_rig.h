// Shared pieces of the display tests: the screen as seen, screenshots and the touch
// record in flash.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "mcu/board.h"
#include "lcd/TSC2046.h"
#include "chips/lcd_controller.h"

using Pixel = std::pair<int, int>; // screen x, y

// The name of a test instantiated for each controller type.
std::string controllerName(const ::testing::TestParamInfo<vboard::LcdControllerType>& info);

// Every screen pixel the controller shows in `color`.
std::set<Pixel> pixelsOf(const vboard::LcdController& lcd, uint16_t color);

// Writes screenshots/<name>.png under the test's working directory, for people to look at.
void saveScreenshot(const vboard::LcdController& lcd, const std::string& name);

// Programs the touch calibration page as a flash programmer would before power-on.
void storeTouchRecord(vboard::Board& board, const TSCAL_PARAMS& record);
TSCAL_PARAMS storedTouchRecord(vboard::Board& board);
