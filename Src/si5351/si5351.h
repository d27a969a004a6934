#ifndef SI5351_H_
#define SI5351_H_

#include <stdint.h>

typedef enum
{
    SI5351_CLK0 = 0,
    SI5351_CLK1,
    SI5351_CLK2,
    SI5351_CLK3,
    SI5351_CLK4,
    SI5351_CLK5,
    SI5351_CLK6,
    SI5351_CLK7
} si5351_clock;

typedef enum
{
    SI5351_PLLA = 0,
    SI5351_PLLB
} si5351_pll;

typedef enum
{
    SI5351_DRIVE_2MA = 0,
    SI5351_DRIVE_4MA,
    SI5351_DRIVE_6MA,
    SI5351_DRIVE_8MA
} si5351_drive;

// The highest output frequency; higher ones are set as this.
static const uint32_t SI5351_FREQ_MAX = 160000000;

// Takes the crystal frequency from the stored correction, frees the bus and sets the
// chip's fixed configuration; outputs are neither enabled nor disabled.
void si5351_init(void);
// Programs CLK0 (from PLLA) or CLK1 (from PLLB) to freq Hz, clamped to 7812..SI5351_FREQ_MAX.
// Other outputs are not driven: nothing is written for them.
void si5351_set_freq(uint32_t freq, si5351_clock clk);
// The ratios si5351_set_freq programs for freq (clamped likewise) with crystal xtal Hz:
// PLL = pllA + pllB / pllC, multisynth = msA + msB / msC, R divider 2^rdiv.
typedef struct
{
    uint32_t pllA, pllB, pllC;
    uint32_t msA, msB, msC;
    uint8_t rdiv;
} SI5351_DIVIDERS;
void si5351_dividers(uint32_t freq, uint32_t xtal, SI5351_DIVIDERS* d);
// enable == 1 enables the output, any other value disables it.
void si5351_clock_enable(si5351_clock clk, uint8_t enable);

uint8_t si5351_write(uint8_t addr, uint8_t data);
void si5351_write_bulk(uint8_t addr, const uint8_t* data, uint8_t bytes);
uint8_t si5351_read(uint8_t addr);

// Divider ratio a + b / c (b and c below 2^20).
void si5351_set_pll(uint32_t a, uint32_t b, uint32_t c, si5351_pll pll);
void si5351_set_ms(uint32_t a, uint32_t b, uint32_t c, uint8_t rdiv, si5351_clock clk);

#endif
