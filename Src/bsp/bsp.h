/*
 * Declares the board's pin names and pin table row, with calls to set, clear and read pins and to
 * wait.
 */
#ifndef BSP_H_
#define BSP_H_

#include <stdint.h>

#include "stm32f10x.h"

/* Each value indexes bsp_gpio_cfg, so both orders must match. */
typedef enum
{
    BSP_LCD_WR = 0,
    BSP_LCD_RD,
    BSP_LCD_DATA1,
    BSP_LCD_DATA2,
    BSP_LCD_RS,
    BSP_LCD_CS,
    BSP_LCD_RST,
    BSP_LCD_BL,
    BSP_LCD_BLPOL,
    BSP_LCD_TIRQ,
    BSP_LCD_TSS,
    BSP_LCD_TSCK,
    BSP_LCD_TMOSI,
    BSP_LCD_TMISO,
} BSP_GPIO_E;

typedef struct
{
    GPIO_TypeDef* port;
    uint16_t pinmask;
    GPIOMode_TypeDef mode;
} BSP_GPIO;

void BSP_Init(void);
void BSP_Out_1(BSP_GPIO_E en);
void BSP_Out_0(BSP_GPIO_E en);
uint32_t BSP_In(BSP_GPIO_E en);
void BSP_DelayUs(uint32_t us);
void BSP_DelayMs(uint32_t ms);

#endif
