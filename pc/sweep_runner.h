// A whole sweep over the link: the plan's runs, repeated, gathered into one Sweep, which
// keeps what was measured when Ctrl-C or a lost link cut it short.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "instrument.h"
#include "sweep.h"

namespace qorax
{
struct SweepRequest
{
    uint32_t startHz;
    uint32_t stopHz;
    uint32_t points;
    unsigned repeat = 1;
};

enum class SweepEnd
{
    Complete,
    Interrupted,  // *stop was set (Ctrl-C)
    LinkLost,
};

struct SweepOutcome
{
    Sweep sweep;
    SweepEnd end = SweepEnd::Complete;
    std::string message;  // where and why it stopped, when it did
};

// What a caller that shows the sweep as it comes gives it: each reading when it came (the
// mean of the passes so far), by its index in the sweep; and what sets the stop flag.
struct SweepWatch
{
    std::function<void(size_t index, const Reading& reading)> onReading;
    std::string stopCause = "Ctrl-C";
};

// Notes the request, the instrument's ver reply, the UTC time and the program's version.
SweepOutcome runSweep(Instrument& instrument, const SweepRequest& request, bool showProgress,
                      const std::atomic<bool>* stop, const SweepWatch& watch = {});

// The sweep's notes before any point: what the files' headers say.
void noteRequest(Sweep& sweep, const SweepRequest& request, const std::string& version);
}  // namespace qorax
