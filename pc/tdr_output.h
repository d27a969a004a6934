// A distance-to-fault response as text, JSON {"resolution_m","range_m","too_narrow","peaks":
// [{"distance_m","gamma"}], "impedance":{...}} or a plot against distance (.svg, .png, .pdf):
// reflection, or with an impedance profile, ohms.
#pragma once

#include <ostream>
#include <string>

#include "tdr.h"

namespace qorax
{
// How far along the line the views go: the faults of a feed line lie near its start, though
// the whole range is often kilometres.
double shownDistance(const TdrResponse& response);

// `profile` may be null: the reflection's peaks only.
void writeTdrText(const TdrResponse& response, const ImpedanceProfile* profile, double velocityFactor,
                  std::ostream& out);
void writeTdrJson(const TdrResponse& response, const ImpedanceProfile* profile, double velocityFactor,
                  std::ostream& out);
void plotTdr(const TdrResponse& response, const ImpedanceProfile* profile, const std::string& source,
             double velocityFactor, const std::string& path);
}  // namespace qorax
