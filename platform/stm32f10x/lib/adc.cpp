/*
 * Drives the two converters mostly by read-modify-write, so that a call changes its own fields and
 * keeps the other settings; ADC_DeInit is the exception and resets the whole block. ADC_Init sets
 * the length of the regular sequence and ADC_RegularChannelConfig fills its places, so a scan
 * needs both.
 */
#include "stm32f10x.h"

static const uint32_t CR1_SCAN = 0x00000100;
static const uint32_t CR1_DUALMOD = 0x000F0000;
static const uint32_t CR2_ADON = 0x00000001;
static const uint32_t CR2_CONT = 0x00000002;
static const uint32_t CR2_CAL = 0x00000004;
static const uint32_t CR2_RSTCAL = 0x00000008;
static const uint32_t CR2_DMA = 0x00000100;
static const uint32_t CR2_ALIGN = 0x00000800;
static const uint32_t CR2_EXTSEL = 0x000E0000;
static const uint32_t CR2_EXTTRIG = 0x00100000;
static const uint32_t CR2_SWSTART = 0x00400000;
static const uint32_t SQR1_L = 0x00F00000;

static void setCr2(ADC_TypeDef* adc, uint32_t bits, FunctionalState state)
{
    if (state != DISABLE)
        adc->CR2 |= bits;
    else
        adc->CR2 &= ~bits;
}

// Pulses the peripheral's reset line, which returns its registers to their reset values. Any
// pointer other than ADC1 selects ADC2.
void ADC_DeInit(ADC_TypeDef* adc)
{
    const uint32_t periph = adc == ADC1 ? RCC_APB2Periph_ADC1 : RCC_APB2Periph_ADC2;
    RCC_APB2PeriphResetCmd(periph, ENABLE);
    RCC_APB2PeriphResetCmd(periph, DISABLE);
}

void ADC_StructInit(ADC_InitTypeDef* init)
{
    init->ADC_Mode = ADC_Mode_Independent;
    init->ADC_ScanConvMode = DISABLE;
    init->ADC_ContinuousConvMode = DISABLE;
    init->ADC_ExternalTrigConv = ADC_ExternalTrigConv_T1_CC1;
    init->ADC_DataAlign = ADC_DataAlign_Right;
    init->ADC_NbrOfChannel = 1;
}

void ADC_Init(ADC_TypeDef* adc, ADC_InitTypeDef* init)
{
    // ENABLE is 1, so the shift by 8 lands on CR1_SCAN.
    adc->CR1 = (adc->CR1 & ~(CR1_DUALMOD | CR1_SCAN)) | init->ADC_Mode | ((uint32_t)init->ADC_ScanConvMode << 8);
    adc->CR2 = (adc->CR2 & ~(CR2_EXTSEL | CR2_ALIGN | CR2_CONT)) | init->ADC_DataAlign | init->ADC_ExternalTrigConv |
               ((uint32_t)init->ADC_ContinuousConvMode << 1);
    // The length is stored minus one: 3 channels give 2 << 20 = 0x200000.
    adc->SQR1 = (adc->SQR1 & ~SQR1_L) | ((uint32_t)(init->ADC_NbrOfChannel - 1) << 20);
}

// Expects channels 0 to 17 and ranks 1 to 16. Channel 11 at rank 2 puts its sample time at bit 3
// of SMPR1 and 11 << 5 = 0x160 in SQR3.
void ADC_RegularChannelConfig(ADC_TypeDef* adc, uint8_t channel, uint8_t rank, uint8_t sampleTime)
{
    if (channel > 9)
    {
        const uint32_t shift = 3 * (channel - 10);
        adc->SMPR1 = (adc->SMPR1 & ~((uint32_t)7 << shift)) | ((uint32_t)sampleTime << shift);
    }
    else
    {
        const uint32_t shift = 3 * channel;
        adc->SMPR2 = (adc->SMPR2 & ~((uint32_t)7 << shift)) | ((uint32_t)sampleTime << shift);
    }
    if (rank < 7)
    {
        const uint32_t shift = 5 * (rank - 1);
        adc->SQR3 = (adc->SQR3 & ~((uint32_t)0x1F << shift)) | ((uint32_t)channel << shift);
    }
    else if (rank < 13)
    {
        const uint32_t shift = 5 * (rank - 7);
        adc->SQR2 = (adc->SQR2 & ~((uint32_t)0x1F << shift)) | ((uint32_t)channel << shift);
    }
    else
    {
        const uint32_t shift = 5 * (rank - 13);
        adc->SQR1 = (adc->SQR1 & ~((uint32_t)0x1F << shift)) | ((uint32_t)channel << shift);
    }
}

void ADC_DMACmd(ADC_TypeDef* adc, FunctionalState state) { setCr2(adc, CR2_DMA, state); }
void ADC_ExternalTrigConvCmd(ADC_TypeDef* adc, FunctionalState state) { setCr2(adc, CR2_EXTTRIG, state); }
// Writing CR2 with ADON already set and nothing else changed starts a conversion, so a second
// ENABLE is not without effect.
void ADC_Cmd(ADC_TypeDef* adc, FunctionalState state) { setCr2(adc, CR2_ADON, state); }
void ADC_ResetCalibration(ADC_TypeDef* adc) { adc->CR2 |= CR2_RSTCAL; }
void ADC_StartCalibration(ADC_TypeDef* adc) { adc->CR2 |= CR2_CAL; }

// The hardware clears the bit when it has finished, so callers poll until RESET.
FlagStatus ADC_GetResetCalibrationStatus(ADC_TypeDef* adc) { return (adc->CR2 & CR2_RSTCAL) ? SET : RESET; }
FlagStatus ADC_GetCalibrationStatus(ADC_TypeDef* adc) { return (adc->CR2 & CR2_CAL) ? SET : RESET; }

void ADC_SoftwareStartConvCmd(ADC_TypeDef* adc, FunctionalState state)
{
    // The software start counts as an external trigger source, so EXTTRIG must be on as well;
    // DISABLE turns both off.
    setCr2(adc, CR2_EXTTRIG | CR2_SWSTART, state);
}
