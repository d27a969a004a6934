// Distance to fault: the sweep's reflection, windowed and transformed to time, as
// reflection against distance along the line; and, for a sweep from near 0 Hz, the step
// response as the line's impedance against distance.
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
    // Too coarse a resolution to tell a feed line's faults apart (a narrow sweep).
    bool tooNarrow = false;
    double spanForUsefulHz = 0;  // the span that would resolve kUsefulResolutionM
    // The response up to where the time axis wraps: its last resolution cell is the window's
    // response at time zero, seen from before it.
    std::vector<double> distanceM;
    std::vector<double> gamma;
    std::vector<TdrPeak> peaks;  // by distance, none from the wrapped part
};

constexpr double kUsefulResolutionM = 10;

// Throws InputError naming the sweep's file when its points are not evenly spaced, or
// are fewer than 8, or the velocity factor is not in (0, 1].
TdrResponse timeDomain(const Sweep& sweep, double velocityFactor);

// Peaks of at least a tenth of the strongest, one a resolution cell, over a response that
// repeats every range.
std::vector<TdrPeak> findPeaks(const TdrResponse& response);

struct ImpedanceProfile
{
    double resolutionM = 0;  // the step's rise: a section shorter than this is not seen whole
    double referenceOhms = 50;
    std::vector<double> distanceM;
    std::vector<double> ohms;  // infinite where the line is open
};

// The highest first frequency, in steps of the sweep, the impedance view accepts: the
// readings from 0 Hz up to it are extrapolated.
constexpr double kImpedanceStartSteps = 3;

// The step response's reflection as impedance along the line. Throws InputError as
// timeDomain does, and when the sweep starts more than kImpedanceStartSteps above 0 Hz.
ImpedanceProfile impedanceProfile(const Sweep& sweep, double velocityFactor);
}  // namespace qorax
