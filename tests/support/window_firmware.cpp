#include "window_firmware.h"

#include "bkup/bkup.h"
#include "bsp/bsp.h"
#include "btusart/btusart.h"
#include "dsp/dsp.h"
#include "firmware_image.h"
#include "lcd/LCD.h"
#include "lcd/TSC2046.h"
#include "si5351/si5351.h"
#include "stm32f10x.h"
#include "tick.h"

namespace window_firmware
{
namespace
{
// Set before the board boots; read only by the firmware thread, which takes turns with
// the test's.
void (*g_window)() = nullptr;
bool g_serialLink = false;
int g_exits = 0;

int loopedMain()
{
    startDrivers(g_serialLink);
    for (;;)
    {
        g_window();
        g_exits++;
    }
}
} // namespace

void startDrivers(bool serialLink)
{
    startTick();
    BSP_Init();
    BKUP_Init();
    LCD_Init();
    TOUCH_Init();
    si5351_init();
    DSP_Init();
    if (serialLink)
        BTUSART_Init();
}

vboard::BoardOptions looped(void (*window)(), bool serialLink)
{
    static const vboard::FirmwareImage image{qorax_host::firmwareImage().resetMemory, &loopedMain,
                                             qorax_host::firmwareImage().exception};
    g_window = window;
    g_serialLink = serialLink;
    g_exits = 0;
    vboard::BoardOptions options;
    options.firmware = &image;
    return options;
}

int exits() { return g_exits; }

qorax_sim::InstrumentConfig idealInstrument(const std::string& load)
{
    qorax_sim::InstrumentConfig config;
    config.load = load;
    config.idealFrontEnd = true;
    config.panel.noise = 0;
    return config;
}
} // namespace window_firmware
