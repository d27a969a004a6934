#include "TouchScreenCalibration.h"

#include <string.h>

#include "stm32f10x.h"
#include "lcd/LCD.h"
#include "lcd/TSC2046.h"
#include "lcd/font.h"
#include "osl/osl_cal.h"

#define TSCAL_FLASH_FLAGS (FLASH_FLAG_EOP | FLASH_FLAG_PGERR | FLASH_FLAG_WRPRTERR)
#define TSCAL_WORDS (sizeof(TSCAL_PARAMS) / sizeof(uint32_t))
#define TSCAL_HIGH 1500
#define TSCAL_TARGET_RADIUS 7
#define TSCAL_PROMPT_Y 110

typedef struct
{
    uint16_t x;
    uint16_t y;
    const char* prompt;
} TSCAL_TARGET;

// Top left, top right, lower right, lower left.
static const TSCAL_TARGET targets[4] = {
    {0, 0, "Tap top left point"},
    {319, 0, "Tap top right point     "},
    {319, 239, "Tap lower right point    "},
    {0, 239, "Tap lower left point"},
};

static void ProgramTSCALWord(uint32_t page, uint32_t i, uint32_t data)
{
    FLASH_ClearFlag(TSCAL_FLASH_FLAGS);
    FLASH_ProgramWord(page + 4 * i, data);
}

// The statuses are not examined: a bad record shows at the next start-up. The record
// counts by its first word, xmin, so that word goes last: power lost before the end
// leaves it erased and the panel uncalibrated.
static void SaveTSCALParams(uint32_t* pData)
{
    const uint32_t page = (uint32_t)(uintptr_t)TOUCH_cal;
    FLASH_UnlockBank1();
    FLASH_ClearFlag(TSCAL_FLASH_FLAGS);
    FLASH_ErasePage(page);
    for (uint32_t i = 1; i < TSCAL_WORDS; i++)
        ProgramTSCALWord(page, i, pData[i]);
    ProgramTSCALWord(page, 0, pData[0]);
    FLASH_LockBank1();
}

static void DrawPoint(uint16_t x, uint16_t y, LCDColor clr)
{
    LCD_Circle(LCD_MakePoint(x, y), TSCAL_TARGET_RADIUS, clr);
    LCD_Line(LCD_MakePoint(x - TSCAL_TARGET_RADIUS, y), LCD_MakePoint(x + TSCAL_TARGET_RADIUS, y), clr);
    LCD_Line(LCD_MakePoint(x, y - TSCAL_TARGET_RADIUS), LCD_MakePoint(x, y + TSCAL_TARGET_RADIUS), clr);
}

static inline bool IsHigh(uint16_t raw) { return raw >= TSCAL_HIGH; }

// The x readings split top/bottom instead of left/right when the axes are swapped.
static bool AxesSwapped(const uint16_t* x)
{
    return (IsHigh(x[0]) && IsHigh(x[1]) && !IsHigh(x[2]) && !IsHigh(x[3])) ||
           (!IsHigh(x[0]) && !IsHigh(x[1]) && IsHigh(x[2]) && IsHigh(x[3]));
}

static void MinMax(const uint16_t* v, uint32_t* pMin, uint32_t* pMax)
{
    *pMin = v[0];
    *pMax = v[0];
    for (int k = 1; k < 4; k++)
    {
        if (v[k] < *pMin)
            *pMin = v[k];
        if (v[k] > *pMax)
            *pMax = v[k];
    }
}

bool TSCAL_IsCalibrated(void) { return TOUCH_cal->xmin >= 1 && TOUCH_cal->xmin <= 4095; }

void TSCAL_Proc2(void)
{
    // A zeroed record scales every touch to (0, 0) but leaves the raw readings
    // unswapped, and marks the panel uncalibrated if power fails before the end.
    TSCAL_PARAMS params;
    memset(&params, 0, sizeof params);
    SaveTSCALParams((uint32_t*)&params);

    while (TOUCH_IsPressed())
    {
    }

    uint16_t x[4];
    uint16_t y[4];
    memset(x, 0, sizeof x);
    memset(y, 0, sizeof y);
    LCD_FillAll(LCD_BLACK);
    FONT_SetAttributes(FONT_FRAN, LCD_WHITE, LCD_BLACK);

    LCDPoint pt;
    for (int k = 0; k < 4; k++)
    {
        // The font is proportional: blanks alone do not wipe a longer earlier prompt.
        FONT_ClearLine(FONT_FRAN, LCD_BLACK, TSCAL_PROMPT_Y);
        FONT_Printf(10, TSCAL_PROMPT_Y, "%s", targets[k].prompt);
        DrawPoint(targets[k].x, targets[k].y, LCD_WHITE);
        while (!TOUCH_Poll(&pt))
        {
        }
        x[k] = (uint16_t)TOUCH_GetRawX();
        y[k] = (uint16_t)TOUCH_GetRawY();
        DrawPoint(targets[k].x, targets[k].y, LCD_GREEN);
        while (TOUCH_IsPressed())
        {
        }
    }

    FONT_Printf(0, 110, "x: %d %d %d %d           ", x[0], x[1], x[2], x[3]);
    FONT_Printf(0, 130, "y: %d %d %d %d ", y[0], y[1], y[2], y[3]);

    if (AxesSwapped(x))
    {
        params.reversed_xy = 1;
        for (int k = 0; k < 4; k++)
        {
            const uint16_t t = x[k];
            x[k] = y[k];
            y[k] = t;
        }
    }
    params.invert_x = x[1] < x[0] ? 1 : 0;
    params.invert_y = y[3] < y[0] ? 1 : 0;
    MinMax(x, &params.xmin, &params.xmax);
    MinMax(y, &params.ymin, &params.ymax);
    params.xbw = params.xmax - params.xmin;
    params.ybw = params.ymax - params.ymin;
    SaveTSCALParams((uint32_t*)&params);

    FONT_Printf(0, 150, "Saved! Now try to draw to see the touchscreen works OK.");
    FONT_Printf(0, 170, "It must not be very precise.");
    FONT_Printf(0, 190, "Power off the device to exit.");

    for (;;)
    {
        if (TOUCH_Poll(&pt))
            LCD_SetPixel(pt, LCD_PURPLE);
    }
}
