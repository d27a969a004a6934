// A distance-to-fault response as text, JSON {"resolution_m","peaks":[{"distance_m","gamma"}]}
// or a plot of reflection against distance (.svg or .png).
#pragma once

#include <ostream>
#include <string>

#include "tdr.h"

namespace qorax
{
void writeTdrText(const TdrResponse& response, double velocityFactor, std::ostream& out);
void writeTdrJson(const TdrResponse& response, double velocityFactor, std::ostream& out);
void plotTdr(const TdrResponse& response, const std::string& source, double velocityFactor, const std::string& path);
}  // namespace qorax
