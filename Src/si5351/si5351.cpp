/*
 * Turns a requested output frequency into PLL, multisynth and R divider settings and writes them
 * to the chip over the software I2C bus. si5351_set_freq takes the ratios from si5351_dividers,
 * then programs the PLL, the multisynth and the output control in turn; CLK0 runs from PLLA and
 * CLK1 from PLLB. The crystal frequency that si5351_init works out enters every ratio, so
 * si5351_init comes first; it also sets up the bus pins. Switching an output on is a separate
 * step.
 */
#include "si5351.h"

#include "bkup/bkup.h"
#include "divider_arith.h"
#include "i2c.h"

static const uint8_t SI5351_BUS_WRITE = 0xC0; // 7-bit address 0x60
static const uint8_t SI5351_BUS_READ = 0xC1;

enum
{
    REG_OUTPUT_ENABLE = 3,
    REG_CLK0_CONTROL = 16,
    REG_PLLA_PARAMS = 26,
    REG_PLLB_PARAMS = 34,
    REG_MS0_PARAMS = 42,
    REG_SPREAD_SPECTRUM = 149,
    REG_PLL_RESET = 177,
    REG_XTAL_LOAD = 183,
    REG_FANOUT = 187,
};

static const uint8_t XTAL_LOAD_8PF = 0x80;
static const uint8_t PLLA_RESET = 0x20;
static const uint8_t PLLB_RESET = 0x80;
static const uint8_t CLK_INTEGER = 0x40;
static const uint8_t CLK_FROM_PLLB = 0x20;
static const uint8_t CLK_OWN_MULTISYNTH = 0x0C;
static const uint8_t MS_DIVBY4 = 0x0C;

static const int PARAM_BLOCK_BYTES = 8;
static const uint32_t SI5351_XTAL_NOMINAL = 27000000;
static const uint32_t SI5351_FREQ_MIN = 7812;
static const uint32_t SI5351_VARIABLE_PLL_FROM = 112500000;
// At 150 MHz a divider of 6 would ask for a 900 MHz VCO; 4 brings it down to 600 MHz, and to 640
// MHz at the highest frequency.
static const uint32_t SI5351_DIVBY4_FROM = 150000000;
static const uint32_t SI5351_FIXED_VCO = 900000000;
// The R divider lifts the multisynth output to at least this, within the ratio range.
static const uint32_t SI5351_MS_OUT_MIN = 1000000;
static const uint8_t SI5351_RDIV_MAX = 7;

static const uint64_t RATIONAL_NUM_MAX = 1048574;
static const uint64_t RATIONAL_DEN_MAX = 1048575;
static const uint64_t RATIONAL_DEN = 8070450532247928831ULL; // 7 * 2^60 - 1

static uint32_t si5351_XTAL_FREQ = SI5351_XTAL_NOMINAL;

// The fixed PLL's ratio and frequency depend on the crystal alone: worked out once for it.
static struct
{
    uint32_t xtal; // 0: none yet
    uint32_t a, b, c;
    // What the ratio a + b / c really gives rather than the nominal 900 MHz, so the multisynth
    // ratio makes up for the rounding of b / c.
    DIV_DOUBLE hz;
} fixedPll;

uint8_t si5351_write(uint8_t addr, uint8_t data)
{
    i2c_start();
    i2c_write(SI5351_BUS_WRITE);
    i2c_write(addr);
    i2c_write(data);
    i2c_stop();
    return 0;
}

void si5351_write_bulk(uint8_t addr, const uint8_t* data, uint8_t bytes)
{
    i2c_start();
    i2c_write(SI5351_BUS_WRITE);
    i2c_write(addr);
    for (uint8_t i = 0; i < bytes; i++)
        i2c_write(data[i]);
    i2c_stop();
}

// A write transaction without data sets the chip's register pointer; the second transaction reads
// one byte from there.
uint8_t si5351_read(uint8_t addr)
{
    i2c_start();
    i2c_write(SI5351_BUS_WRITE);
    i2c_write(addr);
    i2c_stop();

    i2c_start();
    i2c_write(SI5351_BUS_READ);
    const uint8_t data = i2c_read_nack();
    i2c_stop();
    return data;
}

void si5351_init(void)
{
    // The correction is in Hz and may be negative, hence the signed sum: -150 gives 26999850. The
    // outputs follow at the next si5351_set_freq.
    si5351_XTAL_FREQ = (uint32_t)((int32_t)SI5351_XTAL_NOMINAL + BKUP_LoadXtalCorr());
    i2c_init();
    si5351_write(REG_XTAL_LOAD, XTAL_LOAD_8PF);
    si5351_write(REG_SPREAD_SPECTRUM, 0x00);
    si5351_write(REG_FANOUT, 0x00);
}

// n / d, with a few subtractions for the small quotients most steps of a continued
// fraction have, and 32-bit division once both fit.
static uint64_t _quotient(uint64_t n, uint64_t d, uint64_t* remainder)
{
    // Here n is below 8 * d, so the loop runs at most 7 times.
    if ((n >> 3) < d)
    {
        uint64_t q = 0;
        while (n >= d)
        {
            n -= d;
            q++;
        }
        *remainder = n;
        return q;
    }
    if ((n >> 32) == 0)
    {
        const uint32_t q = (uint32_t)n / (uint32_t)d;
        *remainder = (uint32_t)n - q * (uint32_t)d;
        return q;
    }
    *remainder = n % d;
    return n / d;
}

// Last continued-fraction convergent of the fraction n / (7 * 2^60 - 1) in [0, 1) whose
// terms fit the chip's 20-bit fields.
static void rational_best_approximation(uint64_t n, uint32_t* num, uint32_t* den)
{
    uint64_t d = RATIONAL_DEN;
    uint64_t prevNum = 0, curNum = 1;
    uint64_t prevDen = 1, curDen = 0;
    for (;;)
    {
        uint64_t r;
        // n starts below d, so the first quotient is 0 and the first convergent 0 / 1; a zero
        // fraction ends there, and the denominator returned is never 0. An exact 2/7 would pass
        // through 0/1 and 1/3.
        const uint64_t q = _quotient(n, d, &r);
        // The convergents of a fraction below 1 have no denominator above RATIONAL_DEN and no
        // numerator above their denominator, so these sums cannot wrap before the limits are
        // tested.
        const uint64_t nextNum = prevNum + q * curNum;
        const uint64_t nextDen = prevDen + q * curDen;
        if (nextNum > RATIONAL_NUM_MAX || nextDen > RATIONAL_DEN_MAX)
            break;
        prevNum = curNum;
        curNum = nextNum;
        prevDen = curDen;
        curDen = nextDen;
        n = d;
        d = r;
        if (r == 0)
            break;
    }
    *num = (uint32_t)curNum;
    *den = (uint32_t)curDen;
}

// P1 + P2 / P3 is 128 times the ratio, less 512. c must not be 0, and a must be at least 4 or p1
// wraps. 33 + 1/3 gives P1 = 4224 + 42 - 512 = 3754, P2 = 2 and P3 = 3.
static void _paramBlock(uint8_t* block, uint32_t a, uint32_t b, uint32_t c)
{
    const uint32_t p1 = 128 * a + (128 * b) / c - 512;
    const uint32_t p2 = (128 * b) % c;
    const uint32_t p3 = c;
    block[0] = (uint8_t)(p3 >> 8);
    block[1] = (uint8_t)p3;
    block[2] = (uint8_t)((p1 >> 16) & 0x03);
    block[3] = (uint8_t)(p1 >> 8);
    block[4] = (uint8_t)p1;
    block[5] = (uint8_t)(((p3 >> 12) & 0xF0) | ((p2 >> 16) & 0x0F));
    block[6] = (uint8_t)(p2 >> 8);
    block[7] = (uint8_t)p2;
}

void si5351_set_pll(uint32_t a, uint32_t b, uint32_t c, si5351_pll pll)
{
    uint8_t block[PARAM_BLOCK_BYTES];
    _paramBlock(block, a, b, c);
    if (pll == SI5351_PLLA)
    {
        si5351_write_bulk(REG_PLLA_PARAMS, block, PARAM_BLOCK_BYTES);
        si5351_write(REG_PLL_RESET, PLLA_RESET);
    }
    else
    {
        si5351_write_bulk(REG_PLLB_PARAMS, block, PARAM_BLOCK_BYTES);
        si5351_write(REG_PLL_RESET, PLLB_RESET);
    }
}

// Multisynths 0..5 share one register layout.
void si5351_set_ms(uint32_t a, uint32_t b, uint32_t c, uint8_t rdiv, si5351_clock clk)
{
    uint8_t block[PARAM_BLOCK_BYTES];
    _paramBlock(block, a, b, c);
    block[2] |= (uint8_t)((rdiv & 0x07) << 4);
    // A ratio of exactly 4 leaves P1 and P2 at zero; these bits tell the chip to divide by 4.
    if (a == 4 && b == 0)
        block[2] |= MS_DIVBY4;
    si5351_write_bulk((uint8_t)(REG_MS0_PARAMS + PARAM_BLOCK_BYTES * clk), block, PARAM_BLOCK_BYTES);
}

static void si5351_set_clk_control(si5351_clock clk, int integerMode)
{
    uint8_t control = CLK_OWN_MULTISYNTH | SI5351_DRIVE_8MA;
    if (clk == SI5351_CLK1)
        control |= CLK_FROM_PLLB;
    if (integerMode)
        control |= CLK_INTEGER;
    si5351_write((uint8_t)(REG_CLK0_CONTROL + clk), control);
}

// 100 kHz takes four doublings to reach 1.6 MHz, so rdiv is 4. The lowest frequency, 7812 Hz,
// stops at the limit of 7 with 999936 Hz.
static uint8_t _rdivFor(uint32_t freq)
{
    uint8_t rdiv = 0;
    while (rdiv < SI5351_RDIV_MAX && (freq << rdiv) < SI5351_MS_OUT_MIN)
        rdiv++;
    return rdiv;
}

// set_multisynth_alt: up to 112.5 MHz the PLL stays near 900 MHz and a fractional
// multisynth divides it down; a fractional multisynth cannot divide by less than 8, so
// above that it divides by 6 or 4 in integer mode and the PLL is tuned instead. The
// arithmetic is the double precision's, step for step, in integers.
void si5351_dividers(uint32_t freq, uint32_t xtal, SI5351_DIVIDERS* d)
{
    if (freq < SI5351_FREQ_MIN)
        freq = SI5351_FREQ_MIN;
    if (freq > SI5351_FREQ_MAX)
        freq = SI5351_FREQ_MAX;
    d->rdiv = 0;
    if (freq >= SI5351_VARIABLE_PLL_FROM)
    {
        const uint32_t m = freq >= SI5351_DIVBY4_FROM ? 4 : 6;
        const DIV_DOUBLE k = DIV_Times(DIV_Quotient(freq, xtal), m); // (freq / x) * m
        d->pllA = DIV_Floor(k);
        rational_best_approximation(DIV_FractionNumerator(k), &d->pllB, &d->pllC);
        d->msA = m;
        d->msB = 0;
        d->msC = 1;
        return;
    }
    if (fixedPll.xtal != xtal)
    {
        const DIV_DOUBLE divpll = DIV_Quotient(SI5351_FIXED_VCO, xtal);
        fixedPll.a = DIV_Floor(divpll);
        rational_best_approximation(DIV_FractionNumerator(divpll), &fixedPll.b, &fixedPll.c);
        // x * (ap + bp / cp)
        fixedPll.hz = DIV_Times(DIV_Plus(fixedPll.a, DIV_Quotient(fixedPll.b, fixedPll.c)), xtal);
        fixedPll.xtal = xtal;
    }
    d->pllA = fixedPll.a;
    d->pllB = fixedPll.b;
    d->pllC = fixedPll.c;
    d->rdiv = _rdivFor(freq);
    // 14 MHz out of 900 MHz is 64.2857: msA = 64 and msB / msC = 2 / 7.
    const DIV_DOUBLE divms = DIV_DoubleQuotient(fixedPll.hz, freq << d->rdiv);
    d->msA = DIV_Floor(divms);
    rational_best_approximation(DIV_FractionNumerator(divms), &d->msB, &d->msC);
}

void si5351_set_freq(uint32_t freq, si5351_clock clk)
{
    if (clk != SI5351_CLK0 && clk != SI5351_CLK1)
        return;
    SI5351_DIVIDERS d;
    si5351_dividers(freq, si5351_XTAL_FREQ, &d);
    si5351_set_pll(d.pllA, d.pllB, d.pllC, clk == SI5351_CLK0 ? SI5351_PLLA : SI5351_PLLB);
    si5351_set_ms(d.msA, d.msB, d.msC, d.rdiv, clk);
    // The fixed PLL's ratios never come as low as 6, so 4 or 6 marks the variable-PLL branch with
    // its whole-number divider.
    si5351_set_clk_control(clk, d.msA == 4 || d.msA == 6);
}

// A set bit in this register disables its output. The register is read first so that the other
// outputs' bits go back unchanged.
void si5351_clock_enable(si5351_clock clk, uint8_t enable)
{
    uint8_t oeb = si5351_read(REG_OUTPUT_ENABLE);
    if (enable == 1)
        oeb &= (uint8_t)~(1u << clk);
    else
        oeb |= (uint8_t)(1u << clk);
    si5351_write(REG_OUTPUT_ENABLE, oeb);
}
