// The firmware as the host back end presents it to the virtual board.
#pragma once

#include "mcu/board.h"

namespace qorax_host
{
const vboard::FirmwareImage& firmwareImage();
// Board options with the firmware loaded, for tests and the simulator.
vboard::BoardOptions withFirmware(vboard::BoardOptions options = {});
} // namespace qorax_host
