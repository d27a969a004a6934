/*
 * Runs the planned segments once per repeat, collects the readings by frequency and combines each
 * frequency's readings into one point of the sweep. A point is added during the last pass, as soon
 * as its last reading arrives, so the callback sees a growing sweep in rising order. An
 * interruption, a lost link or a refused setting ends the loops without discarding what was
 * measured. The points still waiting are then added from the readings they have, and the reason
 * for stopping goes into the message and the notes.
 */
#include "sweep_runner.h"

#include <vector>

#include "errors.h"
#include "frequency.h"
#include "interrupt.h"
#include "number_text.h"
#include "program_version.h"
#include "progress_bar.h"
#include "quantities.h"
#include "reading_stats.h"
#include "sweep_plan.h"
#include "utc_time.h"

namespace qorax
{
namespace
{
std::string endWords(SweepEnd end)
{
    switch (end)
    {
    case SweepEnd::Interrupted:
        return "stopped by " + interruptCause();
    case SweepEnd::Refused:
        return "stopped";
    // Stands for LinkLost: the caller asks for these words only when the sweep did not complete.
    default:
        return "link lost";
    }
}
}  // namespace

int endStatus(SweepEnd end)
{
    switch (end)
    {
    case SweepEnd::Complete:
        return kDone;
    case SweepEnd::Interrupted:
        return interruptStatus();
    case SweepEnd::Refused:
        return kRefused;
    default:
        return kNoInstrument;
    }
}

void noteRequest(Sweep& sweep, const SweepRequest& request, const std::string& version)
{
    sweep.notes["ver"] = version;
    sweep.notes["time"] = utcNow();
    sweep.notes["start_hz"] = std::to_string(request.startHz);
    sweep.notes["stop_hz"] = std::to_string(request.stopHz);
    sweep.notes["points"] = std::to_string(request.points);
    sweep.notes["repeat"] = std::to_string(request.repeat);
    if (request.standards)
    {
        const std::array<double, 3>& ohms = request.standards->ohms;
        sweep.notes["standards_ohms"] = plain(ohms[0]) + "," + plain(ohms[1]) + "," + plain(ohms[2]);
        // The tolerance is held as a fraction and noted in percent: 0.01 becomes 1.
        sweep.notes["standards_tolerance_pct"] = plain(request.standards->tolerance * 100);
    }
    sweep.notes["program"] = kProgramVersion;
}

SweepOutcome runSweep(Instrument& instrument, const SweepRequest& request, bool showProgress,
                      const std::atomic<bool>* stop, const std::function<void(const Sweep&, const Reading&)>& onReading)
{
    const std::vector<Segment> plan = planSweep(request.startHz, request.stopHz, request.points);
    std::vector<double> frequencies;
    // All segments are laid end to end in one list, whose index identifies a point from here on.
    // The cast makes the product a double, so it cannot wrap as an integer.
    for (const Segment& segment : plan)
        for (uint32_t i = 0; i < segment.count; ++i)
            frequencies.push_back(segment.startHz + static_cast<double>(i) * segment.stepHz);
    std::vector<std::vector<std::complex<double>>> readings(frequencies.size());

    SweepOutcome outcome;
    // Readings are final in order of frequency: those before `final` are in the sweep.
    size_t final = 0;
    // Adds the points from `final` up to, not including, upTo. As `final` only rises, no point is
    // added twice, and an upTo already passed does nothing.
    auto keep = [&](size_t upTo) {
        for (; final < upTo; ++final)
        {
            Reading reading = combineReadings(frequencies[final], readings[final], outcome.sweep.referenceOhms);
            reading.uncorrected = !calibrationGridCovers(frequencies[final]);
            // Outside the calibration grid the standards corrected nothing.
            if (request.standards && !reading.uncorrected)
                reading.gammaMagUncertainty =
                    gammaMagnitudeUncertainty(reflection(reading.z), *request.standards, reading.gammaMagStdDev,
                                              static_cast<unsigned>(readings[final].size()));
            outcome.sweep.points.push_back(reading);
            if (onReading)
                onReading(outcome.sweep, reading);
        }
    };
    outcome.sweep.source = instrument.port();
    // Set before the first reading, so the callback already finds the source and the notes in
    // place.
    noteRequest(outcome.sweep, request, instrument.version());
    ProgressBar progress(frequencies.size() * request.repeat, showProgress ? stderr : nullptr);
    size_t measured = 0;
    double lastHz = 0;
    unsigned pass = 1;
    for (; pass <= request.repeat && outcome.end == SweepEnd::Complete; ++pass)
    {
        size_t offset = 0;
        for (const Segment& segment : plan)
        {
            auto onPoint = [&](uint32_t i, std::complex<double> z) {
                // The index i restarts at 0 in each segment; offset counts the points of the
                // segments before it. With segments of 5 and 5, i = 2 in the second is point 7.
                readings[offset + i].push_back(z);
                lastHz = frequencies[offset + i];
                ++measured;
                progress.advance();
                if (pass == request.repeat)
                    keep(offset + i + 1);
            };
            try
            {
                if (!instrument.sweep(segment, onPoint, stop))
                    outcome.end = SweepEnd::Interrupted;
            }
            catch (const LinkError& e)
            {
                // A link error while a stop is requested counts as an interruption, so the outcome
                // names the user's stop and not a lost link.
                outcome.end = stop && stop->load() ? SweepEnd::Interrupted : SweepEnd::LinkLost;
                outcome.message = std::string(e.what()) + "; ";
            }
            catch (const RefusedError& e)
            {
                outcome.end = SweepEnd::Refused;
                outcome.message = std::string(e.what()) + "; ";
            }
            if (outcome.end != SweepEnd::Complete)
                break;
            offset += segment.count;
        }
    }
    // A cut-short pass leaves readings measured once fewer than the rest.
    size_t measuredPoints = final;
    // Cut in pass 2 of 2 after 4 of 10 points, `final` is 4 and the other 6 have one reading each,
    // so all 10 are kept. Cut in pass 1 after 4, the scan ends at the first empty point and 4 are
    // kept.
    while (measuredPoints < frequencies.size() && !readings[measuredPoints].empty())
        ++measuredPoints;
    keep(measuredPoints);
    if (outcome.end != SweepEnd::Complete)
    {
        // Set after the remaining points were handed out, so the callback does not see this flag;
        // callers read it from the outcome.
        outcome.sweep.partial = true;
        outcome.message += endWords(outcome.end) + " after " + std::to_string(measured) + " of " +
                           std::to_string(frequencies.size() * request.repeat) + " readings";
        // The outer loop still counts up once after a cut, so the pass that was cut is pass - 1.
        if (request.repeat > 1)
            outcome.message += " (pass " + std::to_string(pass - 1) + " of " + std::to_string(request.repeat) + ")";
        // With nothing measured there is no last frequency to name.
        outcome.message += measured ? ", the last at " + fixed(lastHz / 1e6, 6) + " MHz" : "";
        outcome.sweep.notes["stopped"] = outcome.message;
    }
    return outcome;
}
}  // namespace qorax
