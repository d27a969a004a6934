#pragma once

#include <complex>

namespace vboard
{
// Full-scale IF amplitude in ADC counts: the I and Q amplitudes of the bridge always add
// up to it, which leaves headroom below the 2047 counts around mid-scale.
constexpr double kFullScaleCounts = 1800.0;

// RF signals of the two measured paths as phasors, in the ADC counts they give after
// fundamental mixing at the centre of the IF passband.
struct PathSignals
{
    std::complex<double> i;
    std::complex<double> q;
};

// Jumper in the normal position. The bridge makes Q/I = (Z + 43) / 94 for the impedance
// Z whose reflection against 50 ohm is `gamma`, split as
//   |I| = 94 / (|Z + 43| + 94),  |Q| = |Z + 43| / (|Z + 43| + 94)  of full scale.
PathSignals bridgeSignals(std::complex<double> gamma);

// Jumper in the calibration position: both paths get the same signal at half scale.
PathSignals calibrationSignals();
}  // namespace vboard
