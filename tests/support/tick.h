// The millisecond tick as main starts it before any driver: the busy-wait delays count
// its counter, so every test that drives a chip through them starts it first.
#pragma once

#include "stm32f10x.h"

inline void startTick()
{
    SysTick->LOAD = SystemCoreClock / 1000 - 1;
    SCB->SHP[11] = 0xF0;
    SysTick->VAL = 0;
    SysTick->CTRL = SysTick_CTRL_CLKSOURCE | SysTick_CTRL_TICKINT | SysTick_CTRL_ENABLE;
}
