/*
 * Computes an unscaled backward transform in place with FFTW, on a zero-padded copy of the input
 * whose buffer and plan free themselves even on an exception.
 */
#include "fourier.h"

#include <algorithm>
#include <memory>

#include <fftw3.h>

namespace qorax
{
namespace
{
struct FftwFree
{
    void operator()(void* p) const { fftw_free(p); }
};
struct PlanDestroy
{
    void operator()(fftw_plan_s* p) const { fftw_destroy_plan(p); }
};
}  // namespace

std::vector<std::complex<double>> backwardTransform(const std::vector<std::complex<double>>& x, size_t n)
{
    std::unique_ptr<fftw_complex[], FftwFree> data(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n)));
    std::unique_ptr<fftw_plan_s, PlanDestroy> plan(
        fftw_plan_dft_1d(static_cast<int>(n), data.get(), data.get(), FFTW_BACKWARD, FFTW_ESTIMATE));
    // Filled after planning because some planner flags overwrite the array, though FFTW_ESTIMATE
    // does not.
    std::fill(&data[0][0], &data[0][0] + 2 * n, 0.0);
    for (size_t k = 0; k < x.size() && k < n; ++k)
    {
        data[k][0] = x[k].real();
        data[k][1] = x[k].imag();
    }
    // With n = 4, the input {1, 1} becomes {2, 1+i, 0, 1-i}.
    fftw_execute(plan.get());
    std::vector<std::complex<double>> result(n);
    for (size_t m = 0; m < n; ++m)
        result[m] = {data[m][0], data[m][1]};
    return result;
}
}  // namespace qorax
