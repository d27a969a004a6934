/*
 * Starts the analyzer and runs its user interface. The drivers come up first, then a touch
 * calibration if one is lacking or requested, the start screen and the configuration window. After
 * that the loop enters four windows in turn, each call handing over to the next when it returns.
 * The millisecond counter raised by the tick interrupt underlies Sleep.
 */
#include "main.h"

#include <stdio.h>

#include "stm32f10x.h"
#include "bkup/bkup.h"
#include "bsp/bsp.h"
#include "btusart/btusart.h"
#include "dsp/dsp.h"
#include "lcd/LCD.h"
#include "lcd/TSC2046.h"
#include "lcd/font.h"
#include "si5351/si5351.h"
#include "window/TouchScreenCalibration.h"
#include "window/configwnd.h"
#include "window/generator.h"
#include "window/measurement.h"
#include "window/panvswr2.h"
#include "window/protocol.h"

volatile uint32_t _msCounter = 0;

extern "C" void SysTick_Handler(void) { _msCounter = _msCounter + 1; }

void Sleep(uint32_t nms)
{
    const uint32_t tStart = GetTickCount();
    // The unsigned difference stays right when the counter wraps: from 0xFFFFFFFE to 3 it gives 5.
    while ((uint32_t)(GetTickCount() - tStart) < nms)
        __YIELD();
}

void MAIN_StartTick(void)
{
    // The timer counts from LOAD down through 0, hence the -1: 72 MHz would give 71999.
    SysTick->LOAD = SystemCoreClock / 1000 - 1;
    SCB->SHP[11] = 0xF0; // lowest priority
    SysTick->VAL = 0;
    SysTick->CTRL = SysTick_CTRL_CLKSOURCE | SysTick_CTRL_TICKINT | SysTick_CTRL_ENABLE;
}

static void ShowStartupScreen(void)
{
    LCD_FillAll(LCD_BLACK);
    FONT_Write(FONT_CONSBIG, LCD_RED, LCD_BLACK, 100, 60, "Q O R A X");
    FONT_Write(FONT_FRANBIG, LCD_CYAN, LCD_BLACK, 27, 100, "antenna analyzer v 2.12");
}

void MAIN_StartDrivers(void)
{
    MAIN_StartTick();
    BSP_Init();
    BKUP_Init();
    LCD_Init();
    TOUCH_Init();
    si5351_init(); // reads the crystal correction, so after the backup registers
    DSP_Init();
    BTUSART_Init();
}

int main(void)
{
    MAIN_StartDrivers();

    setvbuf(stdin, NULL, _IONBF, 0);
    setvbuf(stdout, NULL, _IONBF, 0);
    Sleep(100);

    // A finger on the panel at power-on asks for a new touch calibration.
    if (!TSCAL_IsCalibrated() || TOUCH_IsPressed())
        TSCAL_Proc2();

    ShowStartupScreen();
    Sleep(1000);
    CONFIG_Proc();

    for (;;)
    {
        PANVSWR2_Proc();
        MEASUREMENT_Proc();
        GENERATOR_Proc();
        PROTOCOL_Proc();
    }
}
