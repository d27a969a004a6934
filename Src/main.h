#ifndef MAIN_H_
#define MAIN_H_

#include <stdint.h>

extern volatile uint32_t _msCounter;

static inline uint32_t GetTickCount(void) { return _msCounter; }

void Sleep(uint32_t nms);

// The millisecond tick, which the busy-wait delays count, at the lowest priority.
void MAIN_StartTick(void);
// Every driver in start-up order, the tick first; what main does before its windows.
void MAIN_StartDrivers(void);

extern "C" void SysTick_Handler(void);

#endif
