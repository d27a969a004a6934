#include "gen.h"

#include "dsp/dsp.h"
#include "bands.h"
#include "main.h"
#include "si5351.h"
#include "stm32f10x.h"

// The mixers run at half the LO drive; above the low band they mix with its third harmonic.
static const uint32_t GEN_LO_FUNDAMENTAL_MAX = BAND_LOW_MAX_HZ;
static const uint32_t GEN_SETTLE_MS = 7;

static uint32_t lastSetFreq = 14000000;

// GEN_SETTLE_MS from now, the last register write: Sleep counts tick boundaries, the
// first of which may come at once, so the millisecond it ends in is finished to the point
// the write came in its own, on the SysTick counter (counting down from its reload).
static void _settleFromNow(void)
{
    uint32_t tick, mark;
    do
    {
        tick = GetTickCount();
        mark = SysTick->VAL;
    } while (tick != GetTickCount());
    Sleep(GEN_SETTLE_MS);
    while (GetTickCount() - tick == GEN_SETTLE_MS && SysTick->VAL > mark)
    {
    }
}

void GEN_SetMeasurementFreq(uint32_t fhz)
{
    const uint32_t IF = DSP_GetIF();
    if (fhz == 0)
    {
        si5351_clock_enable(SI5351_CLK0, 0);
        si5351_clock_enable(SI5351_CLK1, 0);
        return;
    }
    si5351_set_freq(fhz, SI5351_CLK0);
    const uint32_t lo = fhz <= GEN_LO_FUNDAMENTAL_MAX ? 2 * (fhz + IF) : (2 * (fhz + IF)) / 3;
    si5351_set_freq(lo, SI5351_CLK1);
    si5351_clock_enable(SI5351_CLK0, 1);
    si5351_clock_enable(SI5351_CLK1, 1);
    lastSetFreq = fhz;
    _settleFromNow();
}

uint32_t GEN_GetLastFreq(void) { return lastSetFreq; }
