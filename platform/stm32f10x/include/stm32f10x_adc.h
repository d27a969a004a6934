/*
 * Converter interface whose mode, trigger and alignment constants already sit at their register
 * positions, while channel numbers and sample-time codes are shifted by ADC_RegularChannelConfig.
 */
#ifndef STM32F10X_ADC_H_
#define STM32F10X_ADC_H_

typedef struct
{
    uint32_t ADC_Mode;
    FunctionalState ADC_ScanConvMode;
    FunctionalState ADC_ContinuousConvMode;
    uint32_t ADC_ExternalTrigConv;
    uint32_t ADC_DataAlign;
    /* From 1 to 16; ADC_Init stores it minus one. */
    uint8_t ADC_NbrOfChannel;
} ADC_InitTypeDef;

#define ADC_Mode_Independent ((uint32_t)0x00000000)
#define ADC_Mode_RegSimult ((uint32_t)0x00060000)
#define ADC_ExternalTrigConv_T1_CC1 ((uint32_t)0x00000000)
/* Needed for a start by software; ADC_StructInit leaves the timer 1 compare event, whose code is
   0. */
#define ADC_ExternalTrigConv_None ((uint32_t)0x000E0000)
#define ADC_DataAlign_Right ((uint32_t)0x00000000)
#define ADC_DataAlign_Left ((uint32_t)0x00000800)

#define ADC_Channel_10 ((uint8_t)0x0A)
#define ADC_Channel_11 ((uint8_t)0x0B)

#define ADC_SampleTime_1Cycles5 ((uint8_t)0x00)
#define ADC_SampleTime_7Cycles5 ((uint8_t)0x01)
#define ADC_SampleTime_13Cycles5 ((uint8_t)0x02)
#define ADC_SampleTime_28Cycles5 ((uint8_t)0x03)
#define ADC_SampleTime_41Cycles5 ((uint8_t)0x04)
#define ADC_SampleTime_55Cycles5 ((uint8_t)0x05)
#define ADC_SampleTime_71Cycles5 ((uint8_t)0x06)
/* A conversion adds 12.5 cycles to the sampling: 239.5 + 12.5 = 252 ADC clocks. */
#define ADC_SampleTime_239Cycles5 ((uint8_t)0x07)

void ADC_DeInit(ADC_TypeDef* adc);
void ADC_StructInit(ADC_InitTypeDef* init);
void ADC_Init(ADC_TypeDef* adc, ADC_InitTypeDef* init);
void ADC_RegularChannelConfig(ADC_TypeDef* adc, uint8_t channel, uint8_t rank, uint8_t sampleTime);
void ADC_DMACmd(ADC_TypeDef* adc, FunctionalState state);
void ADC_ExternalTrigConvCmd(ADC_TypeDef* adc, FunctionalState state);
void ADC_Cmd(ADC_TypeDef* adc, FunctionalState state);
/* Calibration order: power on with ADC_Cmd, reset, wait until the status reads RESET, start, wait
   again, then convert. */
void ADC_ResetCalibration(ADC_TypeDef* adc);
FlagStatus ADC_GetResetCalibrationStatus(ADC_TypeDef* adc);
void ADC_StartCalibration(ADC_TypeDef* adc);
FlagStatus ADC_GetCalibrationStatus(ADC_TypeDef* adc);
void ADC_SoftwareStartConvCmd(ADC_TypeDef* adc, FunctionalState state);

#endif
