/*
 * Measures the impedance at one frequency over and over and shows R, X, VSWR, an equivalent
 * inductance or capacitance and the cable loss, with a small VSWR graph around that frequency. A
 * round of MEASUREMENT_Proc takes one sweep point into vswr500, goes back to MeasurementFreq for
 * the main reading, and redraws the graph when the sweep has come full circle. Touch changes
 * MeasurementFreq between rounds and stores it. The step rule and the coloured zones do not use
 * that state, so the generator window can share them.
 */
#include "measurement.h"

#include <math.h>
#include <stdio.h>

#include "bands.h"
#include "main.h"
#include "bkup/bkup.h"
#include "dsp/dsp.h"
#include "lcd/LCD.h"
#include "lcd/TSC2046.h"
#include "lcd/font.h"
#include "osl/osl_cal.h"
#include "si5351/gen.h"

static const uint32_t MEAS_FMIN = 100000;
static const uint32_t MEAS_FMAX = BAND_LOW_MAX_HZ;
static const uint32_t MEAS_FDEFAULT = 14000000;
static const uint32_t MEAS_GRID = 10000; // also the fine step of a tap

// 21 points from -500 kHz in 50 kHz steps end at +500 kHz, with index 10 exactly on the frequency.
// The graph's width depends on it: 20 intervals of GRAPH_X_STEP fill columns 60 to 260.
#define SCAN_POINTS 21
static const int32_t SCAN_FIRST_OFFSET = -500000;
static const int32_t SCAN_STEP = 50000;
static const float SCAN_NO_POINT = 9999.0f;

static const int GRAPH_LEFT = 60;
static const int GRAPH_RIGHT = 260;
static const int GRAPH_TOP = 210;
static const int GRAPH_BOTTOM = 230;
static const int GRAPH_X_STEP = 10;
static const LCDColor GRAPH_BACKGROUND = 6;
static const LCDColor GRAPH_GRID = 0x3186;
static const float GRAPH_VSWR_MIN = 1.0f;
static const float GRAPH_VSWR_MAX = 3.0f;

static const uint16_t TAP_LOWEST_Y = 120; // the lowest row of frequency taps; lower ones leave
static const uint16_t TAP_UP_X = 160;     // right of it a tap steps up

static const double TWO_PI_ROUGH = 6.2831852; // the readings have always been worked out with it
static const float REACTANCE_MIN = 3.0f;
static const float REACTANCE_MAX = 1000.0f;
static const float MCL_MIN_REFLECTION = 0.01f;

static uint32_t MeasurementFreq;
static float vswr500[SCAN_POINTS];
static char str[50];

// Columns x0 to x1, both inclusive. The limits repeat those tested in MEASUREMENT_TapFrequency, so
// the two must change together or the colours mark the wrong steps.
typedef struct
{
    uint16_t x0;
    uint16_t x1;
    LCDColor color;
} STEP_ZONE;

// The middle columns 156..164 stay black, where up and down meet.
static const STEP_ZONE stepZones[] = {
    {0, 39, 0x0867},    {281, 319, 0x0867}, {40, 89, 0x18EF},
    {231, 280, 0x18EF}, {90, 155, 0x421F},  {165, 230, 0x421F},
};

void MEASUREMENT_DrawStepZones(void)
{
    for (const STEP_ZONE& z : stepZones)
        for (uint16_t y = 0; y <= 1; y++)
            LCD_Line(LCD_MakePoint(z.x0, y), LCD_MakePoint(z.x1, y), z.color);
}

uint32_t MEASUREMENT_TapFrequency(uint32_t fhz, uint16_t x, uint32_t fineStep, uint32_t fmin, uint32_t fmax)
{
    uint32_t step = fineStep;
    if (x < 40 || x > 280)
        step = 500000;
    else if (x < 90 || x > 230)
        step = 100000;

    // Going down to the grid first makes coarse steps land on round values: 14010000 Hz with the
    // 500 kHz step becomes 14000000, so up gives 14500000 and down 13500000. A value not above the
    // step is kept, as 400000 would be rounded to 0.
    uint32_t currF = fhz;
    if (currF > step)
        currF -= currF % step;
    if (x > TAP_UP_X)
        return currF + step > fmax ? fmax : currF + step;
    // The first test keeps the unsigned subtraction from wrapping or giving 0; only then can the
    // result be compared with fmin.
    if (currF > step && currF - step >= fmin)
        return currF - step;
    return fhz;
}

static void ShowF(void)
{
    // The trailing blanks paint over the end of a longer text, as when 10000 kHz becomes 9990 kHz.
    snprintf(str, sizeof str, "F: %u kHz        ", (unsigned)(MeasurementFreq / 1000));
    FONT_Write(FONT_FRANBIG, LCD_RED, LCD_BLACK, 0, 2, str);
}

static LCDPoint GraphPoint(int j, float vswr)
{
    // VSWR 1.0 falls on y 230, the bottom of the graph, and 3.0 on y 210, the top. The caller
    // limits vswr to that range first.
    return LCD_MakePoint(GRAPH_LEFT + GRAPH_X_STEP * j, 240 - (int)(10.0f * vswr));
}

// One point of the sweep around the frequency per call, so the readings keep coming;
// non-zero when the sweep has just completed.
static inline int Scan500(void)
{
    // Kept between calls: 21 calls make one sweep, and the next call starts over at index 0.
    static int i = 0;
    // Signed, because the sweep may start below zero: at 100 kHz the first point is -400 kHz. Such
    // points are not measured and get SCAN_NO_POINT, which the graph draws at its upper limit.
    const int32_t fq = SCAN_STEP * i + SCAN_FIRST_OFFSET + (int32_t)MeasurementFreq;
    if (fq <= 0)
        vswr500[i] = SCAN_NO_POINT;
    else
    {
        GEN_SetMeasurementFreq((uint32_t)fq);
        Sleep(10);
        DSP_Measure((uint32_t)fq, 1, 1, 5);
        vswr500[i] = DSP_CalcVSWR(DSP_MeasuredZ());
    }
    // The progress runs along the graph's top edge.
    LCD_Line(LCD_MakePoint(GRAPH_LEFT, GRAPH_TOP - 1), LCD_MakePoint(GRAPH_LEFT + GRAPH_X_STEP * i, GRAPH_TOP - 1),
             LCD_GREEN);
    i++;
    if (i < SCAN_POINTS)
        return 0;
    i = 0;
    // The finished progress line is painted over in blue, which restores the top edge of the frame
    // drawn by MEASUREMENT_Proc.
    LCD_Line(LCD_MakePoint(GRAPH_LEFT - 1, GRAPH_TOP - 1), LCD_MakePoint(GRAPH_RIGHT + 1, GRAPH_TOP - 1), LCD_BLUE);
    return 1;
}

static void DrawReactance(float X)
{
    // X is converted at the frequency last set, so the synthesizer must still be on the one that
    // was measured. At 14 MHz, X = 50 gives 0.57 uH and X = -50 gives 227 pF.
    const double w = (double)GEN_GetLastFreq() * TWO_PI_ROUGH;
    if (X > REACTANCE_MIN && X < REACTANCE_MAX)
    {
        const float Luh = (float)((double)fabsf(X) * 1000000.0 / w);
        snprintf(str, sizeof str, "%.2f uH           ", (double)Luh);
        FONT_Write(FONT_FRANBIG, LCD_YELLOW, LCD_BLACK, 0, 122, str);
    }
    else if (X < -REACTANCE_MIN && X > -REACTANCE_MAX)
    {
        const float Cpf = (float)(1000000000000.0 / (w * (double)fabsf(X)));
        snprintf(str, sizeof str, "%.0f pF              ", (double)Cpf);
        FONT_Write(FONT_FRANBIG, LCD_YELLOW, LCD_BLACK, 0, 122, str);
    }
    else
        FONT_ClearLine(FONT_FRANBIG, LCD_BLACK, 122);
}

static inline void MeasurementModeDraw(DSP_RX rx)
{
    FONT_ClearLine(FONT_FRAN, LCD_BLACK, 36);
    snprintf(str, sizeof str, "Magnitude diff %.2f dB", (double)DSP_MeasuredDiffdB());
    FONT_Write(FONT_FRAN, LCD_WHITE, LCD_BLACK, 0, 38, str);

    FONT_ClearLine(FONT_FRANBIG, LCD_BLACK, 62);
    snprintf(str, sizeof str, "R: %.1f  X: %.1f", (double)rx.re, (double)rx.im);
    FONT_Write(FONT_FRANBIG, LCD_GREEN, LCD_BLACK, 0, 62, str);

    FONT_ClearLine(FONT_FRANBIG, LCD_BLACK, 92);
    snprintf(str, sizeof str, "VSWR: %.1f", (double)DSP_CalcVSWR(rx));
    FONT_Write(FONT_FRANBIG, LCD_CYAN, LCD_BLACK, 0, 92, str);

    DrawReactance(rx.im);

    FONT_ClearLine(FONT_FRAN, LCD_BLACK, 158);
    const COMPLEX ga = OSL_GFromZ(rx);
    const float gaMag = sqrtf(ga.re * ga.re + ga.im * ga.im);
    // At or below this limit the line stays blank; it also keeps log10f away from zero. A
    // magnitude of 0.5 shows 3.01 dB.
    if (gaMag > MCL_MIN_REFLECTION)
    {
        // Matched-cable loss: half the return loss.
        float cl = -10.0f * log10f(gaMag);
        // A magnitude of 1 or more would give a zero or negative loss, which is shown as 0.00.
        if (cl < 0.001f)
            cl = 0.0f;
        snprintf(str, sizeof str, "MCL: %.2f dB", (double)cl);
        FONT_Write(FONT_FRAN, LCD_YELLOW, LCD_BLACK, 0, 158, str);
    }
}

static void DrawGraphArea(void)
{
    LCD_FillRect(LCD_MakePoint(GRAPH_LEFT, GRAPH_TOP), LCD_MakePoint(GRAPH_RIGHT, GRAPH_BOTTOM), GRAPH_BACKGROUND);
}

static inline void MeasurementModeGraph(DSP_RX rx)
{
    DrawGraphArea();
    for (int x = 110; x <= 210; x += 50)
        LCD_Line(LCD_MakePoint(x, GRAPH_TOP), LCD_MakePoint(x, GRAPH_BOTTOM), GRAPH_GRID);
    // y 220 is VSWR 2.0; the vertical lines above mark -250 kHz, the centre and +250 kHz.
    LCD_Line(LCD_MakePoint(GRAPH_LEFT, 220), LCD_MakePoint(GRAPH_RIGHT, 220), GRAPH_GRID);

    float prev = GRAPH_VSWR_MAX;
    for (int j = 0; j < SCAN_POINTS; j++)
    {
        // The centre shows the measurement just made, not the sweep's older one.
        float v = j == SCAN_POINTS / 2 ? DSP_CalcVSWR(rx) : vswr500[j];
        // Anything that cannot be plotted goes to the top edge, including SCAN_NO_POINT. NaN needs
        // its own test because it fails both comparisons.
        if (v > GRAPH_VSWR_MAX || isnan(v) || isinf(v) || v < GRAPH_VSWR_MIN)
            v = GRAPH_VSWR_MAX;
        if (j >= 1)
            LCD_Line(GraphPoint(j - 1, prev), GraphPoint(j, v), LCD_YELLOW);
        prev = v;
    }
}

// One touch sample; true when it asks to leave the window.
static bool Touch(void)
{
    LCDPoint pt;
    if (!TOUCH_Poll(&pt))
        return false;
    if (pt.y > TAP_LOWEST_Y)
        return true;
    const uint32_t f = MEASUREMENT_TapFrequency(MeasurementFreq, pt.x, MEAS_GRID, MEAS_FMIN, MEAS_FMAX);
    GEN_SetMeasurementFreq(f);
    // The backup is written only when the frequency really changed, not for a refused step or one
    // stopped at the limit.
    if (f != MeasurementFreq)
    {
        MeasurementFreq = f;
        BKUP_SaveFMeas(f);
    }
    ShowF();
    return false;
}

void MEASUREMENT_Proc(void)
{
    const uint32_t stored = BKUP_LoadFMeas();
    // A stored value is taken only if this window could show it: in range and on the 10 kHz grid.
    // Anything else is replaced by the default, in the backup too.
    if (stored >= MEAS_FMIN && stored <= MEAS_FMAX && stored % MEAS_GRID == 0)
        MeasurementFreq = stored;
    else
    {
        MeasurementFreq = MEAS_FDEFAULT;
        BKUP_SaveFMeas(MEAS_FDEFAULT);
    }

    LCD_FillAll(LCD_BLACK);
    FONT_Write(FONT_FRANBIG, LCD_WHITE, LCD_BLACK, 40, 60, "Measurement mode");
    Sleep(250);
    // The tap that opened the window must not step the frequency.
    while (TOUCH_IsPressed())
    {
    }

    LCD_FillAll(LCD_BLACK);
    FONT_Write(FONT_FRAN, LCD_BLUE, LCD_BLACK, 40, 184, "VSWR (1.0 ... 3.0), F +/- 500 KHz, step 50:");
    DrawGraphArea();
    LCD_Rectangle(LCD_MakePoint(GRAPH_LEFT - 1, GRAPH_TOP - 1), LCD_MakePoint(GRAPH_RIGHT + 1, GRAPH_BOTTOM + 1),
                  LCD_BLUE);
    MEASUREMENT_DrawStepZones();

    for (;;)
    {
        ShowF();
        // Taken before the main reading, so that a completed sweep is drawn together with a fresh
        // centre value.
        const int swept = Scan500();

        // Scan500 may have left the synthesizer up to 500 kHz away; both the reading and
        // DrawReactance need it back on MeasurementFreq.
        GEN_SetMeasurementFreq(MeasurementFreq);
        Sleep(10);
        DSP_Measure(MeasurementFreq, 1, 1, 7);
        const DSP_RX rx = DSP_MeasuredZ();
        MeasurementModeDraw(rx);
        if (swept)
            MeasurementModeGraph(rx);

        // A finger held on a zone keeps stepping.
        for (;;)
        {
            if (Touch())
                return;
            if (!TOUCH_IsPressed())
                break;
            Sleep(50);
        }
        Sleep(50);
    }
}
