#include "front_end_errors.h"

#include "rf/physics.h"

namespace vboard
{
namespace
{
double angularHz(double hz)
{
    return 2.0 * rf::kPi * hz;
}
}  // namespace

std::complex<double> ErrorTerms::measured(std::complex<double> gamma) const
{
    return e00 + e01e10 * gamma / (1.0 - e11 * gamma);
}

// Small magnitudes rising with frequency and phases turning like short delays: what stray
// coupling and a few centimetres of board trace do.
ErrorTerms errorTerms(double hz)
{
    double mhz = hz / 1e6;
    double w = angularHz(hz);
    return {
        std::polar(0.035 + 0.0002 * mhz, -0.5 - w * 1.5e-9),
        std::polar(0.03 + 0.0003 * mhz, 1.0 - w * 2.0e-9),
        std::polar(rf::fromDb(0.2 - 0.004 * mhz), rf::radians(2.0) - w * 0.1e-9),
    };
}

PathMismatch pathMismatch(double hz)
{
    double mhz = hz / 1e6;
    return {rf::fromDb(0.4 - 0.006 * mhz), rf::radians(2.0) + angularHz(hz) * 0.05e-9};
}
}  // namespace vboard
