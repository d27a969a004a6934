// --window: from power-on to a window of the cycle, walked as a person would.
#pragma once

#include <stdexcept>

#include "simulator.h"

namespace qorax_sim
{
// The walk could not go on: a window that did not come, take the tap or leave in time.
class WalkFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// From power-on with the touch panel calibrated: waits until each window of the cycle
// (configuration, panoramic, measurement, generator) shows it reads the panel, taps its
// next-window region, holding the finger until the touch controller has answered a whole
// reading, and returns once the remote-control window is on the screen and past its own
// pause, so that a line sent then is answered. Throws
// WalkFailure naming the window and what it did not do.
void walkToRemoteControl(Simulator& sim);
} // namespace qorax_sim
