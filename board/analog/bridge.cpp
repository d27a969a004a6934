#include "bridge.h"

namespace vboard
{
PathSignals bridgeSignals(std::complex<double> gamma)
{
    // With Z = 50 (1 + gamma) / (1 - gamma): Z + 43 = (93 + 7 gamma) / (1 - gamma). Both
    // factors stay finite at the open circuit, where I falls to zero.
    std::complex<double> q = 93.0 + 7.0 * gamma;
    std::complex<double> i = 94.0 * (1.0 - gamma);
    double scale = kFullScaleCounts / (std::abs(q) + std::abs(i));
    return {i * scale, q * scale};
}

PathSignals calibrationSignals()
{
    return {kFullScaleCounts / 2.0, kFullScaleCounts / 2.0};
}
}  // namespace vboard
