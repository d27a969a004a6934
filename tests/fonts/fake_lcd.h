#ifndef QORAX_TESTS_FAKE_LCD_H
#define QORAX_TESTS_FAKE_LCD_H

// A 320 x 240 screen in memory behind the LCD driver's drawing calls, with
// the driver's clipping, so text output can be checked pixel by pixel.

#include "LCD.h"

#include <vector>

namespace fake_lcd
{
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Corners exactly as passed to LCD_FillRect, before clamping.
struct FillRequest
{
    LCDPoint p1;
    LCDPoint p2;
};

void reset(LCDColor everywhere);
LCDColor pixel(int x, int y);
const std::vector<LCDColor>& screen();
const std::vector<FillRequest>& fillRequests();
} // namespace fake_lcd

#endif
