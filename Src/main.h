#ifndef MAIN_H_
#define MAIN_H_

#include <stdint.h>

extern volatile uint32_t _msCounter;

static inline uint32_t GetTickCount(void) { return _msCounter; }

void Sleep(uint32_t nms);

extern "C" void SysTick_Handler(void);

#endif
