#pragma once

#include <complex>
#include <vector>

#include "bridge.h"

namespace vboard
{
// amplitude * cos(2 pi hz t + phase)
struct Tone
{
    double hz;
    double amplitude;
    double phase;

    // 2 pi hz t + phase, from the fraction of cycles at t.
    double angleAt(double tSeconds) const;
};

struct IfSignals
{
    std::vector<Tone> i;
    std::vector<Tone> q;
};

// Response of the IF amplifier: two cascaded second-order band-pass sections at 10 kHz
// with Q 2 each, unity gain at the centre.
std::complex<double> ifFilterResponse(double hz);

// The two mixers, switched by CLK1 / 2 in quadrature (I path at 0 degrees, Q path at 90),
// followed by the IF amplifier. The square-wave drive mixes with its fundamental and, at
// a third of the amplitude, its third harmonic, whose Q phase lands at 270 degrees.
// Products the amplifier suppresses to a fraction of a count are left out.
IfSignals mixDown(double rfHz, const PathSignals& rf, double clk1Hz);
}  // namespace vboard
