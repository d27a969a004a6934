// What every instrument command does first: checks its frequencies, opens the link and
// reaches the remote-control window.
#pragma once

#include <memory>
#include <string>

#include "commands.h"
#include "instrument.h"
#include "link.h"
#include "sweep_runner.h"

namespace qorax
{
// "START '7.1X'" for messages; throws InputError unless TEXT is a frequency the instrument
// can measure (100 kHz to 160 MHz), whole hertz.
uint32_t measurableFrequency(const std::string& what, double hz);
uint32_t measurableFrequency(const std::string& what, const std::string& text);

// Throws InputError for no points, no repeat, STOP not above START (unless one point), or
// more points than hertz between them.
void checkSweepRequest(const SweepRequest& request);

struct Session
{
    std::unique_ptr<Link> link;
    std::unique_ptr<Instrument> instrument;
};

// Null when Ctrl-C came before the window answered. Throws LinkError as Link and
// Instrument::connect do.
std::unique_ptr<Session> openSession(const GlobalOptions& global);
}  // namespace qorax
