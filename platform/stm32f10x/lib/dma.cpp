/*
 * Sets up and switches DMA channels; a channel is configured by DMA_Init while disabled and begins
 * to move data after DMA_Cmd.
 */
#include "stm32f10x.h"

static const uint32_t CCR_EN = 0x00000001;
// Bits 4 to 14; DMA_Init keeps the enable and interrupt bits below them.
static const uint32_t CCR_SETTINGS = 0x00007FF0;
static const uint32_t CHANNEL1_FLAGS = 0x0000000F;

void DMA_DeInit(DMA_Channel_TypeDef* channel)
{
    // Off first, since the count cannot be written while the channel runs.
    channel->CCR &= ~CCR_EN;
    channel->CCR = 0;
    channel->CNDTR = 0;
    channel->CPAR = 0;
    channel->CMAR = 0;
    if (channel == DMA1_Channel1)
        DMA1->IFCR = CHANNEL1_FLAGS;
}

void DMA_Init(DMA_Channel_TypeDef* channel, DMA_InitTypeDef* init)
{
    const uint32_t settings = init->DMA_DIR | init->DMA_Mode | init->DMA_PeripheralInc | init->DMA_MemoryInc |
                              init->DMA_PeripheralDataSize | init->DMA_MemoryDataSize | init->DMA_Priority |
                              init->DMA_M2M;
    channel->CCR = (channel->CCR & ~CCR_SETTINGS) | settings;
    channel->CNDTR = init->DMA_BufferSize;
    channel->CPAR = init->DMA_PeripheralBaseAddr;
    channel->CMAR = init->DMA_MemoryBaseAddr;
}

void DMA_Cmd(DMA_Channel_TypeDef* channel, FunctionalState state)
{
    if (state != DISABLE)
        channel->CCR |= CCR_EN;
    else
        channel->CCR &= ~CCR_EN;
}

FlagStatus DMA_GetFlagStatus(uint32_t flag) { return (DMA1->ISR & flag) ? SET : RESET; }
// Writing 1 clears a flag and 0 does nothing, so no read is needed.
void DMA_ClearFlag(uint32_t flag) { DMA1->IFCR = flag; }
