// Distance to fault: the sweep's reflection, windowed and transformed to time, as
// reflection against distance along the line.
#pragma once

#include <string>
#include <vector>

#include "sweep.h"

namespace qorax
{
struct TdrPeak
{
    double distanceM;
    double gamma;  // the reflection there, |Γ| of a single fault
};

struct TdrResponse
{
    double resolutionM = 0;  // the window's main lobe: two faults closer than this merge
    double rangeM = 0;       // beyond this distance the response repeats
    std::vector<double> distanceM;
    std::vector<double> gamma;
    std::vector<TdrPeak> peaks;  // by distance
};

// Throws InputError naming the sweep's file when its points are not evenly spaced, or
// are fewer than 8, or the velocity factor is not in (0, 1].
TdrResponse timeDomain(const Sweep& sweep, double velocityFactor);

// Peaks of at least a tenth of the strongest, one a resolution cell.
std::vector<TdrPeak> findPeaks(const TdrResponse& response);
}  // namespace qorax
