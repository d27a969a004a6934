/*
 * Sweeps 250 points upwards from f1 over the chosen span, keeps R and X of each in values, and
 * shows them as a VSWR graph, an R/X graph or a Smith chart with a movable cursor. PANVSWR2_Proc
 * polls the touch screen and passes taps to HitTest, whose callbacks do the work and report back
 * through file-level state such as rqExit. The frequency dialog runs its own loop of the same kind
 * inside one of those callbacks. Traces and cursor appear only while isMeasured is set: ScanRX
 * sets it, and accepting new settings clears it. Frequencies are kept in kHz here and turned into
 * Hz for the measurement.
 */
#include "panvswr2.h"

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
#include "window/hit.h"

// The value indexes BSVALUES and BSSTR and is also what the backup stores, so reordering the
// entries would change the meaning of a saved span.
enum BANDSPAN : uint8_t
{
    BS250,
    BS500,
    BS1250,
    BS2500,
    BS5M,
    BS10M,
    BS25M,
};

enum GRAPHTYPE : uint8_t
{
    GRAPH_VSWR,
    GRAPH_RX,
    GRAPH_SMITH,
};

typedef struct
{
    uint32_t flo; // kHz, both edges inclusive
    uint32_t fhi;
} HAM_BANDS;

// Every span in BSVALUES divides by 250 into a whole number of kHz: 250 kHz gives steps of 1 kHz,
// 25 MHz steps of 100 kHz. The last point lies one step short of f1 plus the span, so 14000 + 500
// kHz ends at 14498.
#define NPOINTS 250
#define SPAN_LAST BS25M

static const uint32_t BSVALUES[] = {250, 500, 1250, 2500, 5000, 10000, 25000};
static const char* const BSSTR[] = {"250 kHz", "500 kHz", "1.25 MHz", "2.5 MHz", "5 MHz", "10 MHz", "25 MHz"};

static const uint32_t F1_DEFAULT = 14000;
static const uint32_t F1_STEP = 100;
static const uint32_t F1_MAX = BAND_LOW_MAX_HZ / 1000; // kHz
static const uint32_t F1_144MHZ = BAND_HIGH_MIN_HZ / 1000;
static const uint32_t HIGH_BAND_HZ = BAND_LOW_MAX_HZ;
static const float RX_LIMIT = 1999.0f;

// Plot area of the VSWR and R/X graphs; sweep point i is drawn in column X0 + i.
#define X0 40
// One column past the last sweep point, which is drawn in column 289; the grid line for the end of
// the span stands here.
#define X1 290
#define Y0 20
#define Y1 220

#define CLR_DARKGREY 0x2104
#define CLR_OLIVE 0x6304
#define CLR_BANDS 0x0008
#define CLR_CONDUCTANCE 0x0861
#define CLR_RAW_TRACE 0x0100
#define CLR_RAW_X 0x2000

static uint32_t f1 = F1_DEFAULT; // kHz
static BANDSPAN span = BS500;
// R and X of the last sweep, already finite and limited by ScanRX, so the averages and the scale
// need no checks of their own. Valid only for the f1 and span they were measured with.
static DSP_RX values[NPOINTS];
static bool isMeasured = false;
static uint32_t cursorPos = NPOINTS / 2;
static GRAPHTYPE grType = GRAPH_VSWR;
static char buf[64];
static LCDPoint pt;
// The dialog edits spantmp and f1tmp; only OkCB copies them to span and f1, so Cancel has nothing
// to undo.
static BANDSPAN spantmp;
static uint32_t f1tmp;
// Counts the polls with a finger on the F1 row; SELFREQ_Proc shortens its pause as the count
// grows.
static uint32_t speedcnt;
// Callbacks return nothing, so they end a loop by setting its flag. The loop clears the flag
// before it returns, or the next visit would end at once.
static bool rqExit = false;
static bool rqDialogExit = false;

static const HAM_BANDS hamBands[] = {
    {1800, 2000},   {3500, 3800},   {7000, 7200},   {10100, 10150}, {14000, 14350},
    {18068, 18168}, {21000, 21450}, {24890, 24990}, {28000, 29700},
};
static const int hamBandsNum = sizeof(hamBands) / sizeof(hamBands[0]);

static const float swrs[] = {1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f,
                             5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 13.0f, 16.0f, 20.0f};
// One entry per value of swrs: non-zero writes the number beside the line, zero draws the line
// alone where numbers would crowd.
static const uint8_t labels[] = {1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 1, 1, 1, 1};
static const int nswrs = sizeof(swrs) / sizeof(swrs[0]);

// Reactances of the Smith chart's arcs, ohm.
static const float xx[] = {10.0f, 25.0f, 50.0f, 100.0f, 200.0f};

// ---- State, sweep geometry and smoothing ----------------------------------------------

static const char* bsstr(BANDSPAN bs) { return BSSTR[bs]; }
// Both directions wrap round, so 25 MHz is followed by 250 kHz and the other way about.
static BANDSPAN nextspan(BANDSPAN sp) { return sp == SPAN_LAST ? BS250 : (BANDSPAN)(sp + 1); }
static BANDSPAN prevspan(BANDSPAN sp) { return sp == BS250 ? SPAN_LAST : (BANDSPAN)(sp - 1); }

// kHz of sweep point i; the division comes last so that it is exact for every span.
static uint32_t PointFreq(uint32_t i) { return f1 + i * BSVALUES[span] / NPOINTS; }

static bool IsValidF1(uint32_t f)
{
    // The same values the dialog can produce: multiples of 100 kHz from 100 up to F1_MAX, and the
    // separate 144 MHz setting above it.
    return f >= F1_STEP && f % F1_STEP == 0 && (f <= F1_MAX || f == F1_144MHZ);
}

static void LoadBkups(void)
{
    // F1 is settled before the span because a bad span is written back together with f1, and
    // because the 144 MHz setting overrides whatever span was stored.
    const uint32_t fbkup = BKUP_LoadPanF1();
    if (IsValidF1(fbkup))
        f1 = fbkup;
    else
    {
        f1 = F1_DEFAULT;
        BKUP_SaveF1Span(F1_DEFAULT, BS500);
    }

    const uint16_t spbkup = BKUP_LoadSpan();
    if (spbkup > SPAN_LAST)
    {
        span = BS500;
        BKUP_SaveF1Span(f1, BS500);
    }
    else if (f1 == F1_144MHZ)
        span = BS5M;
    else
        span = (BANDSPAN)spbkup;
}

// Of the values f1 can take, only the 144 MHz setting lies above F1_MAX.
static bool UseHighSmooth(void) { return f1 > F1_MAX; }

// Centred moving average; beyond the ends the end samples stand in.
static DSP_RX SmoothRX(int idx, int useHighSmooth)
{
    // An offset of 1 averages 3 points, an offset of 7 averages 15.
    const int smoothofs = useHighSmooth ? 7 : 1;
    const int smoothwindow = 2 * smoothofs + 1;
    float resr = 0.0f;
    float resx = 0.0f;
    for (int i = idx - smoothofs; i <= idx + smoothofs; i++)
    {
        // The divisor stays the same at the ends because the end sample is counted again: for idx
        // 0 with the short window, points 0, 0 and 1 are averaged.
        const int j = i < 0 ? 0 : (i > NPOINTS - 2 ? NPOINTS - 1 : i);
        resr += values[j].re;
        resx += values[j].im;
    }
    DSP_RX res;
    res.re = resr / smoothwindow;
    res.im = resx / smoothwindow;
    return res;
}

static DSP_RX SmoothedPoint(int idx) { return SmoothRX(idx, UseHighSmooth()); }

// ---- Graphs ---------------------------------------------------------------------------

static bool IsFinHamBands(uint32_t f_kHz)
{
    // Both edges count, so with 100 kHz steps the band from 10100 to 10150 still colours the one
    // column at 10100.
    for (int i = 0; i < hamBandsNum; i++)
        if (f_kHz >= hamBands[i].flo && f_kHz <= hamBands[i].fhi)
            return true;
    return false;
}

static int swroffset(float swr)
{
    // Logarithmic scale with 150 pixels per decade: VSWR 1 gives 0, 2 gives 45, 10 gives 150 and
    // 20 gives 195. Values above about 21 stay at 199, inside the plot.
    int offs = (int)roundf(log10f(swr) * 150.0f);
    if (offs < 0)
        offs = 0;
    else if (offs > Y1 - Y0 - 1)
        offs = Y1 - Y0 - 1;
    return offs;
}

// Joins point i of a trace to point i - 1; the first point is a pixel of its own.
static void TraceTo(int i, int y, int lastY, LCDColor clr)
{
    // lastY is not used for the first point, so callers may start it with any value.
    if (i == 0)
        LCD_SetPixel(LCD_MakePoint(X0, y), clr);
    else
        LCD_Line(LCD_MakePoint(X0 - 1 + i, lastY), LCD_MakePoint(X0 + i, y), clr);
}

static void DrawGrid(bool drawSwr)
{
    LCD_FillAll(LCD_BLACK);
    snprintf(buf, sizeof buf, drawSwr ? "VSWR graph: %d kHz + %s" : "R/X graph: %d kHz + %s", (int)f1, bsstr(span));
    FONT_Write(FONT_FRAN, LCD_BLUE, LCD_BLACK, X0, 0, buf);

    // The band columns go first so that the grid lines are drawn over them.
    for (uint32_t i = 0; i < NPOINTS; i++)
        if (IsFinHamBands(PointFreq(i)))
            LCD_Line(LCD_MakePoint(X0 + i, Y0), LCD_MakePoint(X0 + i, Y1), CLR_BANDS);

    // 26 lines, 10 columns and a 25th of the span apart, with every fifth one labelled in MHz. For
    // 14000 + 500 kHz, k = 5 stands at 14100 kHz and reads 14.10.
    for (uint32_t k = 0; k <= 25; k++)
    {
        const int x = X0 + 10 * k;
        if (k % 5 == 0)
        {
            char label[10];
            snprintf(label, sizeof label, "%.2f", (double)(f1 + k * BSVALUES[span] / 25) / 1000.0);
            const int w = FONT_GetStrPixelWidth(FONT_SDIGITS, label);
            FONT_Write(FONT_SDIGITS, LCD_WHITE, LCD_BLACK, x - w / 2, Y1 + 5, label);
            LCD_Line(LCD_MakePoint(x, Y0), LCD_MakePoint(x, Y1), CLR_OLIVE);
        }
        else
            LCD_Line(LCD_MakePoint(x, Y0), LCD_MakePoint(x, Y1), CLR_DARKGREY);
    }

    // The R/X graph has no fixed horizontal lines; DrawRX adds them once it knows the range of the
    // data.
    if (!drawSwr)
        return;
    for (int l = 0; l < nswrs; l++)
    {
        const int yofs = swroffset(swrs[l]);
        if (labels[l])
        {
            char label[10];
            snprintf(label, sizeof label, "%.1f", (double)swrs[l]);
            FONT_Write(FONT_SDIGITS, LCD_WHITE, LCD_BLACK, 25, Y1 - 2 - yofs, label);
        }
        LCD_Line(LCD_MakePoint(X0, Y1 - yofs), LCD_MakePoint(X1, Y1 - yofs), CLR_DARKGREY);
    }
}

static void DrawVSWR(void)
{
    DrawGrid(true);
    if (!isMeasured)
        return;
    int lastoffset = 0;
    int lastoffset_sm = 0;
    for (int i = 0; i < NPOINTS; i++)
    {
        const int offset = swroffset(DSP_CalcVSWR(values[i]));
        // The smoothed VSWR is worked out from averaged R and X, not by averaging VSWR values, so
        // it agrees with the cursor text.
        const int offset_sm = swroffset(DSP_CalcVSWR(SmoothedPoint(i)));
        TraceTo(i, Y1 - offset, Y1 - lastoffset, CLR_RAW_TRACE);
        TraceTo(i, Y1 - offset_sm, Y1 - lastoffset_sm, LCD_GREEN);
        lastoffset = offset;
        lastoffset_sm = offset_sm;
    }
}

// Heckbert's nice numbers: 1, 2, 5 or 10 times a power of ten near x.
static float nicenum(float x, int round)
{
    // x must be above zero for the logarithm; DrawRX calls this only for a positive range. Without
    // round the result is never below x: 330 gives 500. With round it goes to a near value: 71.4
    // gives 100.
    const int expv = (int)floorf(log10f(x));
    const float p = powf(10.0f, (float)expv);
    const float f = x / p;
    float nf;
    if (round)
        nf = f < 1.5f ? 1.0f : (f < 3.0f ? 2.0f : (f < 7.0f ? 5.0f : 10.0f));
    else
        nf = f <= 1.0f ? 1.0f : (f <= 2.0f ? 2.0f : (f <= 5.0f ? 5.0f : 10.0f));
    return nf * p;
}

static float PartOf(DSP_RX z, bool reactance) { return reactance ? z.im : z.re; }

// One R/X trace, raw then smoothed; graphmin lies on y = Y1 - 1.
static void DrawRXTrace(bool reactance, float graphmin, float grange, LCDColor rawClr, LCDColor smClr)
{
    for (int pass = 0; pass < 2; pass++)
    {
        int lasty = 0;
        for (int i = 0; i < NPOINTS; i++)
        {
            const float v = PartOf(pass == 0 ? values[i] : SmoothedPoint(i), reactance);
            // The range is stretched over 200 pixels. A range of zero would divide by zero, so the
            // trace is then laid flat on the bottom.
            const int yofs = grange > 0.0f ? (int)roundf((v - graphmin) * 200.0f / grange) : 0;
            const int y = Y1 - 1 - yofs;
            TraceTo(i, y, lasty, pass == 0 ? rawClr : smClr);
            lasty = y;
        }
    }
}

static void DrawRX(void)
{
    DrawGrid(false);
    if (!isMeasured)
        return;

    // R and X share one scale, so the limits are searched over both. The start values lie far
    // outside the +/- 1999 that ScanRX allows and are replaced by the first point.
    float minRX = 1000000.0f;
    float maxRX = -1000000.0f;
    for (int i = 0; i < NPOINTS; i++)
        for (int part = 0; part < 2; part++)
        {
            const float v = PartOf(values[i], part != 0);
            if (v < minRX)
                minRX = v;
            if (v > maxRX)
                maxRX = v;
        }

    // A flat sweep has no scale: no lines, both traces on the bottom.
    float graphmin = minRX;
    float grange = 0.0f;
    const float range = maxRX - minRX;
    if (range > 0.0f)
    {
        const int nticks = 7;
        // For values from -130 to 200 the range 330 becomes 500, a seventh of that is 71.4, and
        // the tick distance d is 100. The limits then move outwards to multiples of d, -200 and
        // 200, so no raw value leaves the plot.
        const float d = nicenum(nicenum(range, 0) / nticks, 1);
        graphmin = floorf(minRX / d) * d;
        const float graphmax = ceilf(maxRX / d) * d;
        grange = graphmax - graphmin;

        // Labels get as many decimals as the tick distance needs, at most 4: d = 100 needs none,
        // 0.5 needs one, 0.05 two. The next snprintf builds the format from it, such as %.1f.
        const int lg = (int)floorf(log10f(d));
        int nfrac = 0;
        if (lg < 0)
            nfrac = -lg > 4 ? 4 : -lg;
        char str[20];
        snprintf(str, sizeof str, "%%.%df", nfrac);

        if (grange > 0.0f)
        {
            // In the example above, grange is 400 and ystep 50, which puts five lines at y 220,
            // 170, 120, 70 and 20.
            const int ystep = (int)roundf(d * 200.0f / grange);
            float labelValue = graphmin;
            int labelY = Y1 - 2;
            int lineY = Y1;
            // Half a tick of slack, because the repeated float additions may end slightly above
            // graphmax and the top line would be lost.
            while ((double)labelValue < (double)graphmax + (double)d / 2.0)
            {
                snprintf(buf, sizeof buf, str, (double)labelValue);
                FONT_Write(FONT_SDIGITS, LCD_WHITE, LCD_BLACK, 10, labelY, buf);
                LCD_Line(LCD_MakePoint(X0, lineY), LCD_MakePoint(X1, lineY),
                         roundf(labelValue) == 0.0f ? CLR_OLIVE : CLR_DARKGREY);
                // A step below the float spacing near graphmin would never get there.
                const float next = labelValue + d;
                if (next == labelValue)
                    break;
                labelValue = next;
                labelY -= ystep;
                lineY -= ystep;
            }
        }
    }

    DrawRXTrace(false, graphmin, grange, CLR_RAW_TRACE, LCD_GREEN);
    DrawRXTrace(true, graphmin, grange, CLR_RAW_X, LCD_RED);
}

// Screen coordinate of a Smith chart value; off-screen values reach the LCD primitives,
// which clip or clamp them, but stay within the range of a point's coordinate.
static uint16_t SmithCoord(double v)
{
    const float fv = (float)v;
    // Written as a negated test so that NaN is caught too. Both limits must come before the cast,
    // since converting a float that does not fit the integer type is undefined.
    if (!(fv > 0.0f))
        return 0;
    if (fv > 65535.0f)
        return 65535;
    return (uint16_t)roundf(fv);
}

static LCDPoint SmithPoint(COMPLEX g)
{
    LCDPoint p;
    // A reflection of 0 is the centre (160, 120), and magnitude 1 lies on a circle of 100 pixels.
    // Positive imaginary parts go up, so y is subtracted.
    p.x = SmithCoord(100.0 * (double)g.re + 160.0);
    p.y = SmithCoord(120.0 - 100.0 * (double)g.im);
    return p;
}

static void SmithLabel(const char* text, int x, int y)
{
    // Coordinates are unsigned for the font code; a label pushed past the left or top edge is held
    // at 0 instead of wrapping to a huge value.
    FONT_Write(FONT_SDIGITS, CLR_DARKGREY, LCD_BLACK, (uint16_t)(x < 0 ? 0 : x), (uint16_t)(y < 0 ? 0 : y), text);
}

static void DrawSmithArcs(void)
{
    for (int a = 0; a < 5; a++)
    {
        const float X = xx[a];
        // Each arc is a row of dots at a fixed reactance: R starts at 1 ohm and grows by a factor
        // of 1.3, reaching about 917 at the 27th dot. Growing by a factor spreads the dots better
        // than equal steps in ohms.
        float R = 1.0f;
        for (int n = 0; n < 27; n++)
        {
            COMPLEX z = {R, X};
            const COMPLEX g = OSL_GFromZ(z);
            const LCDPoint p = SmithPoint(g);
            // Mirrored at the horizontal axis, this is the dot for the reactance -X, which saves a
            // second conversion.
            const uint16_t y2 = SmithCoord(100.0 * (double)g.im + 120.0);
            LCD_SetPixel(p, CLR_DARKGREY);
            LCD_SetPixel(LCD_MakePoint(p.x, y2), CLR_DARKGREY);
            // The labels stand at the first dot, where R is 1 ohm and the arc is close to the rim.
            if (n == 0)
            {
                const int x = p.x;
                const int y = p.y;
                switch (a)
                {
                case 0:
                    SmithLabel("10", x - 20, y);
                    SmithLabel("-10", x - 20, y2);
                    break;
                case 1:
                    SmithLabel("25", x - 15, y - 5);
                    SmithLabel("-25", x - 15, y2 + 5);
                    break;
                case 2:
                    SmithLabel("-50", x - 7, y2 + 7);
                    break;
                case 3:
                    SmithLabel("100", x + 3, y - 5);
                    SmithLabel("-100", x + 3, y2 + 5);
                    break;
                default:
                    SmithLabel("200", x + 5, y);
                    SmithLabel("-200", x + 5, y2);
                    break;
                }
            }
            R = (float)((double)R * 1.3);
        }
    }
}

static void DrawSmith(void)
{
    LCD_FillAll(LCD_BLACK);
    snprintf(buf, sizeof buf, "Smith chart: %d kHz + %s, red pt. is end", (int)f1, bsstr(span));
    FONT_Write(FONT_FRAN, LCD_BLUE, LCD_BLACK, 0, 0, buf);

    // Centre column and radius in pixels, all on row 120. The two around the chart's centre are
    // constant VSWR: radius 33 is a reflection of 0.33 or VSWR 2, radius 20 is VSWR 1.5. Those
    // touching the right end are constant resistance, from 10 ohm (radius 83) to 200 ohm (radius
    // 20). The one centred on column 110 is constant conductance.
    static const struct
    {
        uint16_t x;
        int16_t r;
        LCDColor clr;
    } circles[] = {
        {160, 33, CLR_DARKGREY}, {160, 20, CLR_DARKGREY}, {110, 50, CLR_CONDUCTANCE}, {177, 83, CLR_DARKGREY},
        {193, 66, CLR_DARKGREY}, {210, 50, CLR_DARKGREY}, {226, 33, CLR_DARKGREY},    {240, 20, CLR_DARKGREY},
    };
    for (const auto& c : circles)
        LCD_Circle(LCD_MakePoint(c.x, 120), c.r, c.clr);
    LCD_Line(LCD_MakePoint(60, 120), LCD_MakePoint(260, 120), CLR_DARKGREY);

    DrawSmithArcs();
    SmithLabel("10", 85, 122);
    SmithLabel("25", 118, 122);
    SmithLabel("50", 162, 122);
    SmithLabel("100", 194, 122);
    SmithLabel("200", 222, 122);
    // Drawn after the arcs so that their dots near the rim do not break the outer circle.
    LCD_Circle(LCD_MakePoint(160, 120), 100, CLR_OLIVE);

    if (!isMeasured)
        return;
    LCDPoint last = {0, 0};
    // The raw trace is finished before the smoothed one is drawn over it. The first point of a
    // pass draws no line, so the end of the raw trace is not joined to the start of the smoothed
    // one.
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < NPOINTS; i++)
        {
            const LCDPoint p = SmithPoint(OSL_GFromZ(pass == 0 ? values[i] : SmoothedPoint(i)));
            if (i != 0)
                LCD_Line(last, p, pass == 0 ? CLR_RAW_TRACE : LCD_GREEN);
            last = p;
        }
    // After both passes last holds the smoothed point of the highest frequency, which is marked
    // with a small red cross.
    LCD_SetPixel(last, LCD_RED);
    LCD_SetPixel(LCD_MakePoint(last.x - 1, last.y), LCD_RED);
    LCD_SetPixel(LCD_MakePoint(last.x + 1, last.y), LCD_RED);
    LCD_SetPixel(LCD_MakePoint(last.x, last.y - 1), LCD_RED);
    LCD_SetPixel(LCD_MakePoint(last.x, last.y + 1), LCD_RED);
}

// Inverted, so that a second call at the same place erases it.
static void DrawCursor(void)
{
    if (!isMeasured)
        return;
    FONT_Write(FONT_FRAN, LCD_YELLOW, LCD_BLACK, 2, 110, "<");
    FONT_Write(FONT_FRAN, LCD_YELLOW, LCD_BLACK, 305, 110, ">");
    if (grType == GRAPH_SMITH)
    {
        // The smoothed value is used here as in DrawCursorText, so the mark sits on the green
        // trace at the impedance being printed.
        const LCDPoint p = SmithPoint(OSL_GFromZ(SmoothedPoint((int)cursorPos)));
        LCD_InvertPixel(p);
        LCD_InvertPixel(LCD_MakePoint(p.x - 1, p.y));
        LCD_InvertPixel(LCD_MakePoint(p.x + 1, p.y));
        LCD_InvertPixel(LCD_MakePoint(p.x, p.y - 1));
        LCD_InvertPixel(LCD_MakePoint(p.x, p.y + 1));
    }
    else
    {
        for (int y = Y0; y < Y1; y++)
            LCD_InvertPixel(LCD_MakePoint(X0 + cursorPos, y));
    }
}

static void DrawCursorText(void)
{
    const DSP_RX rx = SmoothedPoint((int)cursorPos);
    const COMPLEX g = OSL_GFromZ(rx);
    const float ga = sqrtf(g.re * g.re + g.im * g.im);
    const double fMHz = (double)PointFreq(cursorPos) / 1000.0;
    const float vswr = DSP_CalcVSWR(rx);
    // Half the return loss, as in the measurement window: a reflection of 0.5 gives 3.01 dB. At
    // 0.01 or less, 99 is shown and the logarithm of zero is avoided.
    const float loss = ga > 0.01f ? -10.0f * log10f(ga) : 99.0f;
    FONT_Print(FONT_SDIGITS, LCD_YELLOW, LCD_BLACK, X0, 232, "F %.3f   Z %.1f%+.1f   5 %.2f   L %.2f DB          ",
               fMHz, (double)rx.re, (double)rx.im, (double)vswr, (double)loss);
}

static void RedrawWindow(void)
{
    if (grType == GRAPH_VSWR)
        DrawVSWR();
    else if (grType == GRAPH_RX)
        DrawRX();
    else
        DrawSmith();
    // The cursor must come after the graph, which starts by clearing the screen; inverting pixels
    // only works on the finished picture.
    DrawCursor();
    if (isMeasured)
        DrawCursorText();
}

// ---- Event loop, sweep and the F1 / span dialog ---------------------------------------

static void WaitRelease(void)
{
    while (TOUCH_IsPressed())
    {
    }
}

static void print_span(BANDSPAN sp)
{
    snprintf(buf, sizeof buf, "<<  <  Span: %s  >  >>", bsstr(sp));
    // The line is cleared first because the texts differ in length and the end of a longer one
    // would remain.
    FONT_ClearLine(FONT_CONSBIG, LCD_BLACK, 50);
    FONT_Write(FONT_CONSBIG, LCD_BLUE, LCD_BLACK, 0, 50, buf);
}

static void print_f1(uint32_t f)
{
    snprintf(buf, sizeof buf, "<<  <  F1: %d kHz  >  >>", (int)f);
    FONT_ClearLine(FONT_CONSBIG, LCD_BLACK, 100);
    FONT_Write(FONT_CONSBIG, LCD_BLUE, LCD_BLACK, 0, 100, buf);
}

// The span is fixed while the 144 MHz setting is chosen.
static void StepSpan(BANDSPAN (*step)(BANDSPAN))
{
    // Spans are stepped at an even pace: with the count at 0 the dialog loop waits 150 ms on top
    // of the 100 ms below, about four steps a second while held.
    speedcnt = 0;
    if (f1tmp != F1_144MHZ)
    {
        spantmp = step(spantmp);
        print_span(spantmp);
    }
    Sleep(100);
}

static void SpanDownCB(void) { StepSpan(prevspan); }
static void SpanUpCB(void) { StepSpan(nextspan); }

static void SpanRowCB(void)
{
    speedcnt = 0;
    Sleep(100);
}

// This is also the way out of the 144 MHz setting: either arrow takes one step from it and is then
// brought down to F1_MAX.
static uint32_t LimitF1(uint32_t f) { return f > F1_MAX ? F1_MAX : f; }

static void F1DownCB(void)
{
    speedcnt++;
    // Stops at 100 kHz, the lowest value IsValidF1 accepts; one more step would give 0.
    if (f1tmp > F1_STEP)
    {
        f1tmp = LimitF1(f1tmp - F1_STEP);
        print_f1(f1tmp);
    }
}

static void F1UpCB(void)
{
    speedcnt++;
    f1tmp = LimitF1(f1tmp + F1_STEP);
    print_f1(f1tmp);
}

// The gap between the arrows counts as well, so a finger sliding across it does not lose its
// speed.
static void F1RowCB(void) { speedcnt++; }

static void Set144CB(void)
{
    f1tmp = F1_144MHZ;
    print_f1(f1tmp);
    // The 144 MHz setting comes with the 5 MHz span, as LoadBkups also enforces. StepSpan refuses
    // changes until an F1 arrow leaves it.
    spantmp = BS5M;
    print_span(spantmp);
}

static void OkCB(void)
{
    speedcnt = 0;
    f1 = f1tmp;
    span = spantmp;
    BKUP_SaveF1Span(f1, span);
    // OK lies inside the region of the main window that leads to the next window. Without waiting
    // for the finger to lift, the same touch would leave the window as well.
    WaitRelease();
    Sleep(100);
    // The stored points belong to the old settings, and drawing them on the new frequency axis
    // would be wrong.
    isMeasured = false;
    rqDialogExit = true;
}

static void CancelCB(void)
{
    speedcnt = 0;
    // Cancel lies over the scan region of the main window, so a finger still down would start a
    // sweep. isMeasured is left alone, and the old traces come back.
    WaitRelease();
    Sleep(100);
    rqDialogExit = true;
}

static void OkRowCB(void) { speedcnt = 0; }

// Edges are inclusive and the regions do not overlap. Rows 140 to 150 and 182 to 200 belong to
// none, so a touch there does nothing.
static const HitRect hitSelFreq[] = {
    {0, 0, 139, 89, SpanDownCB},    {181, 0, 319, 89, SpanUpCB}, {140, 0, 180, 89, SpanRowCB},
    {0, 90, 139, 139, F1DownCB},    {181, 90, 319, 139, F1UpCB}, {140, 90, 180, 139, F1RowCB},
    {0, 151, 319, 181, Set144CB},   {0, 201, 139, 239, OkCB},    {181, 201, 319, 239, CancelCB},
    {140, 201, 180, 239, OkRowCB},  HITEND,
};

static void SELFREQ_Proc(void)
{
    spantmp = span;
    f1tmp = f1;
    speedcnt = 0;
    LCD_FillAll(LCD_BLACK);
    // The tap that opened the dialog may still rest on the span row, where it would step the span
    // at once.
    WaitRelease();

    FONT_Write(FONT_FRANBIG, LCD_WHITE, LCD_BLACK, 30, 5, "Select F1 and bandspan");
    print_span(span);
    print_f1(f1);
    FONT_Write(FONT_CONSBIG, LCD_BLUE, LCD_BLACK, 80, 150, "Set 144 MHz");
    FONT_Write(FONT_FRANBIG, LCD_GREEN, LCD_BLACK, 40, 200, "OK");
    FONT_Write(FONT_FRANBIG, LCD_YELLOW, LCD_BLACK, 220, 200, "Cancel");

    // Holding an F1 arrow speeds up: 150 ms pauses, then 30 ms, then none.
    for (;;)
    {
        // Lifting the finger resets the pace, so the next press starts with slow, single steps.
        if (!TOUCH_Poll(&pt))
            speedcnt = 0;
        else
            HitTest(hitSelFreq, pt.x, pt.y);
        // Tested after every poll, so the dialog closes right after the callback that asked for
        // it, without another pause.
        if (rqDialogExit)
        {
            rqDialogExit = false;
            return;
        }
        if (speedcnt <= 9)
            Sleep(150);
        else if (speedcnt <= 19)
            Sleep(30);
    }
}

static void ScanRX(void)
{
    FONT_Write(FONT_FRANBIG, LCD_RED, LCD_BLACK, 100, 100, "  Scanning...  ");
    for (uint32_t i = 0; i < NPOINTS; i++)
    {
        const uint32_t freq = PointFreq(i) * 1000;
        // Points above the low range get 7 as the last argument instead of 5; the test is made for
        // each point, not once for the sweep.
        const int n = freq <= HIGH_BAND_HZ ? 5 : 7;
        if (i == 0)
            DSP_Measure(freq, 1, 1, 10); // settles the first point; its result is discarded
        DSP_Measure(freq, 1, 1, n);
        DSP_RX rx = DSP_MeasuredZ();
        // This must come before the limits: NaN would pass all the comparisons below and then
        // spoil every average and the R/X scale. An infinite reading also becomes 0, not the
        // limit.
        if (!isfinite(rx.re))
            rx.re = 0.0f;
        if (!isfinite(rx.im))
            rx.im = 0.0f;
        // R is limited only upwards and a negative value is kept, while X is limited on both
        // sides.
        if (rx.re > RX_LIMIT)
            rx.re = RX_LIMIT;
        if (rx.im > RX_LIMIT)
            rx.im = RX_LIMIT;
        else if (rx.im < -RX_LIMIT)
            rx.im = -RX_LIMIT;
        values[i] = rx;
        // Progress bar in the same column the point will have in the graph. Touches are not read
        // until the sweep is complete.
        LCD_SetPixel(LCD_MakePoint(X0 + i, 135), LCD_BLUE);
        LCD_SetPixel(LCD_MakePoint(X0 + i, 136), LCD_BLUE);
    }
    // The output is switched off before drawing, so no signal remains while the result is being
    // viewed.
    GEN_SetMeasurementFreq(0);
    isMeasured = true;
    RedrawWindow();
}

static void SetFreqCB(void)
{
    SELFREQ_Proc();
    RedrawWindow();
}

static void DecrCursorCB(void)
{
    if (!isMeasured || cursorPos == 0)
        return;
    // The old mark has to be inverted back before cursorPos changes, otherwise it stays on the
    // screen and the new one is added to it.
    DrawCursor();
    cursorPos--;
    DrawCursor();
    DrawCursorText();
}

static void AdvCursorCB(void)
{
    // The last valid index is 249; values is read at cursorPos, so it must not go further.
    if (!isMeasured || cursorPos >= NPOINTS - 1)
        return;
    DrawCursor();
    cursorPos++;
    DrawCursor();
    DrawCursorText();
}

static void ChangeGraphCB(void)
{
    grType = grType == GRAPH_VSWR ? GRAPH_RX : (grType == GRAPH_RX ? GRAPH_SMITH : GRAPH_VSWR);
    RedrawWindow();
}

static void NextWindowCB(void)
{
    // Leaving only after release keeps this tap from acting on the window that follows.
    WaitRelease();
    rqExit = true;
}

// Bands of 10 to 40 pixels between the regions have no action, which keeps a tap near a border
// from hitting its neighbour.
static const HitRect hitPan[] = {
    {0, 0, 319, 79, SetFreqCB},      {0, 91, 49, 170, DecrCursorCB},   {71, 91, 249, 170, ChangeGraphCB},
    {271, 91, 319, 170, AdvCursorCB}, {0, 181, 139, 239, NextWindowCB}, {181, 181, 319, 239, ScanRX},
    HITEND,
};

// Hints inside the regions they describe, until the first redraw.
static void DrawHelp(void)
{
    FONT_Write(FONT_FRAN, LCD_PURPLE, LCD_BLACK, 80, 15, "(Tap here to set F and Span)");
    FONT_Write(FONT_FRAN, LCD_PURPLE, LCD_BLACK, 10, 190, "(Tap for next window)");
    FONT_Write(FONT_FRAN, LCD_PURPLE, LCD_BLACK, 120, 110, "(Tap to change graph)");
    FONT_Write(FONT_FRAN, LCD_PURPLE, LCD_BLACK, 200, 190, "(Tap to run scan)");
}

void PANVSWR2_Proc(void)
{
    LCD_FillAll(LCD_BLACK);
    FONT_Write(FONT_FRANBIG, LCD_WHITE, LCD_BLACK, 20, 60, "Panoramic scan mode");
    Sleep(500);
    WaitRelease();

    // The settings must be loaded before DrawGrid, which uses f1 and span for the title, the band
    // columns and the labels.
    LoadBkups();
    grType = GRAPH_VSWR;
    // Results of an earlier visit are dropped, so the window starts with an empty grid until a
    // scan is run. cursorPos is not reset and keeps its place.
    isMeasured = false;
    DrawGrid(true);
    DrawHelp();

    // A held finger repeats the action of its region on every poll.
    for (;;)
    {
        Sleep(50);
        if (!TOUCH_Poll(&pt))
            continue;
        // A callback may run for long: the sweep and the whole dialog take place inside this call,
        // and the dialog reuses pt.
        HitTest(hitPan, pt.x, pt.y);
        if (rqExit)
        {
            rqExit = false;
            return;
        }
    }
}
