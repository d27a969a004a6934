#include "protocol.h"

#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "main.h"
#include "btusart/btusart.h"
#include "dsp/dsp.h"
#include "lcd/LCD.h"
#include "lcd/TSC2046.h"
#include "lcd/font.h"
#include "si5351/gen.h"
#include "si5351/si5351.h"

static const uint32_t RXB_SIZE = 64;
// The synthesizer's floor: below it a point would be reported but not measured.
static const uint32_t SWEEP_LOWEST_HZ = 100000;

static const char REPLY_OK[] = "OK\r";
static const char REPLY_ERROR[] = "ERROR\r";
static const char REPLY_VERSION[] = "AA-170 201\r";

static char rxstr[RXB_SIZE];
static uint32_t rx_ctr = 0;
static char* rxstr_p;
static char txstr[128];
static uint32_t _fCenter = 10000000;
static uint32_t _fSweep = 100000;
static uint32_t fint;
static uint32_t fstep;
static uint32_t steps;

static char* _trim(char* str)
{
    while (isspace((unsigned char)*str))
        str++;
    char* end = str + strlen(str);
    while (end > str && isspace((unsigned char)end[-1]))
        end--;
    *end = '\0';
    return str;
}

// Stores one received byte; true when it ended a line.
static bool _takeByte(int ch)
{
    if (ch == 0)
        return false;
    if (ch == '\r' || ch == '\n')
    {
        if (rx_ctr == 0)
            rxstr[0] = '\0';
        rx_ctr = 0;
        return true;
    }
    if (ch == '\t')
        ch = ' ';
    if (rx_ctr <= RXB_SIZE - 2)
    {
        rxstr[rx_ctr++] = (char)ch;
        rxstr[rx_ctr] = '\0';
    }
    return false;
}

// One byte per call; true when a line has ended.
static bool PROTOCOL_RxCmd(void)
{
    const int ch = BTUSART_Getchar();
    return ch != -1 && _takeByte(ch);
}

static bool _isPrefix(const char* prefix) { return strncmp(rxstr_p, prefix, strlen(prefix)) == 0; }

static bool _isBlank(const char* str)
{
    while (isspace((unsigned char)*str))
        str++;
    return *str == '\0';
}

// The decimal number that must follow a command word directly, read up to the first
// non-digit; false when there is none or it does not fit 32 bits.
static bool _number(const char* digits, uint32_t* pValue)
{
    if (!isdigit((unsigned char)*digits))
        return false;
    uint32_t n = 0;
    for (; isdigit((unsigned char)*digits); digits++)
    {
        const uint32_t d = (uint32_t)(*digits - '0');
        if (n > (UINT32_MAX - d) / 10)
            return false;
        n = n * 10 + d;
    }
    *pValue = n;
    return true;
}

// Only for settings that _sweepFits accepted.
static uint32_t _sweepStart(uint32_t center, uint32_t span) { return center - span / 2; }

// Every point of every sweep of these settings lies between the synthesizer's floor and
// its top: a sweep of one step reaches farthest, start + span; outside it would measure
// another frequency than the one it reports.
static bool _sweepFits(uint32_t center, uint32_t span)
{
    if (span / 2 > center || center - span / 2 < SWEEP_LOWEST_HZ)
        return false;
    return span <= SI5351_FREQ_MAX && _sweepStart(center, span) <= SI5351_FREQ_MAX - span;
}

// A reply queued into less room than it needs would lose its end.
static void SendWhole(const char* str)
{
    BTUSART_WaitTxRoom((int)strlen(str));
    BTUSART_PutString(str);
}

typedef enum
{
    SWEEP_COMPLETE,
    SWEEP_STOPPED, // a line arrived; it waits in rxstr
    SWEEP_TOUCHED,
} SWEEP_END;

// A line that was already waiting when the sweep's first point had gone out; it runs after
// the sweep's OK, from rxstr.
static bool sweepLineHeld;

// Empty lines that arrived during the sweep: hosts ending lines with CR LF send one after
// every command, so they do not stop it, but are answered after it as ever.
static uint32_t sweepBlankLines;

// Takes what arrived during a sweep point; true when a line with a command is complete.
// A partial line stays in rxstr for the bytes still to come.
static bool CommandArrived(void)
{
    for (int ch; (ch = BTUSART_Getchar()) != -1;)
    {
        if (!_takeByte(ch))
            continue;
        if (!_isBlank(rxstr))
            return true;
        sweepBlankLines++;
    }
    return false;
}

// Measures and sends the n + 1 points, n below 2^32 - 1.
static SWEEP_END Sweep(uint32_t n)
{
    sweepBlankLines = 0;
    sweepLineHeld = false;
    // Until the first point reaches the host it cannot know the sweep runs: a line it sent
    // before that was pipelined and waits its turn. A line that comes later answers the
    // sweep ("off" ends a continuous one) and ends it.
    bool stoppable = false;
    bool first = true;
    fint = _sweepStart(_fCenter, _fSweep);
    fstep = _fSweep / n;
    steps = n + 1;
    for (;;)
    {
        DSP_Measure(fint, 1, 1, 10);
        const DSP_RX z = DSP_MeasuredZ();
        // Printed through single precision (rounded above 2^24 Hz), like the analyzer emulated.
        snprintf(txstr, sizeof txstr, "%.6f,%.2f,%.2f\r", (double)(float)fint / 1000000.0, (double)z.re,
                 (double)z.im);
        SendWhole(txstr);
        const bool last = --steps == 0;
        // The point in flight still goes out whole, the answer to a stopping line after it.
        while (BTUSART_IsTxBusy())
        {
            if (TOUCH_IsPressed())
            {
                Sleep(100);
                return SWEEP_TOUCHED;
            }
            if (stoppable && !last && CommandArrived())
                return SWEEP_STOPPED;
        }
        if (last)
            return SWEEP_COMPLETE;
        if (first)
        {
            // The pipelined line is the next to run, so no later one may cut this sweep.
            first = false;
            sweepLineHeld = CommandArrived();
            stoppable = !sweepLineHeld;
        }
        else if (stoppable && CommandArrived())
            return SWEEP_STOPPED;
        fint += fstep;
    }
}

typedef enum
{
    LINE_DONE,
    LINE_NEXT,  // the line now in rxstr, which cut the sweep short or waited behind it, is next
    LINE_LEAVE, // a touch ended the window
} LINE_END;

static LINE_END ExecuteSweep(uint32_t n)
{
    const SWEEP_END end = Sweep(n);
    if (end == SWEEP_TOUCHED)
        return LINE_LEAVE;
    if (end == SWEEP_COMPLETE)
        SendWhole(REPLY_OK);
    for (; sweepBlankLines > 0; sweepBlankLines--)
        SendWhole(REPLY_ERROR);
    return end == SWEEP_STOPPED || sweepLineHeld ? LINE_NEXT : LINE_DONE;
}

// The reply to a line other than a sweep.
static const char* Reply(void)
{
    if (*rxstr_p == '\0')
        return REPLY_ERROR;
    if (strcmp(rxstr_p, "ver") == 0)
        return REPLY_VERSION;
    if (strcmp(rxstr_p, "on") == 0)
    {
        GEN_SetMeasurementFreq(GEN_GetLastFreq());
        return REPLY_OK;
    }
    if (strcmp(rxstr_p, "off") == 0)
    {
        GEN_SetMeasurementFreq(0);
        return REPLY_OK;
    }
    if (_isPrefix("am") || _isPrefix("ph") || _isPrefix("de"))
        return REPLY_OK;
    uint32_t n;
    if (_isPrefix("fq"))
    {
        if (!_number(rxstr_p + 2, &n) || !_sweepFits(n, _fSweep))
            return REPLY_ERROR;
        _fCenter = n;
        return REPLY_OK;
    }
    if (_isPrefix("sw"))
    {
        if (!_number(rxstr_p + 2, &n) || !_sweepFits(_fCenter, n))
            return REPLY_ERROR;
        _fSweep = n;
        return REPLY_OK;
    }
    return REPLY_ERROR;
}

// Executes the line in rxstr and sends its reply. No other command begins with "frx",
// so it is tested first.
static LINE_END ExecuteLine(void)
{
    rxstr_p = _trim(rxstr);
    for (char* p = rxstr_p; *p; p++)
        if (*p >= 'A' && *p <= 'Z')
            *p = (char)(*p - 'A' + 'a');

    if (_isPrefix("frx"))
    {
        uint32_t n;
        // n + 1 points: n + 1 must be a count too.
        if (_number(rxstr_p + 3, &n) && n != 0 && n != UINT32_MAX)
            return ExecuteSweep(n);
        SendWhole(REPLY_ERROR);
        return LINE_DONE;
    }
    SendWhole(Reply());
    return LINE_DONE;
}

void PROTOCOL_Proc(void)
{
    LCD_FillAll(LCD_BLACK);
    FONT_Write(FONT_FRANBIG, LCD_WHITE, LCD_BLACK, 25, 60, "Remote control mode");
    FONT_Write(FONT_FRANBIG, LCD_WHITE, LCD_BLACK, 25, 100, "(emulates AA-170)");

    // The tap that opened the window must not close it.
    while (TOUCH_IsPressed())
    {
    }
    Sleep(250);
    // What arrived while other windows were shown is stale.
    while (BTUSART_Getchar() != -1)
    {
    }
    rx_ctr = 0;

    for (;;)
    {
        if (!PROTOCOL_RxCmd())
        {
            if (TOUCH_IsPressed())
            {
                Sleep(100);
                return;
            }
            continue;
        }
        LINE_END end;
        while ((end = ExecuteLine()) == LINE_NEXT)
        {
        }
        if (end == LINE_LEAVE)
            return;
    }
}
