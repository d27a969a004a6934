// Where an antenna is usable: per band (or for the whole sweep) the lowest SWR, the
// resonances and the SWR bandwidths around that lowest point, against the sweep's reference.
// Values between readings are interpolated only where the readings are close enough to show
// what lies between them; elsewhere a value is a reading's own, and its frequency is listed
// in coarseHz.
#pragma once

#include <string>
#include <vector>

#include "band_plan.h"
#include "sweep.h"

namespace qorax
{
// The span around the lowest SWR where the SWR stays at most a limit. An edge the sweep
// ends before is held at the sweep's end and marked: the span is at least this wide.
struct Bandwidth
{
    bool exists = false;  // false: the lowest SWR is above the limit
    double lowHz = 0;
    double highHz = 0;
    bool lowBeyondSweep = false;
    bool highBeyondSweep = false;
    bool lowHeld = false;  // held at a reading: the sweep is too coarse there to interpolate
    bool highHeld = false;
    double widthHz() const { return exists ? highHz - lowHz : 0.0; }
};

struct ReportEntry
{
    std::string name;
    double startHz = 0;  // the band's edges, or the sweep's for the whole sweep
    double stopHz = 0;
    double sweptStartHz = 0;  // the part of it the sweep covers
    double sweptStopHz = 0;
    double referenceOhms = 50;  // what the SWR is taken against
    double minSwr = 0;  // interpolated between points; infinite for a total reflection
    double minSwrHz = 0;
    std::vector<double> resonancesHz;  // where the readings show X crossing 0
    Bandwidth swr2;
    Bandwidth swr15;
    // The values above (minimum, resonances, edges) held at a reading because the sweep is
    // too coarse there to interpolate; each is one of the values' own frequencies.
    std::vector<double> coarseHz;
    bool isCoarse(double hz) const;
};

// One entry for [startHz, stopHz] as far as the sweep covers it; the bandwidths may reach
// past it to the sweep's ends. Throws InputError when the sweep has fewer than 2 points
// or does not reach the span.
ReportEntry analyse(const Sweep& sweep, const std::string& name, double startHz, double stopHz);

// One entry for the whole sweep when the plan is empty, else one per band the sweep covers.
std::vector<ReportEntry> report(const Sweep& sweep, const std::vector<Band>& plan);
}  // namespace qorax
