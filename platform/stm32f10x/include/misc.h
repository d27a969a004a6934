/*
 * Interface to the interrupt controller: the priority grouping must be chosen before NVIC_Init,
 * which splits each priority according to it.
 */
#ifndef MISC_H_
#define MISC_H_

typedef struct
{
    uint8_t NVIC_IRQChannel;
    uint8_t NVIC_IRQChannelPreemptionPriority;
    uint8_t NVIC_IRQChannelSubPriority;
    FunctionalState NVIC_IRQChannelCmd;
} NVIC_InitTypeDef;

#define NVIC_PriorityGroup_0 ((uint32_t)0x700)
#define NVIC_PriorityGroup_4 ((uint32_t)0x300)

void NVIC_PriorityGroupConfig(uint32_t group);
void NVIC_Init(NVIC_InitTypeDef* init);

#endif
