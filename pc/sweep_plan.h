// The frx runs that measure POINTS evenly spaced frequencies from START to STOP: one run
// when the step is a whole number of hertz, else runs of equal whole steps, so that every
// point lies within half a hertz of where it belongs.
#pragma once

#include <cstdint>
#include <vector>

#include "instrument.h"

namespace qorax
{
// START and STOP in whole hertz; the caller has checked them (START < STOP, or one point).
std::vector<Segment> planSweep(uint32_t startHz, uint32_t stopHz, uint32_t points);
}  // namespace qorax
