// How finely the Si5351A model's dividers can place an output, as programmed.
#pragma once

#include "chips/si5351a.h"

// How close to `hz` the dividers can put an output. Each ratio the driver writes is
// a + b/c with b/c the last continued-fraction convergent of the wanted fraction whose
// terms fit the chip's 20 bits; the loop stops when the next denominator c' exceeds
// 1,048,575, so the ratio is off by less than 1/(c c') < 1/1,048,575. Only one ratio's
// error reaches the output: in fractional mode the multisynth is computed from the PLL
// as programmed (the PLL's own error cancels), in integer mode the multisynth is exact
// and the PLL carries it. An error d in a ratio R moves the output by hz d / R, hence
// |f - hz| < hz / (1,048,575 R), plus double rounding.
inline double resolution(const vboard::Si5351a& chip, int clk, double hz)
{
    const bool integer = (chip.reg(16 + clk) & 0x40) != 0;
    const double ratio = integer ? chip.pllRatio(clk) : chip.multisynthRatio(clk);
    return hz / (1048575.0 * ratio) + hz * 1e-12;
}
