/*
 * Runs the calibration menus: a main screen whose taps lead to clock, OSL and hardware
 * calibration, each blocking until the user leaves it. CONFIG_Proc draws, waits for a tap and
 * passes its point to HitTest, which runs the callback of the rectangle hit; the clock screen
 * nests a second loop of the same kind. Both loops end on the shared flag rqExit, and whichever
 * ends clears it. pt holds the last polled touch, so waiting for a release between steps is what
 * keeps one tap from answering two screens.
 */
#include "configwnd.h"

#include <stdint.h>

#include "bands.h"
#include "main.h"
#include "bkup/bkup.h"
#include "hit.h"
#include "lcd/LCD.h"
#include "lcd/TSC2046.h"
#include "lcd/font.h"
#include "osl/osl_cal.h"
#include "osl/osl_scan.h"
#include "si5351/gen.h"
#include "si5351/si5351.h"

static const uint32_t GEN_FMIN = 100000;
static const uint32_t GEN_FMAX = BAND_LOW_MAX_HZ;
static const uint32_t GEN_FDEFAULT = 14000000;
static const uint32_t GEN_FGRID = 5000;
static const int XTAL_CORR_LIMIT = 5000;
static const int XTAL_FAST_AFTER = 10; // repeats of a held button before the big step
static const int XTAL_STEP_SLOW = 1;
static const int XTAL_STEP_FAST = 20;

static bool rqExit = false;
static LCDPoint pt;
static uint32_t GenFreq;
static int GenCorr;
static int GenPressedCtr;
static const char* const fnames[] = {"None", "A", "B", "C"};

// The selection is -1 for no file, and 0 to 2 for A to C; one more gives the index into fnames.
static const char* SelectedName(void) { return fnames[OSL_GetSelected() + 1]; }

// ---- Waiting for the finger ---------------------------------------------------------------

static void WaitRelease(void)
{
    while (TOUCH_IsPressed())
    {
    }
}

static void WaitTap(void)
{
    while (!TOUCH_Poll(&pt))
    {
    }
}

// Watches the panel without polling a point, so pt keeps its value. A finger that is already down
// counts as the tap; the pause skips a brief loss of contact before the release is awaited.
static void LeaveAfterTap(void)
{
    while (!TOUCH_IsPressed())
    {
    }
    Sleep(50);
    WaitRelease();
}

// ---- Callbacks and hit tables ---------------------------------------------------------------

static void SiCalProc(void);
static void OSLCalProc(void);
static void HwCalProc(void);
static void ShowSiF(void);

static void OSLFileHitCB(void)
{
    OSL_Select(OSL_GetSelected() + 1);
    Sleep(100);
}

static void ExitRqCB(void) { rqExit = true; }

// The lower clamp also keeps 0 away from GEN_SetMeasurementFreq, which would switch both outputs
// off.
static void SetGenFreq(uint32_t f)
{
    if (f < GEN_FMIN)
        f = GEN_FMIN;
    else if (f > GEN_FMAX)
        f = GEN_FMAX;
    GenFreq = f;
    ShowSiF();
    GEN_SetMeasurementFreq(GenFreq);
    BKUP_SaveFGen(GenFreq);
}

// Lands on a multiple of s: 14105 kHz goes up by the 1 MHz step to 15000 kHz, not to 15105 kHz.
static void GenStepUp(uint32_t s) { SetGenFreq(((GenFreq + s) / s) * s); }
// s must not exceed GenFreq, or the unsigned difference wraps and the clamp picks the highest
// frequency. From 100 kHz the 100 kHz step gives 0, which is clamped back to 100 kHz.
static void GenStepDown(uint32_t s) { SetGenFreq(((GenFreq - s) / s) * s); }

static void GenPlus1000(void) { GenStepUp(1000000); }
static void GenPlus100(void) { GenStepUp(100000); }
static void GenPlus5(void) { GenStepUp(5000); }
static void GenMinus100(void) { GenStepDown(100000); }
static void GenMinus5(void) { GenStepDown(5000); }

// Below 1 MHz the step down goes up to 1 MHz rather than to the lowest frequency.
static void GenMinus1000(void)
{
    if (GenFreq <= 1000000)
        SetGenFreq(1000000);
    else
        GenStepDown(1000000);
}

static void SetGenCorr(int corr)
{
    GenCorr = corr;
    ShowSiF();
    BKUP_SaveXtalCorr(GenCorr);
    // The chip's dividers still hold the old crystal frequency after this; setting the frequency
    // again works them out anew.
    si5351_init(); // takes the crystal frequency from the correction just saved
    GEN_SetMeasurementFreq(GenFreq);
}

// The count includes the current pass, so passes 1 to 10 of a held finger move 1 Hz each and the
// 11th and later ones 20 Hz. Sliding to another button does not restart it; lifting the finger
// does.
static int XtalStep(void) { return GenPressedCtr > XTAL_FAST_AFTER ? XTAL_STEP_FAST : XTAL_STEP_SLOW; }

static void GenCalPlus(void)
{
    const int corr = GenCorr + XtalStep();
    SetGenCorr(corr > XTAL_CORR_LIMIT ? XTAL_CORR_LIMIT : corr);
}

static void GenCalMinus(void)
{
    const int corr = GenCorr - XtalStep();
    SetGenCorr(corr < -XTAL_CORR_LIMIT ? -XTAL_CORR_LIMIT : corr);
}

// The rectangles follow the text lines of DrawCfgWnd, so a line moved there needs its rectangle
// moved here.
static const HitRect hitArr1[] = {
    {160, 0, 289, 31, OSLFileHitCB},
    {0, 50, 319, 81, SiCalProc},
    {0, 100, 319, 131, OSLCalProc},
    {0, 150, 319, 181, HwCalProc},
    {0, 210, 319, 239, ExitRqCB},
    HITEND,
};

static const HitRect hitGenCal[] = {
    {0, 0, 52, 31, GenMinus1000},
    {53, 0, 105, 31, GenMinus100},
    {106, 0, 158, 31, GenMinus5},
    {159, 0, 211, 31, GenPlus5},
    {212, 0, 264, 31, GenPlus100},
    {265, 0, 319, 31, GenPlus1000},
    {0, 70, 139, 101, GenCalMinus},
    {180, 70, 319, 101, GenCalPlus},
    {0, 210, 319, 239, ExitRqCB},
    HITEND,
};

// ---- Clock calibration screen --------------------------------------------------------------

static void ShowSiF(void)
{
    FONT_ClearLine(FONT_FRANBIG, LCD_BLACK, 0);
    FONT_Print(FONT_FRANBIG, LCD_WHITE, LCD_BLACK, 20, 0, "<< < F: %u kHz > >>", (unsigned)(GenFreq / 1000));
    FONT_ClearLine(FONT_FRANBIG, LCD_BLACK, 70);
    FONT_Print(FONT_FRANBIG, LCD_WHITE, LCD_BLACK, 40, 70, "<< < %+d Hz > >>", GenCorr);
}

static void SiCalProc(void)
{
    LCD_FillAll(LCD_BLACK);
    Sleep(50);
    // Without this the tap that opened the screen could also press a button on it.
    WaitRelease();

    const uint32_t fb = BKUP_LoadFGen();
    // A stored value is taken only if the buttons' range and 5 kHz grid allow it: 14002500 Hz is
    // off the grid and becomes 14 MHz. The stored value itself stays until a button changes the
    // frequency.
    GenFreq = (fb >= GEN_FMIN && fb <= GEN_FMAX && fb % GEN_FGRID == 0) ? fb : GEN_FDEFAULT;
    GenCorr = BKUP_LoadXtalCorr();
    GEN_SetMeasurementFreq(GenFreq);

    ShowSiF();
    FONT_Write(FONT_FRAN, LCD_WHITE, LCD_BLACK, 50, 120, "Set Si5351a Xtal clock correction");
    FONT_Write(FONT_FRANBIG, LCD_GREEN, LCD_BLACK, 10, 200, "Exit");

    // A held finger repeats its button every 50 ms.
    for (;;)
    {
        if (!TOUCH_Poll(&pt))
        {
            GenPressedCtr = 0;
            continue;
        }
        GenPressedCtr++;
        HitTest(hitGenCal, pt.x, pt.y);
        Sleep(50);
        if (rqExit)
            break;
    }
    // CONFIG_Proc tests the same flag once this callback returns; left set, it would close the
    // main screen too.
    rqExit = false;
    WaitRelease();
    // The test signal stays on at GenFreq.
}

// ---- OSL calibration screens --------------------------------------------------------------

static void ClearStandardsLines(void)
{
    FONT_ClearLine(FONT_FRANBIG, LCD_BLACK, 50);
    FONT_ClearLine(FONT_FRANBIG, LCD_BLACK, 100);
    FONT_ClearLine(FONT_FRANBIG, LCD_BLACK, 150);
}

// Cycles 0, 5, 10 and back to 0 Ohm; an unlisted value goes to 0 as well.
static void NextShortValue(void)
{
    const int r = (int)OSL_RSHORT;
    OSL_RSHORT = r == 0 ? 5.0f : r == 5 ? 10.0f : 0.0f;
    OSL_RecalcLoads();
}

// Cycles 300, 333, 500, 99999 and back to 300 Ohm; an unlisted value goes to 300 as well.
static void NextOpenValue(void)
{
    const int r = (int)OSL_ROPEN;
    OSL_ROPEN = r == 333 ? 500.0f : r == 500 ? 99999.0f : r == 300 ? 333.0f : 300.0f;
    OSL_RecalcLoads();
}

// Lets the user pick the standards' values; false when Exit was tapped.
static bool ChooseStandards(void)
{
    for (;;)
    {
        FONT_ClearLine(FONT_FRANBIG, LCD_BLACK, 50);
        FONT_Print(FONT_FRANBIG, LCD_WHITE, LCD_BLACK, 0, 50, "Short load: %.0f Ohm", OSL_RSHORT);
        FONT_ClearLine(FONT_FRANBIG, LCD_BLACK, 100);
        FONT_Print(FONT_FRANBIG, LCD_WHITE, LCD_BLACK, 0, 100, "Open load: %.0f Ohm", OSL_ROPEN);
        FONT_Write(FONT_FRANBIG, LCD_BLACK, LCD_RED, 130, 150, "  GO!  ");
        Sleep(200);
        WaitRelease();
        WaitTap();
        if (pt.y > 200)
        {
            ClearStandardsLines();
            return false;
        }
        if (pt.y >= 151 && pt.y <= 181)
        {
            Sleep(200);
            // The tap on GO must end here, or it would also confirm the first standard's prompt.
            WaitRelease();
            return true;
        }
        if (pt.y >= 51 && pt.y <= 81)
            NextShortValue();
        else if (pt.y >= 101 && pt.y <= 131)
            NextOpenValue();
    }
}

static void Message(LCDColor color, uint16_t x, const char* text)
{
    FONT_ClearLine(FONT_FRANBIG, LCD_BLACK, 100);
    FONT_Write(FONT_FRANBIG, color, LCD_BLACK, x, 100, text);
}

// Asks for a standard to be connected; false when the user tapped below the prompt.
static bool AskForStandard(float ohms)
{
    FONT_ClearLine(FONT_FRANBIG, LCD_BLACK, 100);
    FONT_Print(FONT_FRANBIG, LCD_RED, LCD_BLACK, 0, 100, "Load %.1f Ohm and tap", ohms);
    for (;;)
    {
        // Rows 91 to 150 confirm and larger ones refuse; a tap in rows 0 to 90 is ignored and the
        // wait goes on.
        WaitTap();
        if (pt.y > 150)
            return false;
        if (pt.y > 90)
            return true;
    }
}

// The load and open standards: prompt, scan; false when interrupted or failed.
static bool ScanNextStandard(float ohms, int (*scan)(void))
{
    // The tap that confirmed the previous standard may still be held after its scan and would
    // answer this prompt.
    WaitRelease();
    if (!AskForStandard(ohms))
    {
        Message(LCD_RED, 0, "OSL calibration interrupted");
        return false;
    }
    FONT_ClearLine(FONT_FRANBIG, LCD_BLACK, 100);
    if (!scan())
    {
        Message(LCD_RED, 0, "Scanning FAILED!");
        return false;
    }
    return true;
}

// The short standard is asked for before the file is cleared, so refusing that first prompt leaves
// the old calibration untouched. Once the file is cleared, a later refusal or failure ends the run
// without OSL_Calculate, the step that marks the file valid.
static void RunOSLCalibration(void)
{
    ClearStandardsLines();
    if (!AskForStandard(OSL_RSHORT))
        return;

    Message(LCD_RED, 0, "Clearing file");
    Sleep(200);
    FONT_ClearLine(FONT_FRANBIG, LCD_BLACK, 100);
    if (!OSL_CleanOSL())
    {
        Message(LCD_RED, 0, "FAILED to clear OSL file!");
        return;
    }
    FONT_ClearLine(FONT_FRANBIG, LCD_BLACK, 100);
    FONT_Print(FONT_FRANBIG, LCD_GREEN, LCD_BLACK, 0, 100, "OSL file %s cleared!", SelectedName());
    Sleep(200);
    FONT_ClearLine(FONT_FRANBIG, LCD_BLACK, 100);

    if (!OSL_ScanShort())
    {
        Message(LCD_RED, 0, "Scanning FAILED!");
        return;
    }
    // The first failure skips the rest; ScanNextStandard has already shown its message.
    if (!ScanNextStandard(OSL_RLOAD, OSL_ScanLoad) || !ScanNextStandard(OSL_ROPEN, OSL_ScanOpen))
        return;

    WaitRelease();
    Sleep(100);
    Message(LCD_PURPLE, 0, "Processing data...");
    if (OSL_Calculate())
        Message(LCD_GREEN, 30, "Calibration success");
    else
        Message(LCD_RED, 0, "FAILED to process data!");
}

static void OSLCalProc(void)
{
    // The scans write into the active file, so without one there is nothing to calibrate; the main
    // screen shows this entry in gray.
    if (OSL_GetSelected() == -1)
        return;
    LCD_FillAll(LCD_BLACK);
    Sleep(50);
    WaitRelease();
    FONT_Print(FONT_FRANBIG, LCD_WHITE, LCD_BLACK, 10, 0, "OSL calibration, file %s", SelectedName());
    FONT_Write(FONT_FRANBIG, LCD_GREEN, LCD_BLUE, 130, 200, " Exit ");

    if (ChooseStandards())
        RunOSLCalibration();
    // When Exit or a refused prompt led here, the finger is usually still down and its release
    // ends the screen. After a completed run this waits for a new tap, so the result stays
    // readable.
    LeaveAfterTap();
}

// ---- Hardware calibration screen ------------------------------------------------------------

static void HwCalProc(void)
{
    LCD_FillAll(LCD_BLACK);
    Sleep(50);
    WaitRelease();
    FONT_Write(FONT_FRANBIG, LCD_WHITE, LCD_BLACK, 80, 0, "HW calibration");
    FONT_Write(FONT_FRAN, LCD_YELLOW, LCD_BLACK, 60, 70, "Set jumper to HW calibration position");
    FONT_Write(FONT_FRAN, LCD_YELLOW, LCD_BLACK, 120, 90, "and tap here");
    FONT_Write(FONT_FRANBIG, LCD_GREEN, LCD_BLACK, 140, 200, "Exit");

    WaitTap();
    // Leaves before anything is measured. The finger may still be down; CONFIG_Proc waits for its
    // release before it takes the next tap.
    if (pt.y > 150)
        return;

    FONT_ClearLine(FONT_FRAN, LCD_BLACK, 70);
    FONT_ClearLine(FONT_FRAN, LCD_BLACK, 90);
    const int ok = OSL_ScanADCCorrection();
    // The scan shows its progress on this line, where the result goes now.
    FONT_ClearLine(FONT_FRANBIG, LCD_BLACK, 100);
    if (ok)
        FONT_Write(FONT_FRANBIG, LCD_GREEN, LCD_BLACK, 110, 100, "Success");
    else
        FONT_Write(FONT_FRANBIG, LCD_RED, LCD_BLACK, 110, 100, "FAILED");
    // Shown after a failure too, as the jumper has to go back either way.
    FONT_Write(FONT_FRAN, LCD_YELLOW, LCD_BLACK, 90, 70, "Set jumper to normal position");
    LeaveAfterTap();
}

// ---- Main screen ------------------------------------------------------------------------

static void DrawCfgWnd(void)
{
    LCD_FillAll(LCD_BLACK);
    FONT_Print(FONT_FRANBIG, LCD_WHITE, LCD_BLACK, 0, 0, "Use calibration file: < %s >", SelectedName());
    FONT_Write(FONT_FRANBIG, LCD_WHITE, LCD_BLACK, 0, 50, "Clock calibration...");
    FONT_Write(FONT_FRANBIG, OSL_GetSelected() == -1 ? LCD_GRAY : LCD_WHITE, LCD_BLACK, 0, 100,
               "OSL calibration...");
    FONT_Write(FONT_FRANBIG, LCD_WHITE, LCD_BLACK, 0, 150, "HW calibration...");
    FONT_Write(FONT_FRANBIG, LCD_GREEN, LCD_BLACK, 130, 200, "Exit");
}

void CONFIG_Proc(void)
{
    // Redrawn after every tap, so a changed selection shows at once.
    do
    {
        DrawCfgWnd();
        // Waiting after the redraw lets the new screen show while the finger is still down, and a
        // held finger triggers its entry once.
        WaitRelease();
        WaitTap();
        HitTest(hitArr1, pt.x, pt.y);
    } while (!rqExit);
    rqExit = false;
    WaitRelease();
}
