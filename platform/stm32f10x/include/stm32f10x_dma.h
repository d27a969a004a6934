/*
 * DMA channel interface; the setting constants already sit at their places in CCR, so DMA_Init
 * builds the configuration with plain ORs.
 */
#ifndef STM32F10X_DMA_H_
#define STM32F10X_DMA_H_

/* Circular word transfers with memory increment at the highest priority give 0x20 | 0x80 | 0x200 |
   0x800 | 0x3000 = 0x3AA0. */
typedef struct
{
    uint32_t DMA_PeripheralBaseAddr;
    uint32_t DMA_MemoryBaseAddr;
    uint32_t DMA_DIR;
    /* Counts transfers, not bytes, up to 65535: 100 word transfers fill 400 bytes. */
    uint32_t DMA_BufferSize;
    uint32_t DMA_PeripheralInc;
    uint32_t DMA_MemoryInc;
    uint32_t DMA_PeripheralDataSize;
    uint32_t DMA_MemoryDataSize;
    uint32_t DMA_Mode;
    uint32_t DMA_Priority;
    uint32_t DMA_M2M;
} DMA_InitTypeDef;

#define DMA_DIR_PeripheralSRC ((uint32_t)0x00000000)
#define DMA_DIR_PeripheralDST ((uint32_t)0x00000010)
#define DMA_PeripheralInc_Enable ((uint32_t)0x00000040)
#define DMA_PeripheralInc_Disable ((uint32_t)0x00000000)
#define DMA_MemoryInc_Enable ((uint32_t)0x00000080)
#define DMA_MemoryInc_Disable ((uint32_t)0x00000000)
#define DMA_PeripheralDataSize_Byte ((uint32_t)0x00000000)
#define DMA_PeripheralDataSize_HalfWord ((uint32_t)0x00000100)
#define DMA_PeripheralDataSize_Word ((uint32_t)0x00000200)
#define DMA_MemoryDataSize_Byte ((uint32_t)0x00000000)
#define DMA_MemoryDataSize_HalfWord ((uint32_t)0x00000400)
#define DMA_MemoryDataSize_Word ((uint32_t)0x00000800)
#define DMA_Mode_Normal ((uint32_t)0x00000000)
/* Circular reloads the count after the last transfer, where Normal stops. */
#define DMA_Mode_Circular ((uint32_t)0x00000020)
#define DMA_Priority_Low ((uint32_t)0x00000000)
#define DMA_Priority_Medium ((uint32_t)0x00001000)
#define DMA_Priority_High ((uint32_t)0x00002000)
#define DMA_Priority_VeryHigh ((uint32_t)0x00003000)
#define DMA_M2M_Enable ((uint32_t)0x00004000)
#define DMA_M2M_Disable ((uint32_t)0x00000000)

/* Channel 1 has the lowest four status bits; clearing GL1 clears the other three with it. */
#define DMA1_FLAG_GL1 ((uint32_t)0x00000001)
#define DMA1_FLAG_TC1 ((uint32_t)0x00000002)
#define DMA1_FLAG_HT1 ((uint32_t)0x00000004)
#define DMA1_FLAG_TE1 ((uint32_t)0x00000008)

void DMA_DeInit(DMA_Channel_TypeDef* channel);
/* Call it with the channel off, then start the channel with DMA_Cmd. */
void DMA_Init(DMA_Channel_TypeDef* channel, DMA_InitTypeDef* init);
void DMA_Cmd(DMA_Channel_TypeDef* channel, FunctionalState state);
FlagStatus DMA_GetFlagStatus(uint32_t flag);
void DMA_ClearFlag(uint32_t flag);

#endif
