#include "main.h"

#include <stdio.h>

#include "stm32f10x.h"
#include "bkup/bkup.h"
#include "bsp/bsp.h"

volatile uint32_t _msCounter = 0;

extern "C" void SysTick_Handler(void) { _msCounter = _msCounter + 1; }

void Sleep(uint32_t nms)
{
    const uint32_t tStart = GetTickCount();
    while ((uint32_t)(GetTickCount() - tStart) < nms)
        __YIELD();
}

static void StartTick(void)
{
    SysTick->LOAD = SystemCoreClock / 1000 - 1;
    SCB->SHP[11] = 0xF0; // lowest priority
    SysTick->VAL = 0;
    SysTick->CTRL = SysTick_CTRL_CLKSOURCE | SysTick_CTRL_TICKINT | SysTick_CTRL_ENABLE;
}

int main(void)
{
    StartTick();
    BSP_Init();
    BKUP_Init();

    setvbuf(stdin, NULL, _IONBF, 0);
    setvbuf(stdout, NULL, _IONBF, 0);
    Sleep(100);

    for (;;)
        Sleep(1000);
}
