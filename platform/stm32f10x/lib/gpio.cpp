/*
 * Writes one 4-bit configuration field for each selected pin and keeps the fields of the other
 * pins.
 */
#include "stm32f10x.h"

void GPIO_StructInit(GPIO_InitTypeDef* init)
{
    init->GPIO_Pin = GPIO_Pin_All;
    init->GPIO_Speed = GPIO_Speed_2MHz;
    init->GPIO_Mode = GPIO_Mode_IN_FLOATING;
}

void GPIO_Init(GPIO_TypeDef* port, GPIO_InitTypeDef* init)
{
    const uint32_t mode = (uint32_t)init->GPIO_Mode;
    uint32_t nibble = mode & 0x0F;
    // Outputs add their speed: AF_PP at 50 MHz is 8 | 3 = 0xB.
    if (mode & 0x10)
        nibble |= (uint32_t)init->GPIO_Speed;

    for (uint32_t pin = 0; pin < 16; pin++)
    {
        const uint32_t bit = (uint32_t)1 << pin;
        if ((init->GPIO_Pin & bit) == 0)
            continue;
        reg32_t& cr = pin < 8 ? port->CRL : port->CRH;
        // Pin 11 uses CRH at shift 3 * 4 = 12.
        const uint32_t shift = (pin & 7) * 4;
        cr = (cr & ~((uint32_t)0xF << shift)) | (nibble << shift);
        // The pull direction of an input with pull is chosen by its output bit.
        if (init->GPIO_Mode == GPIO_Mode_IPD)
            port->BRR = bit;
        else if (init->GPIO_Mode == GPIO_Mode_IPU)
            port->BSRR = bit;
    }
}
