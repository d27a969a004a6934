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

// Eight turns of this loop take a microsecond at 72 MHz with two flash wait states.
static void DelayLoop(uint32_t turns)
{
    for (volatile uint32_t i = 0; i < turns; i++)
        __NOP();
}

void BSP_DelayUs(uint32_t us)
{
    for (volatile uint32_t i = 0; i < 14; i++)
    {
    }
    DelayLoop(us * 8);
}

void BSP_DelayMs(uint32_t ms)
{
    for (uint32_t i = 0; i < ms; i++)
        DelayLoop(8000);
}
