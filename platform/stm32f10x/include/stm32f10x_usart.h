/*
 * Serial port interface; the frame settings are register bits in place, while the interrupt
 * constants are packed codes.
 */
#ifndef STM32F10X_USART_H_
#define STM32F10X_USART_H_

typedef struct
{
    uint32_t USART_BaudRate;
    /* Includes the parity bit: 8 data bits with parity need the 9b setting. */
    uint16_t USART_WordLength;
    uint16_t USART_StopBits;
    uint16_t USART_Parity;
    /* Rx and Tx can be ORed, giving 0x000C for both directions. */
    uint16_t USART_Mode;
    uint16_t USART_HardwareFlowControl;
} USART_InitTypeDef;

#define USART_WordLength_8b ((uint16_t)0x0000)
#define USART_WordLength_9b ((uint16_t)0x1000)
#define USART_StopBits_1 ((uint16_t)0x0000)
#define USART_StopBits_0_5 ((uint16_t)0x1000)
#define USART_StopBits_2 ((uint16_t)0x2000)
#define USART_StopBits_1_5 ((uint16_t)0x3000)
#define USART_Parity_No ((uint16_t)0x0000)
#define USART_Parity_Even ((uint16_t)0x0400)
#define USART_Parity_Odd ((uint16_t)0x0600)
#define USART_Mode_Rx ((uint16_t)0x0004)
#define USART_Mode_Tx ((uint16_t)0x0008)
#define USART_HardwareFlowControl_None ((uint16_t)0x0000)

/* These are not masks and must not be ORed: the high byte is the status bit number, here 5, and 1
   << 5 is USART_FLAG_RXNE, 0x20. */
#define USART_IT_RXNE ((uint16_t)0x0525)
#define USART_IT_TC ((uint16_t)0x0626)
#define USART_IT_TXE ((uint16_t)0x0727)

#define USART_FLAG_ORE ((uint16_t)0x0008)
#define USART_FLAG_RXNE ((uint16_t)0x0020)
#define USART_FLAG_TC ((uint16_t)0x0040)
#define USART_FLAG_TXE ((uint16_t)0x0080)

void USART_Init(USART_TypeDef* usart, USART_InitTypeDef* init);
void USART_Cmd(USART_TypeDef* usart, FunctionalState state);
void USART_ITConfig(USART_TypeDef* usart, uint16_t it, FunctionalState state);
ITStatus USART_GetITStatus(USART_TypeDef* usart, uint16_t it);
void USART_ClearITPendingBit(USART_TypeDef* usart, uint16_t it);

#endif
