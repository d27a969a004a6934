// The assembled instrument with either firmware on its board: the chip's image on the
// emulated core, or the build for the PC, driven the way a person and a PC drive it.
#pragma once

#include <string>

#include "board.h"
#include "cortex_m3.h"
#include "instrument.h"

enum class Firmware
{
    Native,
    Image
};

class ImageRig
{
public:
    // A 75 ohm load behind the ideal front end, the touch panel calibrated.
    explicit ImageRig(Firmware firmware);

    // A finger on (x, y) for `ms`, then half a second for the window to follow.
    void hold(int x, int y, uint64_t ms);
    // Boots and leaves the configuration window for the panoramic one.
    void toWindowCycle();
    // From the panoramic window on to the remote-control one.
    void toRemoteControl();
    // Sends `line` and a CR; the reply up to its final OK or ERROR line, or what came
    // within `limit`.
    std::string command(const std::string& line, vboard::Picos limit = vboard::seconds(10));

    vboard::Board board;
    vboard::CortexM3* core;
    qorax_sim::Instrument instrument;
};
