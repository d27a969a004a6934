// The chip's clock: HSE 8 MHz x 9 = 72 MHz for the core and APB2, 36 MHz for APB1.
#include "system_stm32f10x.h"

#include "stm32f10x.h"

uint32_t SystemCoreClock = 72000000;

static const uint32_t CR_HSEON = 1u << 16;
static const uint32_t CR_HSERDY = 1u << 17;
static const uint32_t CR_PLLON = 1u << 24;
static const uint32_t CR_PLLRDY = 1u << 25;

static const uint32_t CFGR_SW = 0x3u;
static const uint32_t CFGR_SW_PLL = 0x2u;
static const uint32_t CFGR_SWS = 0xCu;
static const uint32_t CFGR_SWS_PLL = 0x8u;
static const uint32_t CFGR_HPRE = 0xFu << 4;
static const uint32_t CFGR_PPRE1 = 0x7u << 8;
static const uint32_t CFGR_PPRE1_DIV2 = 0x4u << 8;
static const uint32_t CFGR_PPRE2 = 0x7u << 11;
static const uint32_t CFGR_PLLSRC_HSE = 1u << 16;
static const uint32_t CFGR_PLLXTPRE = 1u << 17;
static const uint32_t CFGR_PLLMUL = 0xFu << 18;
static const uint32_t CFGR_PLLMUL9 = 0x7u << 18;

static const uint32_t ACR_LATENCY = 0x7u;

extern "C" void SystemInit(void)
{
    RCC->CR |= CR_HSEON;
    while (!(RCC->CR & CR_HSERDY))
    {
    }

    // Two wait states are needed above 48 MHz; set them before the clock goes up.
    FLASH->ACR = (FLASH->ACR & ~ACR_LATENCY) | FLASH_PrefetchBuffer_Enable | FLASH_Latency_2;

    // APB1 may not run above 36 MHz.
    RCC->CFGR = (RCC->CFGR & ~(CFGR_HPRE | CFGR_PPRE1 | CFGR_PPRE2 | CFGR_PLLXTPRE | CFGR_PLLMUL)) |
                CFGR_PPRE1_DIV2 | CFGR_PLLSRC_HSE | CFGR_PLLMUL9;

    RCC->CR |= CR_PLLON;
    while (!(RCC->CR & CR_PLLRDY))
    {
    }

    RCC->CFGR = (RCC->CFGR & ~CFGR_SW) | CFGR_SW_PLL;
    while ((RCC->CFGR & CFGR_SWS) != CFGR_SWS_PLL)
    {
    }

    SCB->VTOR = FLASH_BASE;
}
