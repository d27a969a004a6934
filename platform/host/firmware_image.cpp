// The host's reset and vector table: what the chip's start-up code does before main.
#include "firmware_image.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <sanitizer/asan_interface.h>

extern "C" {
extern char __qorax_fw_data_start[], __qorax_fw_data_end[];
extern char __qorax_fw_bss_start[], __qorax_fw_bss_end[];
typedef void (*Constructor)();
extern Constructor __qorax_fw_init_start[], __qorax_fw_init_end[];

void SysTick_Handler(void);
void USART3_IRQHandler(void);
}

int qorax_firmware_main(); // the firmware's main, renamed for the host link

uint32_t SystemCoreClock = 72000000;

// An exception without a handler of its own: the chip would spin in the default
// handler for ever, the board stops with a fault.
extern "C" void Default_Handler(void)
{
    throw vboard::BoardFault("an interrupt without a handler was taken; the chip would hang here");
}

namespace
{

void resetMemory()
{
    // Under AddressSanitizer each run of the firmware's constructors registers its globals
    // again and poisons the gaps between them; the reset rewrites the whole of its RAM.
    ASAN_UNPOISON_MEMORY_REGION(__qorax_fw_data_start, __qorax_fw_data_end - __qorax_fw_data_start);
    ASAN_UNPOISON_MEMORY_REGION(__qorax_fw_bss_start, __qorax_fw_bss_end - __qorax_fw_bss_start);
    static const std::vector<char> pristine(__qorax_fw_data_start, __qorax_fw_data_end);
    std::memcpy(__qorax_fw_data_start, pristine.data(), pristine.size());
    std::memset(__qorax_fw_bss_start, 0, static_cast<size_t>(__qorax_fw_bss_end - __qorax_fw_bss_start));
    SystemCoreClock = 72000000;
    for (Constructor* c = __qorax_fw_init_start; c != __qorax_fw_init_end; ++c)
        (*c)();
}

void exception(int number)
{
    switch (number)
    {
    case 15:
        SysTick_Handler();
        break;
    case 16 + 39: // USART3
        USART3_IRQHandler();
        break;
    default:
        Default_Handler();
    }
}

const vboard::FirmwareImage kImage{&resetMemory, &qorax_firmware_main, &exception};
} // namespace

extern "C" void SysTick_Handler(void) __attribute__((weak, alias("Default_Handler")));
extern "C" void USART3_IRQHandler(void) __attribute__((weak, alias("Default_Handler")));

namespace qorax_host
{
const vboard::FirmwareImage& firmwareImage() { return kImage; }

vboard::BoardOptions withFirmware(vboard::BoardOptions options)
{
    options.firmware = &kImage;
    return options;
}
} // namespace qorax_host
