// One reading out of repeated measurements of a point: the mean reflection and the spread.
#pragma once

#include <complex>
#include <vector>

#include "sweep.h"

namespace qorax
{
// The mean of |Γ| and of its phase (taken around their circular mean, so readings either
// side of ±180° do not average to 0), Z from those means, and the sample standard
// deviations (0 for one reading). `impedances` must not be empty.
Reading combineReadings(double hz, const std::vector<std::complex<double>>& impedances, double referenceOhms);
}  // namespace qorax
