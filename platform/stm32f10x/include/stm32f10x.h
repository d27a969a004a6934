// Our own STM32F103 (high density) device layer: register blocks at their real
// addresses, the core peripherals the firmware writes directly, and the peripheral
// library the drivers call. The register type comes from the back end's qorax_mmio.h.
#ifndef STM32F10X_H_
#define STM32F10X_H_

#include <stddef.h>
#include <stdint.h>

#include "qorax_mmio.h"

// ENABLE must stay 1, because ADC_Init shifts this value straight into register bits.
typedef enum { DISABLE = 0, ENABLE = 1 } FunctionalState;
typedef enum { RESET = 0, SET = 1 } FlagStatus, ITStatus;
typedef enum { ERROR = 0, SUCCESS = 1 } ErrorStatus;

// Numbers are positions in the interrupt controller; the exception number is 16 higher, so SysTick
// is -1 + 16 = 15 and USART3 is 39 + 16 = 55, the two cases of the host's exception dispatch.
typedef enum
{
    SysTick_IRQn = -1,
    DMA1_Channel1_IRQn = 11,
    ADC1_2_IRQn = 18,
    USART3_IRQn = 39,
} IRQn_Type;

// Core clock in Hz. The host reset puts back 72000000 before it runs the constructors, so a
// changed value does not outlast a reset there.
extern uint32_t SystemCoreClock;

// ---- Peripheral register blocks --------------------------------------------------

typedef struct
{
    reg32_t CR, CFGR, CIR, APB2RSTR, APB1RSTR, AHBENR, APB2ENR, APB1ENR, BDCR, CSR;
} RCC_TypeDef;

// A 1 in the low half of BSRR sets that pin and a 1 in BRR clears it; zeros change nothing, so
// neither needs a read of ODR first.
typedef struct
{
    reg32_t CRL, CRH, IDR, ODR, BSRR, BRR, LCKR;
} GPIO_TypeDef;

typedef struct
{
    reg32_t EVCR, MAPR, EXTICR[4];
} AFIO_TypeDef;

typedef struct
{
    reg32_t SR, CR1, CR2, SMPR1, SMPR2, JOFR1, JOFR2, JOFR3, JOFR4, HTR, LTR, SQR1, SQR2, SQR3,
        JSQR, JDR1, JDR2, JDR3, JDR4, DR;
} ADC_TypeDef;

// The reserved word makes one channel 20 bytes long, the spacing of the channel blocks on the
// chip.
typedef struct
{
    reg32_t CCR, CNDTR, CPAR, CMAR, reserved;
} DMA_Channel_TypeDef;

typedef struct
{
    reg32_t ISR, IFCR;
} DMA_TypeDef;

typedef struct
{
    reg32_t SR, DR, BRR, CR1, CR2, CR3, GTPR;
} USART_TypeDef;

typedef struct
{
    reg32_t ACR, KEYR, OPTKEYR, SR, CR, AR, reserved, OBR, WRPR;
} FLASH_TypeDef;

typedef struct
{
    reg32_t CR, CSR;
} PWR_TypeDef;

// Control and timing registers alternate: BTCR[0] and BTCR[1] belong to the first region, NE1.
typedef struct
{
    reg32_t BTCR[8];
} FSMC_Bank1_TypeDef;

// The write timings are the even entries 0, 2, 4 and 6; the odd ones are gaps.
typedef struct
{
    reg32_t BWTR[7];
} FSMC_Bank1E_TypeDef;

// ---- Core peripherals --------------------------------------------------------------

typedef struct
{
    reg32_t CTRL, LOAD, VAL, CALIB;
} SysTick_Type;

typedef struct
{
    reg32_t CPUID, ICSR, VTOR, AIRCR, SCR, CCR;
    // Byte-wide, so that one system handler's priority can be written alone; the twelve bytes put
    // SHCSR at 0x24.
    reg8_t SHP[12];
    reg32_t SHCSR;
} SCB_Type;

// The reserved arrays hold each bank at its offset: 8 words of ISER and 24 reserved ones make 128
// bytes, so ICER starts at 0x80, and IP ends up at 0x300.
typedef struct
{
    reg32_t ISER[8];
    reg32_t reserved0[24];
    reg32_t ICER[8];
    reg32_t reserved1[24];
    reg32_t ISPR[8];
    reg32_t reserved2[24];
    reg32_t ICPR[8];
    reg32_t reserved3[24];
    reg32_t IABR[8];
    reg32_t reserved4[56];
    reg8_t IP[240];
} NVIC_Type;

typedef struct
{
    reg32_t DHCSR, DCRSR, DCRDR, DEMCR;
} CoreDebug_Type;

typedef struct
{
    // One stimulus port; the width of the access decides how many bytes go out as trace.
    union
    {
        reg8_t u8;
        reg16_t u16;
        reg32_t u32;
    } PORT[32];
    // The 32 ports take 0x80 bytes and this gap 0xD80, which puts TER at 0xE00.
    reg32_t reserved0[864];
    reg32_t TER;
    reg32_t reserved1[15];
    reg32_t TPR;
    reg32_t reserved2[15];
    reg32_t TCR;
} ITM_Type;

// ---- Memory map ----------------------------------------------------------------------

#define FLASH_BASE ((uint32_t)0x08000000)
#define SRAM_BASE ((uint32_t)0x20000000)
#define FSMC_BANK1_1_BASE ((uint32_t)0x60000000) // NE1 region, where the display sits

#define AFIO_BASE ((uint32_t)0x40010000)
#define GPIOA_BASE ((uint32_t)0x40010800)
#define GPIOB_BASE ((uint32_t)0x40010C00)
#define GPIOC_BASE ((uint32_t)0x40011000)
#define GPIOD_BASE ((uint32_t)0x40011400)
#define GPIOE_BASE ((uint32_t)0x40011800)
#define GPIOF_BASE ((uint32_t)0x40011C00)
#define GPIOG_BASE ((uint32_t)0x40012000)
#define ADC1_BASE ((uint32_t)0x40012400)
#define ADC2_BASE ((uint32_t)0x40012800)
#define USART3_BASE ((uint32_t)0x40004800)
#define BKP_BASE ((uint32_t)0x40006C00)
#define PWR_BASE ((uint32_t)0x40007000)
#define DMA1_BASE ((uint32_t)0x40020000)
// Channel 1 follows the shared ISR and IFCR words, hence DMA1_BASE + 8.
#define DMA1_Channel1_BASE ((uint32_t)0x40020008)
#define RCC_BASE ((uint32_t)0x40021000)
#define FLASH_R_BASE ((uint32_t)0x40022000)
#define FSMC_Bank1_R_BASE ((uint32_t)0xA0000000)
#define FSMC_Bank1E_R_BASE ((uint32_t)0xA0000104)

#define ITM_BASE ((uint32_t)0xE0000000)
#define SysTick_BASE ((uint32_t)0xE000E010)
#define NVIC_BASE ((uint32_t)0xE000E100)
#define SCB_BASE ((uint32_t)0xE000ED00)
#define CoreDebug_BASE ((uint32_t)0xE000EDF0)

#define RCC ((RCC_TypeDef*)RCC_BASE)
#define AFIO ((AFIO_TypeDef*)AFIO_BASE)
#define GPIOA ((GPIO_TypeDef*)GPIOA_BASE)
#define GPIOB ((GPIO_TypeDef*)GPIOB_BASE)
#define GPIOC ((GPIO_TypeDef*)GPIOC_BASE)
#define GPIOD ((GPIO_TypeDef*)GPIOD_BASE)
#define GPIOE ((GPIO_TypeDef*)GPIOE_BASE)
#define GPIOF ((GPIO_TypeDef*)GPIOF_BASE)
#define GPIOG ((GPIO_TypeDef*)GPIOG_BASE)
#define ADC1 ((ADC_TypeDef*)ADC1_BASE)
#define ADC2 ((ADC_TypeDef*)ADC2_BASE)
#define DMA1 ((DMA_TypeDef*)DMA1_BASE)
#define DMA1_Channel1 ((DMA_Channel_TypeDef*)DMA1_Channel1_BASE)
#define USART3 ((USART_TypeDef*)USART3_BASE)
#define FLASH ((FLASH_TypeDef*)FLASH_R_BASE)
#define PWR ((PWR_TypeDef*)PWR_BASE)
#define FSMC_Bank1 ((FSMC_Bank1_TypeDef*)FSMC_Bank1_R_BASE)
#define FSMC_Bank1E ((FSMC_Bank1E_TypeDef*)FSMC_Bank1E_R_BASE)

#define ITM ((ITM_Type*)ITM_BASE)
#define SysTick ((SysTick_Type*)SysTick_BASE)
#define NVIC ((NVIC_Type*)NVIC_BASE)
#define SCB ((SCB_Type*)SCB_BASE)
#define CoreDebug ((CoreDebug_Type*)CoreDebug_BASE)

// ---- Bits the firmware and the library use directly ----------------------------------

#define RCC_AHBENR_FSMCEN ((uint32_t)0x00000100)

#define SysTick_CTRL_ENABLE ((uint32_t)0x1)
#define SysTick_CTRL_TICKINT ((uint32_t)0x2)
#define SysTick_CTRL_CLKSOURCE ((uint32_t)0x4)
// The counter has 24 bits, so one period is at most 16777216 clocks, about 233 ms at 72 MHz.
#define SysTick_LOAD_RELOAD ((uint32_t)0x00FFFFFF)

#define CoreDebug_DHCSR_C_DEBUGEN ((uint32_t)0x00000001)
#define CoreDebug_DEMCR_TRCENA ((uint32_t)0x01000000)
#define ITM_TCR_ITMENA ((uint32_t)0x00000001)

// Bit 8 of PWR->CR, which PWR_BackupAccessCmd reaches as 0x42000000 + 0x7000 * 32 + 8 * 4 =
// 0x420E0020.
#define PWR_CR_DBP ((uint32_t)0x00000100)

#include "stm32f10x_adc.h"
#include "stm32f10x_bkp.h"
#include "stm32f10x_dma.h"
#include "stm32f10x_flash.h"
#include "stm32f10x_gpio.h"
#include "stm32f10x_pwr.h"
#include "stm32f10x_rcc.h"
#include "stm32f10x_usart.h"
#include "misc.h"

#endif
