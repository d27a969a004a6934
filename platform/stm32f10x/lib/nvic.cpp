/*
 * Sets interrupt priorities and enables; NVIC_Init reads the grouping back from AIRCR, so
 * NVIC_PriorityGroupConfig has to come first.
 */
#include "stm32f10x.h"

static const uint32_t AIRCR_VECTKEY = 0x05FA0000;
static const uint32_t AIRCR_PRIGROUP = 0x700;
static const uint32_t PRIORITY_BITS = 4;

// Without the key in the upper half the chip ignores the write.
void NVIC_PriorityGroupConfig(uint32_t group) { SCB->AIRCR = AIRCR_VECTKEY | group; }

void NVIC_Init(NVIC_InitTypeDef* init)
{
    const uint32_t channel = init->NVIC_IRQChannel;
    if (init->NVIC_IRQChannelCmd == DISABLE)
    {
        // Zeros written to ICER or ISER have no effect, so other channels keep their state.
        NVIC->ICER[channel >> 5] = (uint32_t)1 << (channel & 0x1F);
        return;
    }
    // PRIGROUP 0..3 leave all four implemented bits to the pre-emption priority.
    const uint32_t prigroup = (SCB->AIRCR & AIRCR_PRIGROUP) >> 8;
    const uint32_t subBits = prigroup <= 3 ? 0 : prigroup - 3;
    const uint32_t preBits = PRIORITY_BITS - subBits;
    const uint32_t pre = init->NVIC_IRQChannelPreemptionPriority & ((1u << preBits) - 1);
    const uint32_t sub = init->NVIC_IRQChannelSubPriority & ((1u << subBits) - 1);
    // The priority sits in the top four bits: pre-emption 5 with no sub bits gives 0x50.
    NVIC->IP[channel] = (uint8_t)(((pre << subBits) | sub) << (8 - PRIORITY_BITS));
    NVIC->ISER[channel >> 5] = (uint32_t)1 << (channel & 0x1F);
}
