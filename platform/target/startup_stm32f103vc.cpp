// Reset and the vector table of the high-density STM32F103: RAM set up, clock at
// 72 MHz and static constructors run before main.
#include <stdint.h>
#include <string.h>

#include "stm32f10x.h"
#include "system_stm32f10x.h"

extern "C" {
// Linker-script symbols.
extern uint32_t _estack[];
extern uint32_t _sidata[], _sdata[], _edata[];
extern uint32_t _sbss[], _ebss[];
typedef void (*Initialiser)(void);
extern Initialiser __preinit_array_start[], __preinit_array_end[];
extern Initialiser __init_array_start[], __init_array_end[];

int main(void);

void Reset_Handler(void);
void Default_Handler(void);
void SysTick_Handler(void) __attribute__((weak, alias("Default_Handler")));
void USART3_IRQHandler(void) __attribute__((weak, alias("Default_Handler")));
}

// Any exception the firmware has no handler for stops here, where a debugger finds it.
extern "C" void Default_Handler(void)
{
    for (;;)
    {
    }
}

static void RunInitialisers(Initialiser* first, Initialiser* last)
{
    for (Initialiser* f = first; f != last; ++f)
        (*f)();
}

extern "C" void Reset_Handler(void)
{
    memcpy(_sdata, _sidata, (size_t)((char*)_edata - (char*)_sdata));
    memset(_sbss, 0, (size_t)((char*)_ebss - (char*)_sbss));
    // The clock comes before the constructors so that they already run at full speed.
    SystemInit();
    RunInitialisers(__preinit_array_start, __preinit_array_end);
    RunInitialisers(__init_array_start, __init_array_end);
    main();
    for (;;)
    {
    }
}

typedef void (*Vector)(void);

static const unsigned IRQ_COUNT = 60;

struct VectorTable
{
    uint32_t* initialStack;
    Vector system[15]; // exceptions 1..15
    Vector irq[IRQ_COUNT];
};

static constexpr bool IsReservedException(unsigned n) { return (n >= 7 && n <= 10) || n == 13; }

static constexpr VectorTable MakeVectorTable()
{
    VectorTable t{};
    t.initialStack = _estack;
    for (unsigned n = 1; n <= 15; ++n)
        t.system[n - 1] = IsReservedException(n) ? nullptr : Default_Handler;
    t.system[1 - 1] = Reset_Handler;
    t.system[16 + SysTick_IRQn - 1] = SysTick_Handler;
    for (Vector& v : t.irq)
        v = Default_Handler;
    t.irq[USART3_IRQn] = USART3_IRQHandler;
    return t;
}

__attribute__((section(".isr_vector"), used)) static constexpr VectorTable g_vectors = MakeVectorTable();

static_assert(sizeof(VectorTable) == 76 * 4, "high-density parts have 16 + 60 vector entries");
