#include "protocol.h"

#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "main.h"
#include "btusart/btusart.h"
#include "dsp/dsp.h"
#include "lcd/LCD.h"
#include "lcd/TSC2046.h"
#include "lcd/font.h"
#include "si5351/gen.h"

static const uint32_t RXB_SIZE = 64;
static const uint32_t FQ_MIN = 100000;
static const uint32_t SWEEP_LOWEST_HZ = 10;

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

// One byte per call; true when a line has ended.
static bool PROTOCOL_RxCmd(void)
{
    int ch = BTUSART_Getchar();
    if (ch == -1 || ch == 0)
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

static bool _isPrefix(const char* prefix) { return strncmp(rxstr_p, prefix, strlen(prefix)) == 0; }

// Numbers beyond 32 bits read as the largest one, the same on every build.
static uint32_t _number(const char* digits)
{
    const unsigned long long n = strtoull(digits, NULL, 10);
    return n > UINT32_MAX ? UINT32_MAX : (uint32_t)n;
}

// Measures and sends the n + 1 points; false when a touch ended the window meanwhile.
static bool Sweep(uint32_t n)
{
    steps = n;
    fint = _fSweep / 2 > _fCenter ? SWEEP_LOWEST_HZ : _fCenter - _fSweep / 2;
    fstep = _fSweep / steps;
    steps = n + 1;
    while (steps--)
    {
        DSP_Measure(fint, 1, 1, 10);
        const DSP_RX z = DSP_MeasuredZ();
        // Printed through single precision (rounded above 2^24 Hz), like the analyzer emulated.
        snprintf(txstr, sizeof txstr, "%.6f,%.2f,%.2f\r", (double)(float)fint / 1000000.0, (double)z.re,
                 (double)z.im);
        BTUSART_PutString(txstr);
        while (BTUSART_IsTxBusy())
        {
            if (TOUCH_IsPressed())
            {
                Sleep(100);
                return false;
            }
        }
        fint += fstep;
    }
    return true;
}

// The reply to the line in rxstr, or NULL when a touch ended the window.
static const char* ExecuteLine(void)
{
    rxstr_p = _trim(rxstr);
    for (char* p = rxstr_p; *p; p++)
        if (*p >= 'A' && *p <= 'Z')
            *p = (char)(*p - 'A' + 'a');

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
    if (_isPrefix("fq"))
    {
        if (!isdigit((unsigned char)rxstr_p[2]))
            return REPLY_ERROR;
        const uint32_t n = _number(rxstr_p + 2);
        if (n < FQ_MIN)
            return REPLY_ERROR;
        _fCenter = n;
        return REPLY_OK;
    }
    if (_isPrefix("sw"))
    {
        if (!isdigit((unsigned char)rxstr_p[2]))
            return REPLY_ERROR;
        _fSweep = _number(rxstr_p + 2);
        return REPLY_OK;
    }
    if (_isPrefix("frx"))
    {
        if (!isdigit((unsigned char)rxstr_p[3]))
            return REPLY_ERROR;
        const uint32_t n = _number(rxstr_p + 3);
        if (n == 0)
            return REPLY_ERROR;
        return Sweep(n) ? REPLY_OK : NULL;
    }
    return REPLY_ERROR;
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
        const char* reply = ExecuteLine();
        if (reply == NULL)
            return;
        BTUSART_PutString(reply);
    }
}
