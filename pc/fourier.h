// The discrete Fourier transform the time-domain views share.
#pragma once

#include <complex>
#include <vector>

namespace qorax
{
// sum_k x[k] exp(+2 pi i k m / n) for m in [0, n), the input zero-padded to n values (n at
// least its size); unscaled.
std::vector<std::complex<double>> backwardTransform(const std::vector<std::complex<double>>& x, size_t n);
}  // namespace qorax
