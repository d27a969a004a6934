#include "image_rig.h"

using namespace vboard;

namespace
{
RigOptions build(Firmware firmware)
{
    RigOptions options;
    options.firmware = firmware;
    options.image = QORAX_IMAGE_ELF;
    options.instrument.load = "r:75";
    options.instrument.idealFrontEnd = true;
    return options;
}
} // namespace

ImageRig::ImageRig(Firmware firmware) : Rig(build(firmware)) {}

void ImageRig::toWindowCycle()
{
    start(millis(2000));
    hold(60, 225, millis(150));
    run(millis(3000)); // the panoramic window's title, then its grid, drawn slowly on the chip
}

void ImageRig::toRemoteControl()
{
    // The measurement window measures between its looks at the panel: a finger stays
    // until it is seen.
    for (int window = 0; window < 3; window++)
        hold(60, 225, millis(1500));
    run(millis(1000)); // the remote-control window's pause before it reads
}
