#include "generator.h"

#include <stdio.h>

#include "main.h"
#include "bkup/bkup.h"
#include "dsp/dsp.h"
#include "lcd/LCD.h"
#include "lcd/TSC2046.h"
#include "lcd/font.h"
#include "si5351/gen.h"
#include "window/measurement.h"

static const uint32_t GEN_FMIN = 100000;
static const uint32_t GEN_FMAX = 148000000;
static const uint32_t GEN_FDEFAULT = 14000000;
static const uint32_t GEN_GRID = 5000; // also the fine step of a tap

static const uint16_t TAP_LOWEST_Y = 120; // the lowest row of frequency taps; lower ones leave
static const uint16_t FREQ_CENTRE_X = 160;
static const uint16_t FREQ_Y = 40;

static uint32_t GenFreq;
static DSP_RX rx;
static char str[50];

static void ShowF(void)
{
    snprintf(str, sizeof str, "F: %u kHz", (unsigned)(GenFreq / 1000));
    FONT_ClearLine(FONT_FRANBIG, LCD_BLACK, FREQ_Y);
    const int w = FONT_GetStrPixelWidth(FONT_FRANBIG, str);
    FONT_Write(FONT_FRANBIG, LCD_RED, LCD_BLACK, (uint16_t)(FREQ_CENTRE_X - w / 2), FREQ_Y, str);
}

typedef enum
{
    TAP_NONE,
    TAP_STEP,
    TAP_LEAVE,
} TAP;

// One touch sample, a frequency step handled.
static inline TAP Touch(void)
{
    LCDPoint pt;
    if (!TOUCH_Poll(&pt))
        return TAP_NONE;
    if (pt.y > TAP_LOWEST_Y)
        return TAP_LEAVE;
    // A refused step sets the output again at the frequency shown, which stays.
    const uint32_t f = MEASUREMENT_TapFrequency(GenFreq, pt.x, GEN_GRID, GEN_FMIN, GEN_FMAX);
    GEN_SetMeasurementFreq(f);
    if (f != GenFreq)
    {
        GenFreq = f;
        BKUP_SaveFGen(f);
    }
    ShowF();
    Sleep(50);
    return TAP_STEP;
}

static void ShowRawReadings(void)
{
    FONT_SetAttributes(FONT_FRAN, LCD_WHITE, LCD_BLACK);
    FONT_ClearLine(FONT_FRAN, LCD_BLACK, 100);
    FONT_Printf(0, 100, "Raw Vi: %.1f mV, Vq: %.1f mV. Diff %.2f dB", (double)DSP_MeasuredMagImv(),
                (double)DSP_MeasuredMagQmv(), (double)DSP_MeasuredDiffdB());
    FONT_ClearLine(FONT_FRAN, LCD_BLACK, 120);
    FONT_Printf(0, 120, "Raw phase diff: %.1f deg", (double)DSP_MeasuredPhaseDeg());
    rx = DSP_MeasuredZ();
    FONT_ClearLine(FONT_FRAN, LCD_BLACK, 140);
    FONT_Printf(0, 140, "Raw R: %.1f X: %.1f", (double)rx.re, (double)rx.im);
}

void GENERATOR_Proc(void)
{
    const uint32_t stored = BKUP_LoadFGen();
    if (stored < GEN_FMIN || stored > GEN_FMAX || stored % GEN_GRID != 0)
    {
        GenFreq = GEN_FDEFAULT;
        BKUP_SaveFGen(GEN_FDEFAULT);
    }
    else
        GenFreq = stored;

    LCD_FillAll(LCD_BLACK);
    FONT_Write(FONT_FRANBIG, LCD_WHITE, LCD_BLACK, 70, 2, "Generator mode");
    Sleep(250);
    // The tap that opened the window must not step the frequency.
    while (TOUCH_IsPressed())
    {
    }
    MEASUREMENT_DrawStepZones();

    GEN_SetMeasurementFreq(GenFreq);
    ShowF();

    for (;;)
    {
        const TAP tap = Touch();
        if (tap == TAP_LEAVE)
        {
            // The next window waits for the finger to lift.
            GEN_SetMeasurementFreq(0);
            return;
        }
        if (tap == TAP_STEP)
            continue;
        // At the frequency set last, as the plain hardware sees it.
        DSP_Measure(0, 0, 0, 7);
        ShowRawReadings();
        Sleep(100);
    }
}
