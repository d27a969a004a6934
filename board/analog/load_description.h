#pragma once

#include <memory>
#include <string>

#include "load.h"

namespace vboard
{
// A 20 m band dipole resonant at 14.2 MHz behind 12 m of RG-58-like coax.
inline constexpr const char* kDefaultAntennaLoad =
    "tline:len=12,vf=0.66,z0=50,loss=4.6,load=antenna:f0=14.2M,r=65,q=12";

// Builds the load of a --load option; the syntax is in README.md next to this file.
// Throws LoadError naming the offending part of the description.
std::unique_ptr<Load> parseLoad(const std::string& text);
}  // namespace vboard
