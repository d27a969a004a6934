/*
 * Stands in for the LCD driver's drawing calls by painting into a colour array that tests read
 * back. A fill is logged as passed, then clamped and painted, while a single pixel off the screen
 * is dropped. Screen and log are globals that keep their content until reset is called.
 */
#include "fake_lcd.h"

#include <algorithm>
#include <utility>

namespace
{
std::vector<LCDColor> g_screen(fake_lcd::kWidth * fake_lcd::kHeight, LCD_BLACK);
std::vector<fake_lcd::FillRequest> g_fills;

// Row by row and unchecked: x must be 0 to 319 and y 0 to 239.
LCDColor& at(int x, int y) { return g_screen[size_t(y * fake_lcd::kWidth + x)]; }
} // namespace

namespace fake_lcd
{
void reset(LCDColor everywhere)
{
    std::fill(g_screen.begin(), g_screen.end(), everywhere);
    g_fills.clear();
}

LCDColor pixel(int x, int y) { return at(x, y); }
const std::vector<LCDColor>& screen() { return g_screen; }
const std::vector<FillRequest>& fillRequests() { return g_fills; }
} // namespace fake_lcd

uint16_t LCD_GetWidth(void) { return fake_lcd::kWidth; }
uint16_t LCD_GetHeight(void) { return fake_lcd::kHeight; }

LCDPoint LCD_MakePoint(int x, int y)
{
    return LCDPoint{uint16_t(x < 0 ? 0 : x), uint16_t(y < 0 ? 0 : y)};
}

void LCD_FillRect(LCDPoint p1, LCDPoint p2, LCDColor color)
{
    g_fills.push_back({p1, p2});
    // A rectangle wholly past the right edge still paints column 319, since both its corners clamp
    // to it.
    int x1 = std::min<int>(p1.x, fake_lcd::kWidth - 1), x2 = std::min<int>(p2.x, fake_lcd::kWidth - 1);
    int y1 = std::min<int>(p1.y, fake_lcd::kHeight - 1), y2 = std::min<int>(p2.y, fake_lcd::kHeight - 1);
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            at(x, y) = color;
}

void LCD_SetPixel(LCDPoint p, LCDColor color)
{
    if (p.x < fake_lcd::kWidth && p.y < fake_lcd::kHeight)
        at(p.x, p.y) = color;
}
