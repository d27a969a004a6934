/*
 * Runs a single window as the whole firmware. looped() stores the window in a global and hands the
 * board an image whose entry is loopedMain, which starts the drivers and then calls that window
 * without end, counting its returns for exits().
 */
#include "window_firmware.h"

#include "firmware_image.h"
#include "main.h"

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

void startDrivers(bool) { MAIN_StartDrivers(); }

vboard::BoardOptions looped(void (*window)(), bool serialLink)
{
    // Static because the options carry only its address; reset memory and exception handling stay
    // the real image's.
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
