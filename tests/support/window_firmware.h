// Firmware entries for tests that run one window on its own: the drivers started as
// main starts them, then that window entered again each time it returns, in place of
// main's window cycle.
#pragma once

#include <string>

#include "board.h"
#include "instrument.h"

namespace window_firmware
{
// The drivers' start-up in main's order, from the tick to the measurement engine, and
// the serial link last when asked for.
void startDrivers(bool serialLink = false);

// Options for a board whose firmware starts the drivers and then loops `window`; the
// count of its returns starts again at 0. One such board at a time.
vboard::BoardOptions looped(void (*window)(), bool serialLink = false);
// How often the looped window has returned since looped().
int exits();

// The instrument with an ideal front end and a noise-free panel, so taps on a region's
// edge pixels land there.
qorax_sim::InstrumentConfig idealInstrument(const std::string& load);
} // namespace window_firmware
