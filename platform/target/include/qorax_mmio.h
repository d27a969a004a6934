// Register access on the chip: plain volatile memory and the core's own instructions.
#ifndef QORAX_MMIO_H_
#define QORAX_MMIO_H_

#include <stdint.h>

typedef volatile uint32_t reg32_t;
typedef volatile uint16_t reg16_t;
typedef volatile uint8_t reg8_t;

#define MMIO32(addr) (*(reg32_t*)(uintptr_t)(addr))
#define MMIO16(addr) (*(reg16_t*)(uintptr_t)(addr))
#define MMIO8(addr) (*(reg8_t*)(uintptr_t)(addr))

static inline void __disable_irq(void) { __asm volatile("cpsid i" ::: "memory"); }
static inline void __enable_irq(void) { __asm volatile("cpsie i" ::: "memory"); }
// Spin-wait hint; executes as a no-operation on the Cortex-M3.
static inline void __YIELD(void) { __asm volatile("yield"); }

#endif
