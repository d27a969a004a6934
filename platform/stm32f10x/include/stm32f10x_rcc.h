/*
 * Clock and reset control for each bus; peripheral masks of one bus can be ORed to switch several
 * at once.
 */
#ifndef STM32F10X_RCC_H_
#define STM32F10X_RCC_H_

/* A mask fits one bus only: 0x1 is DMA1 here but AFIO on APB2, so the function must match the
   prefix. */
#define RCC_AHBPeriph_DMA1 ((uint32_t)0x00000001)
#define RCC_AHBPeriph_FSMC ((uint32_t)0x00000100)

#define RCC_APB2Periph_AFIO ((uint32_t)0x00000001)
#define RCC_APB2Periph_GPIOA ((uint32_t)0x00000004)
#define RCC_APB2Periph_GPIOB ((uint32_t)0x00000008)
#define RCC_APB2Periph_GPIOC ((uint32_t)0x00000010)
#define RCC_APB2Periph_GPIOD ((uint32_t)0x00000020)
#define RCC_APB2Periph_GPIOE ((uint32_t)0x00000040)
#define RCC_APB2Periph_GPIOF ((uint32_t)0x00000080)
#define RCC_APB2Periph_GPIOG ((uint32_t)0x00000100)
#define RCC_APB2Periph_ADC1 ((uint32_t)0x00000200)
#define RCC_APB2Periph_ADC2 ((uint32_t)0x00000400)

#define RCC_APB1Periph_USART3 ((uint32_t)0x00040000)
#define RCC_APB1Periph_BKP ((uint32_t)0x08000000)
#define RCC_APB1Periph_PWR ((uint32_t)0x10000000)

#define RCC_PCLK2_Div2 ((uint32_t)0x00000000)
#define RCC_PCLK2_Div4 ((uint32_t)0x00004000)
/* The ADC clock may not exceed 14 MHz: from 72 MHz, Div6 gives 12 MHz but Div4 gives 18. */
#define RCC_PCLK2_Div6 ((uint32_t)0x00008000)
#define RCC_PCLK2_Div8 ((uint32_t)0x0000C000)

void RCC_AHBPeriphClockCmd(uint32_t periph, FunctionalState state);
void RCC_APB2PeriphClockCmd(uint32_t periph, FunctionalState state);
void RCC_APB1PeriphClockCmd(uint32_t periph, FunctionalState state);
/* Takes the APB2 clock masks; ENABLE holds the block in reset until DISABLE. */
void RCC_APB2PeriphResetCmd(uint32_t periph, FunctionalState state);
void RCC_ADCCLKConfig(uint32_t pclk2Div);

#endif
