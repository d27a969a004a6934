// The rig with either firmware, the chip's image on the emulated core (Firmware::Image)
// or the build for the PC (Firmware::Main), walked through the window cycle the way a
// person does it on the slower chip.
#pragma once

#include "rig.h"

class ImageRig : public Rig
{
public:
    // A 75 ohm load behind the ideal front end, the touch panel calibrated.
    explicit ImageRig(Firmware firmware);

    // Boots and leaves the configuration window for the panoramic one.
    void toWindowCycle();
    // From the panoramic window on to the remote-control one.
    void toRemoteControl();
};
