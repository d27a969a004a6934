#include "btusart.h"

#include <string.h>

#include "stm32f10x.h"
#include "fifo.h"

static const uint32_t BTUSART_BAUD = 9600;
static const uint8_t BTUSART_IRQ_PRIORITY = 5;

static FIFO_Descr rxfifo;
static FIFO_Descr txfifo;
static volatile int btusart_busy = 0;
static volatile uint32_t rx_overflow_ctr = 0;
static volatile uint32_t tx_overflow_ctr = 0;

void BTUSART_Init(void)
{
    FIFO_Init(&rxfifo);
    FIFO_Init(&txfifo);

    RCC_APB1PeriphClockCmd(RCC_APB1Periph_USART3, ENABLE);
    RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOB | RCC_APB2Periph_AFIO, ENABLE);

    GPIO_InitTypeDef gpio;
    GPIO_StructInit(&gpio);
    gpio.GPIO_Pin = GPIO_Pin_11;
    gpio.GPIO_Mode = GPIO_Mode_IN_FLOATING;
    GPIO_Init(GPIOB, &gpio);
    gpio.GPIO_Pin = GPIO_Pin_10;
    gpio.GPIO_Mode = GPIO_Mode_AF_PP;
    gpio.GPIO_Speed = GPIO_Speed_50MHz;
    GPIO_Init(GPIOB, &gpio);

    NVIC_InitTypeDef nvic;
    nvic.NVIC_IRQChannel = USART3_IRQn;
    nvic.NVIC_IRQChannelPreemptionPriority = BTUSART_IRQ_PRIORITY;
    nvic.NVIC_IRQChannelSubPriority = 0;
    nvic.NVIC_IRQChannelCmd = ENABLE;
    NVIC_Init(&nvic);

    USART_InitTypeDef usart;
    usart.USART_BaudRate = BTUSART_BAUD;
    usart.USART_WordLength = USART_WordLength_8b;
    usart.USART_StopBits = USART_StopBits_1;
    usart.USART_Parity = USART_Parity_No;
    usart.USART_HardwareFlowControl = USART_HardwareFlowControl_None;
    usart.USART_Mode = USART_Mode_Rx | USART_Mode_Tx;
    USART_Init(USART3, &usart);
    USART_Cmd(USART3, ENABLE);

    // TC is set after reset: the handler runs at once, finds nothing to send and
    // leaves the link idle.
    USART_ITConfig(USART3, USART_IT_RXNE, ENABLE);
    USART_ITConfig(USART3, USART_IT_TC, ENABLE);
}

extern "C" void USART3_IRQHandler(void)
{
    if (USART_GetITStatus(USART3, USART_IT_TC) != RESET)
    {
        USART_ClearITPendingBit(USART3, USART_IT_TC);
        uint8_t ch;
        if (FIFO_Get(&txfifo, &ch) == FIFO_OK)
            USART3->DR = ch;
        else
            btusart_busy = 0; // TC stays cleared until the next transmission
    }
    if (USART_GetITStatus(USART3, USART_IT_RXNE) != RESET)
    {
        const uint8_t ch = (uint8_t)(USART3->DR & 0xFF);
        if (FIFO_Put(&rxfifo, ch) != FIFO_OK)
            rx_overflow_ctr = rx_overflow_ctr + 1;
    }
}

static FIFO_STATUS PutLocked(uint8_t ch)
{
    __disable_irq();
    const FIFO_STATUS status = FIFO_Put(&txfifo, ch);
    __enable_irq();
    return status;
}

int BTUSART_Putchar(int ch)
{
    // A pending transmission-complete interrupt is taken between the two tries and may
    // have freed a cell.
    if (PutLocked((uint8_t)ch) != FIFO_OK && PutLocked((uint8_t)ch) != FIFO_OK)
    {
        tx_overflow_ctr = tx_overflow_ctr + 1;
        return 1;
    }
    // While idle no interrupt will come to fetch the byte, so start the transmitter here.
    if (btusart_busy == 0 && !FIFO_IsEmpty(&txfifo))
    {
        uint8_t first;
        __disable_irq();
        FIFO_Get(&txfifo, &first);
        __enable_irq();
        btusart_busy = 1;
        USART3->DR = first;
    }
    return 0;
}

int BTUSART_Getchar(void)
{
    uint8_t ch;
    __disable_irq();
    const FIFO_STATUS status = FIFO_Get(&rxfifo, &ch);
    __enable_irq();
    return status == FIFO_OK ? (int)ch : -1;
}

int BTUSART_PutBytes(const unsigned char* bytes, int len)
{
    for (int i = 0; i < len; i++)
        BTUSART_Putchar(bytes[i]);
    return len;
}

int BTUSART_PutString(const char* str) { return BTUSART_PutBytes((const unsigned char*)str, (int)strlen(str)); }

int BTUSART_IsTxBusy(void) { return btusart_busy; }

// The handler only ever makes room, so the test needs no lock.
void BTUSART_WaitTxRoom(int len)
{
    while (FIFO_Room(&txfifo) < len && btusart_busy)
        __YIELD();
}

uint32_t BTUSART_RxOverflowCount(void) { return rx_overflow_ctr; }

uint32_t BTUSART_TxOverflowCount(void) { return tx_overflow_ctr; }
