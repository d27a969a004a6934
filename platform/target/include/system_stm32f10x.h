// Clock set-up of the chip, run by the reset code before anything else.
#ifndef SYSTEM_STM32F10X_H_
#define SYSTEM_STM32F10X_H_

#include <stdint.h>

extern uint32_t SystemCoreClock;

// 72 MHz from the 8 MHz crystal through the PLL; vector table at the flash base.
extern "C" void SystemInit(void);

#endif
