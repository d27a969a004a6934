#include "bsp.h"

static const BSP_GPIO bsp_gpio_cfg[] = {
    {GPIOD, GPIO_Pin_5, GPIO_Mode_AF_PP},                            // BSP_LCD_WR
    {GPIOD, GPIO_Pin_4, GPIO_Mode_AF_PP},                            // BSP_LCD_RD
    {GPIOD,
     GPIO_Pin_0 | GPIO_Pin_1 | GPIO_Pin_8 | GPIO_Pin_9 | GPIO_Pin_10 | GPIO_Pin_14 | GPIO_Pin_15,
     GPIO_Mode_AF_PP},                                               // BSP_LCD_DATA1
    {GPIOE,
     GPIO_Pin_7 | GPIO_Pin_8 | GPIO_Pin_9 | GPIO_Pin_10 | GPIO_Pin_11 | GPIO_Pin_12 | GPIO_Pin_13 | GPIO_Pin_14 |
         GPIO_Pin_15,
     GPIO_Mode_AF_PP},                                               // BSP_LCD_DATA2
    {GPIOD, GPIO_Pin_11, GPIO_Mode_AF_PP},                           // BSP_LCD_RS
    {GPIOD, GPIO_Pin_7, GPIO_Mode_AF_PP},                            // BSP_LCD_CS
    {GPIOE, GPIO_Pin_1, GPIO_Mode_Out_PP},                           // BSP_LCD_RST
    {GPIOB, GPIO_Pin_5, GPIO_Mode_Out_PP},                           // BSP_LCD_BL
    {GPIOE, GPIO_Pin_6, GPIO_Mode_IPU},                              // BSP_LCD_BLPOL
    {GPIOB, GPIO_Pin_6, GPIO_Mode_IPU},                              // BSP_LCD_TIRQ
    {GPIOA, GPIO_Pin_4, GPIO_Mode_Out_PP},                           // BSP_LCD_TSS
    {GPIOA, GPIO_Pin_5, GPIO_Mode_Out_PP},                           // BSP_LCD_TSCK
    {GPIOA, GPIO_Pin_7, GPIO_Mode_Out_PP},                           // BSP_LCD_TMOSI
    {GPIOA, GPIO_Pin_6, GPIO_Mode_IPU},                              // BSP_LCD_TMISO
};

static const int BSP_PIN_ROWS = (int)(sizeof bsp_gpio_cfg / sizeof bsp_gpio_cfg[0]);

// Bank 1 region 1: SRAM-type 16-bit bus with separate write timing, slow reads, fast writes.
static const uint32_t FSMC_BCR1 = 0x5011;
static const uint32_t FSMC_BTR1 = 0xF2800;
static const uint32_t FSMC_BWTR1 = 0x50200;

void BSP_Init(void)
{
    RCC_APB2PeriphClockCmd(RCC_APB2Periph_AFIO | RCC_APB2Periph_GPIOA | RCC_APB2Periph_GPIOB | RCC_APB2Periph_GPIOC |
                               RCC_APB2Periph_GPIOD | RCC_APB2Periph_GPIOE | RCC_APB2Periph_GPIOF |
                               RCC_APB2Periph_GPIOG,
                           ENABLE);
    RCC->AHBENR |= RCC_AHBENR_FSMCEN;

    for (int i = 0; i < BSP_PIN_ROWS; i++)
    {
        GPIO_InitTypeDef init;
        GPIO_StructInit(&init);
        init.GPIO_Pin = bsp_gpio_cfg[i].pinmask;
        init.GPIO_Mode = bsp_gpio_cfg[i].mode;
        init.GPIO_Speed = GPIO_Speed_10MHz;
        GPIO_Init(bsp_gpio_cfg[i].port, &init);
    }

    FSMC_Bank1->BTCR[0] = FSMC_BCR1;
    FSMC_Bank1->BTCR[1] = FSMC_BTR1;
    FSMC_Bank1E->BWTR[0] = FSMC_BWTR1;
}

void BSP_Out_1(BSP_GPIO_E en) { bsp_gpio_cfg[en].port->BSRR = bsp_gpio_cfg[en].pinmask; }

void BSP_Out_0(BSP_GPIO_E en) { bsp_gpio_cfg[en].port->BRR = bsp_gpio_cfg[en].pinmask; }

uint32_t BSP_In(BSP_GPIO_E en) { return (bsp_gpio_cfg[en].port->IDR & bsp_gpio_cfg[en].pinmask) ? 1u : 0u; }

// The SysTick counter runs at the core clock from the first line of main; counting its
// steps makes a wait as long as asked whatever the loop compiles to. It counts down and
// reloads, so each step is taken modulo its period; an interrupt longer than a period
// only lengthens the wait. The count starts at the first reading, before anything else,
// so that the set-up does not lengthen the wait.
static void CountCycles(uint32_t units, uint32_t unitsPerSecond)
{
    uint32_t last = SysTick->VAL;
    const uint32_t period = (SysTick->LOAD & SysTick_LOAD_RELOAD) + 1;
    const uint32_t cyclesPerUnit = SystemCoreClock / unitsPerSecond;
    uint32_t elapsed = 0;
    while (units > 0)
    {
        const uint32_t now = SysTick->VAL;
        elapsed += now <= last ? last - now : last + period - now;
        last = now;
        while (units > 0 && elapsed >= cyclesPerUnit)
        {
            elapsed -= cyclesPerUnit;
            units--;
        }
    }
}

void BSP_DelayUs(uint32_t us) { CountCycles(us, 1000000); }

void BSP_DelayMs(uint32_t ms) { CountCycles(ms, 1000); }
