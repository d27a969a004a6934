// A whole sweep over the link: the plan's runs, repeated, gathered into one Sweep, which
// keeps what was measured when Ctrl-C, a lost link or a refused setting cut it short.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include <optional>

#include "calibration_uncertainty.h"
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
    std::optional<Standards> standards;  // with a tolerance: each reading's uncertainty
};

enum class SweepEnd
{
    Complete,
    Interrupted,  // *stop was set (Ctrl-C, SIGTERM, SIGHUP)
    LinkLost,
    Refused,      // the instrument answered ERROR to a setting
};

struct SweepOutcome
{
    Sweep sweep;
    SweepEnd end = SweepEnd::Complete;
    std::string message;  // where and why it stopped, when it did
};

// Notes the request, the instrument's ver reply, the UTC time and the program's version.
// Hands each reading to onReading (with the sweep it joins) as soon as it is final (its last repeat measured; the
// rest when the sweep is cut short), frequencies rising, as they go into the sweep.
SweepOutcome runSweep(Instrument& instrument, const SweepRequest& request, bool showProgress,
                      const std::atomic<bool>* stop, const std::function<void(const Sweep&, const Reading&)>& onReading = {});

// The exit status a sweep that ended so leaves.
int endStatus(SweepEnd end);

// The sweep's notes before any point: what the files' headers say.
void noteRequest(Sweep& sweep, const SweepRequest& request, const std::string& version);
}  // namespace qorax
