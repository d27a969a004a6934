// What the calibration standards' tolerance leaves in a corrected reading. The instrument
// corrects by the three-term error model fitted to its short, load and open standards taken
// at their nominal resistance; a standard off by δ in reflection moves every corrected
// reading by a share of δ that depends only on where the reading lies on the chart.
#pragma once

#include <array>
#include <complex>

namespace qorax
{
struct Standards
{
    std::array<double, 3> ohms{5, 50, 500};  // short, load, open as the instrument is set
    double tolerance = 0;                    // each resistor within ±tolerance of its value (0.01: 1 %)
};

// The corrected reflection's shift, per unit change of each standard's reflection: the
// quadratic through the standards' nominal reflections that is 1 at that one, 0 at the
// others (a small change of the three-term model moves the chart by such a quadratic).
std::array<std::complex<double>, 3> standardSensitivities(std::complex<double> gamma, const Standards& standards);

// Expanded uncertainty (k = 2) of |Γ| against 50 ohm: each standard's tolerance as a
// rectangular distribution propagated through the model, combined with the spread of
// single readings (`singleSpread`, over `repeats` readings: the mean's scatter and the
// calibration's own noise, about one reading's spread).
double gammaMagnitudeUncertainty(std::complex<double> gamma, const Standards& standards, double singleSpread,
                                 unsigned repeats);
}  // namespace qorax
