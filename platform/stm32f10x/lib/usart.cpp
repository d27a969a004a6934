/*
 * Sets up a USART's frame format and baud rate, switches it on or off and handles its interrupts.
 * An interrupt is named by one 16-bit code: bits 0-4 give the position of its enable bit, bits 5-7
 * the control register holding that bit, and bits 8 up the position of its flag in SR.
 */
#include "stm32f10x.h"

static const uint32_t CR1_UE = 0x2000;
static const uint32_t CR1_INIT_FIELDS = 0x160C; // M, PCE, PS, TE, RE
static const uint32_t CR2_STOP = 0x3000;
static const uint32_t CR3_FLOW = 0x0300;
static const uint32_t APB1_CLOCK = 36000000;

void USART_Init(USART_TypeDef* usart, USART_InitTypeDef* init)
{
    usart->CR2 = (usart->CR2 & ~CR2_STOP) | init->USART_StopBits;
    usart->CR1 = (usart->CR1 & ~CR1_INIT_FIELDS) | init->USART_WordLength | init->USART_Parity | init->USART_Mode;
    usart->CR3 = (usart->CR3 & ~CR3_FLOW) | init->USART_HardwareFlowControl;

    // USART3 runs from PCLK1; the divider is kept in hundredths to round the fraction.
    const uint32_t div100 = (25 * APB1_CLOCK) / (4 * init->USART_BaudRate);
    // At 115200 baud div100 is 1953: mantissa 19, fraction (53 * 16 + 50) / 100 = 8, so BRR is
    // 0x138.
    const uint32_t mantissa = div100 / 100;
    const uint32_t fraction = ((div100 - mantissa * 100) * 16 + 50) / 100;
    usart->BRR = (mantissa << 4) | (fraction & 0x0F);
}

void USART_Cmd(USART_TypeDef* usart, FunctionalState state)
{
    if (state != DISABLE)
        usart->CR1 |= CR1_UE;
    else
        usart->CR1 &= ~CR1_UE;
}

static reg32_t& enableRegister(USART_TypeDef* usart, uint16_t it)
{
    // Code 0x0525 gives 1 here, hence CR1, with enable bit 5 and SR bit 5.
    switch ((it >> 5) & 0x7)
    {
    case 2:
        return usart->CR2;
    case 3:
        return usart->CR3;
    default:
        return usart->CR1;
    }
}

void USART_ITConfig(USART_TypeDef* usart, uint16_t it, FunctionalState state)
{
    reg32_t& cr = enableRegister(usart, it);
    const uint32_t bit = (uint32_t)1 << (it & 0x1F);
    if (state != DISABLE)
        cr |= bit;
    else
        cr &= ~bit;
}

ITStatus USART_GetITStatus(USART_TypeDef* usart, uint16_t it)
{
    const uint32_t enabled = enableRegister(usart, it) & ((uint32_t)1 << (it & 0x1F));
    const uint32_t flag = usart->SR & ((uint32_t)1 << (it >> 8));
    return (enabled && flag) ? SET : RESET;
}

void USART_ClearITPendingBit(USART_TypeDef* usart, uint16_t it)
{
    // SR flags are cleared by writing 0 and ignore a written 1, so the other flags stay as they
    // are.
    usart->SR = (uint16_t) ~((uint32_t)1 << (it >> 8));
}
