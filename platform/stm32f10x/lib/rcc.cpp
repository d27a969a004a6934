/*
 * Turns peripheral clocks and resets on or off and sets the ADC clock divider, by
 * read-modify-write of the RCC registers.
 */
#include "stm32f10x.h"

static void setBits(reg32_t& reg, uint32_t bits, FunctionalState state)
{
    if (state != DISABLE)
        reg |= bits;
    else
        reg &= ~bits;
}

void RCC_AHBPeriphClockCmd(uint32_t periph, FunctionalState state) { setBits(RCC->AHBENR, periph, state); }
void RCC_APB2PeriphClockCmd(uint32_t periph, FunctionalState state) { setBits(RCC->APB2ENR, periph, state); }
void RCC_APB1PeriphClockCmd(uint32_t periph, FunctionalState state) { setBits(RCC->APB1ENR, periph, state); }
void RCC_APB2PeriphResetCmd(uint32_t periph, FunctionalState state) { setBits(RCC->APB2RSTR, periph, state); }

void RCC_ADCCLKConfig(uint32_t pclk2Div)
{
    // pclk2Div is ORed in unshifted, so it must already sit in bits 14 and 15.
    RCC->CFGR = (RCC->CFGR & ~(uint32_t)0x0000C000) | pclk2Div;
}
